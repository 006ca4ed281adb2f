#!/bin/sh
# Build the suite for this machine and run every program once (make run):
# first installs, with apt-get, the Debian packages that are missing.
# Arguments go to make, e.g.  ./run.sh RESULTS=mine JOBS=4
# --repeat N (or --repeat=N) runs the suite N times in rounds (make run
# REPEAT=N); a wrong N is said before anything is installed or built.
set -u
cd "$(dirname "$0")" || exit 1
n=$#
while [ "$n" -gt 0 ]; do
  a=$1
  shift
  n=$((n - 1))
  case $a in
    --repeat | --repeat=*)
      if [ "$a" = --repeat ]; then
        [ "$n" -gt 0 ] || { echo "--repeat needs the number of rounds" >&2; exit 2; }
        v=$1
        shift
        n=$((n - 1))
      else
        v=${a#--repeat=}
      fi
      # As tools/run_suite.sh checks it, before the build.
      r=$(printf '%s' "$v" | sed 's/^0*//')
      case $v in "" | *[!0-9]*) r="" ;; esac
      if [ -z "$r" ] || [ ${#r} -gt 4 ]; then
        echo "--repeat takes the number of rounds, a whole number from 1 to 9999: not '$v'" >&2
        exit 2
      fi
      set -- "$@" "REPEAT=$v"
      ;;
    *) set -- "$@" "$a" ;;
  esac
done
tools/install_deps.sh run || exit 1
exec make run "$@"
