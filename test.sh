#!/bin/sh
# Run the tests of every target (make test): first installs, with apt-get,
# the Debian packages that are missing (cross compilers and qemu-user
# included, so that no target is skipped).
# Arguments go to make, e.g.  ./test.sh JOBS=4
set -u
cd "$(dirname "$0")" || exit 1
tools/install_deps.sh test || exit 1
exec make test "$@"
