#!/bin/sh
# unpack.sh FOLDER: unpacks FOLDER.tar, a host's run as host_run.sh packed
# it, into FOLDER, which must not exist yet (nothing gathered before is
# touched; a run is never gathered twice).  Plain files only, and the
# folder itself.  Removes FOLDER.tar once unpacked.
# Exit status: 0 unpacked, 1 the tar holds more than plain files or cannot
# be read, 3 FOLDER exists (gathered before: left as it is).
set -eu
dir=$1
mkdir -p "${dir%/*}"
if ! mkdir "$dir" 2>/dev/null; then
  [ -d "$dir" ] || { echo "cannot make $dir" >&2; exit 1; }
  rm -f "$dir.tar"
  echo "$dir was gathered before: left as it is"
  exit 3
fi
if tar -tvf "$dir.tar" | grep -v '^-' | grep -v '^d.* \./$'; then
  echo "$dir.tar holds more than plain files" >&2
  exit 1
fi
tar -xf "$dir.tar" -C "$dir" --no-same-owner
rm -f "$dir.tar"
