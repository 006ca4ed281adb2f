#!/bin/sh
# Usage: check_cpu_refusal.sh MISSING BINDIR EMULATOR [ARGS...]
# Starts every build listed in BINDIR/programs.txt under EMULATOR, a
# processor older than the one the builds are for.  Each must end with
# status 1 and one line on standard error, "<binary>: this processor lacks
# MISSING, which this build was compiled for; ..." (MISSING "-": any list),
# having written nothing else and left no results log in its folder.
missing=$1
dir=$2
shift 2
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
n=0
for binary in $(cut -f2 "$dir/programs.txt"); do
  run="$tmp/run-$binary"
  mkdir "$run" || exit 1
  (cd "$run" && exec timeout 120 "$@" "$dir/$binary" </dev/null >"$tmp/out" 2>"$tmp/err")
  status=$?
  [ "$status" -eq 1 ] || { echo "$binary: status $status, not 1"; cat "$tmp/err"; exit 1; }
  [ ! -s "$tmp/out" ] || { echo "$binary: wrote to the console:"; head -5 "$tmp/out"; exit 1; }
  [ "$(wc -l <"$tmp/err")" -eq 1 ] || { echo "$binary: not one line:"; cat "$tmp/err"; exit 1; }
  line=$(cat "$tmp/err")
  case "$missing" in
    -) want="$binary: this processor lacks ?*, which this build was compiled for; ?*" ;;
    *) want="$binary: this processor lacks $missing, which this build was compiled for; ?*" ;;
  esac
  # shellcheck disable=SC2254
  case "$line" in
    $want) ;;
    *) echo "$binary: unexpected refusal: $line"; exit 1 ;;
  esac
  [ -z "$(ls -A "$run")" ] || { echo "$binary: left files:"; ls -A "$run"; exit 1; }
  n=$((n + 1))
done
echo "$n builds refused the older processor: $line"
[ "$n" -gt 0 ]
