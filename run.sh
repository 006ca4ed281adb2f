#!/bin/sh
# Build the suite for this machine and run every program once (make run):
# first installs, with apt-get, the Debian packages that are missing.
# Arguments go to make, e.g.  ./run.sh RESULTS=mine JOBS=4
set -u
cd "$(dirname "$0")" || exit 1
tools/install_deps.sh run || exit 1
exec make run "$@"
