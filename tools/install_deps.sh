#!/bin/sh
# The Debian packages the suite needs, and the one step that installs those
# that are missing.  ./run.sh, ./test.sh and .ci/run all call it, so the
# user, the tests and CI get the same list.
#
# Usage: tools/install_deps.sh [run|test|ci] [--list]
#   run    build and run the suite and draw its report (make run, make report)
#   test   also the tests of all four targets (make test): the cross
#          compilers, qemu-user, pytest, the shells and the fleet's tools
#   ci     (the default) also what only CI runs: the format check and clang's
#          OpenMP race detector (make archer)
#   --list print the packages of the set, one a line, and install nothing
#
# Missing packages are installed with apt-get: as root directly, otherwise
# through sudo when it is there; without either it prints the one command
# that installs them and ends with status 1.
#
# Plain POSIX sh: it runs on a fresh machine before anything is installed.
set -u

# One list in three layers; each set holds the ones before it.
packages() {
  case $1 in
  run)
    # The native build (GoogleTest is configured with it, though make run
    # builds no test), benchlog's libraries, the report's Python.
    echo cmake make g++ ccache googletest libgtest-dev \
      libcli11-dev nlohmann-json3-dev python3-matplotlib ;;
  test)
    packages run
    # The ARM targets and their emulator, readelf, the report's tests, the
    # shells the suite runner is tried under, the fleet's Ansible and sshd
    # in network namespaces, and ansible-lint for the fleet's playbook.
    echo binutils g++-arm-linux-gnueabihf g++-arm-linux-gnueabi g++-aarch64-linux-gnu \
      qemu-user python3-pytest busybox \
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

echo "Installing the missing Debian packages: $missing"
# A package's questions would stop an unattended run: take their defaults.
# $sudo and $missing are split into words on purpose.
# shellcheck disable=SC2086
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
status=$?
if [ "$status" -ne 0 ]; then
  echo "Installing failed (status $status); by hand, as root:" >&2
  echo "  $install_line" >&2
  exit 1
fi
