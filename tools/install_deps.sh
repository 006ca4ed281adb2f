#!/bin/sh
# The Debian packages the suite needs, and the one step that installs those
# that are missing.  ./run.sh, ./test.sh and .ci/run all call it, so the
# user, the tests and CI get the same list.
#
# Usage: tools/install_deps.sh [run|test|ci] [--list]
#   run    build and run the suite and draw its report (make run, make report)
#   test   also the tests of all four targets (make test): the cross
#          compilers, qemu-user, pytest and mypy, the shells and the fleet's tools
#   ci     (the default) also what only CI runs: the format check and clang's
#          OpenMP race detector (make archer)
#   --list print the packages of the set, one a line, and install nothing
#
# Missing packages are installed with apt-get: as root directly, otherwise
# through sudo when it is there; without either it prints the one command
# that installs them and ends with status 1.  It prints one line per phase
# ("Installing 12 Debian packages: ... done in 39 s"); apt's and dpkg's
# output goes to build/install-deps.log (or INSTALL_DEPS_LOG) and is
# shown only when a phase fails.
#
# Plain POSIX sh: it runs on a fresh machine before anything is installed.
set -u

# One list in three layers; each set holds the ones before it.
packages() {
  case $1 in
  run)
    # The native build (GoogleTest is configured with it, though make run
    # builds no test; git names the suite's version), benchlog's
    # libraries, the report's Python.
    echo cmake make g++ ccache git googletest libgtest-dev \
      libcli11-dev nlohmann-json3-dev python3-matplotlib ;;
  test)
    packages run
    # The ARM targets and their emulator, readelf, the report's tests and
    # its type check, the shells the suite runner is tried under, the
    # fleet's Ansible and sshd in network namespaces and ansible-lint for
    # its playbook, LLVM's machine-code analyser for the loop report.
    echo binutils llvm g++-arm-linux-gnueabihf g++-arm-linux-gnueabi g++-aarch64-linux-gnu \
      qemu-user python3-pytest mypy busybox \
      ansible-core ansible-lint openssh-server openssh-client iproute2 ;;
  ci)
    packages test
    echo clang libomp-dev clang-format ;;
  esac
}

set_name=ci list_only=0
for arg in "$@"; do
  case $arg in
  run | test | ci) set_name=$arg ;;
  --list) list_only=1 ;;
  *)
    echo "Usage: tools/install_deps.sh [run|test|ci] [--list]" >&2
    exit 2
    ;;
  esac
done

wanted=$(packages "$set_name")
if [ "$list_only" = 1 ]; then
  for p in $wanted; do echo "$p"; done
  exit 0
fi

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "Not a Debian system (no dpkg-query): make sure these, or their equivalents, are installed:" >&2
  echo "  $wanted" >&2
  exit 0
fi

missing=""
for p in $wanted; do
  case $(dpkg-query -W -f='${Status}' "$p" 2>/dev/null) in
  *" installed") ;;
  *) missing="$missing $p" ;;
  esac
done
missing=${missing# }
[ -n "$missing" ] || exit 0

install_line="apt-get update && apt-get install -y --no-install-recommends $missing"
if [ "$(id -u)" = 0 ]; then
  sudo=""
elif command -v sudo >/dev/null 2>&1; then
  sudo="sudo"
else
  echo "These Debian packages are missing: $missing" >&2
  echo "Install them as root, then start again:" >&2
  echo "  $install_line" >&2
  exit 1
fi

# apt's and dpkg's output (hundreds of lines) in a log beside the build's.
# (INSTALL_DEPS_LOG: another file for it.)
case $0 in */*) here=${0%/*} ;; *) here=. ;; esac
log=${INSTALL_DEPS_LOG:-$(cd "$here/.." && pwd)/build/install-deps.log}
if ! { mkdir -p "${log%/*}" && : > "$log"; } 2> /dev/null; then
  log=$(mktemp "${TMPDIR:-/tmp}/install-deps.XXXXXX") || exit 1
fi
# phase TEXT COMMAND...: one line, "TEXT ... done in N s"; the command's
# output is appended to the log, and shown when it fails.
phase() {
  text=$1
  shift
  printf '%s ... ' "$text"
  start=$(date +%s)
  "$@" >> "$log" 2>&1
  status=$?
  if [ "$status" -ne 0 ]; then
    echo "failed"
    cat "$log" >&2
    echo "Installing failed (status $status): apt's output is above (and in $log); by hand, as root:" >&2
    echo "  $install_line" >&2
    exit 1
  fi
  echo "done in $(($(date +%s) - start)) s"
}
count=0
for p in $missing; do count=$((count + 1)); done
what="$count Debian packages"
[ "$count" -ne 1 ] || what="1 Debian package"
# A package's questions would stop an unattended run: take their defaults.
# $sudo and $missing are split into words on purpose.
# shellcheck disable=SC2086
phase "Updating the package lists (apt's output in $log)" \
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
# shellcheck disable=SC2086
phase "Installing $what: $missing" \
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o Dpkg::Use-Pty=0 --no-install-recommends $missing
