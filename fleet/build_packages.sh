#!/bin/sh
# build_packages.sh REPO BENCHLOG RUN_PACKAGES TARGET...: the packages of
# the TARGETs (make dist) and benchlog for this machine, for one fleet run.
# make dist runs under a lock of the tree (build/fleet-dist.lock): two fleet
# runs started together build one after the other, and the second finds the
# packages made (make_dist.sh leaves a package that is up to date as it
# is).  Each package is then linked into RUN_PACKAGES, the run's own
# folder, so that what a run copies to its hosts is not replaced under it.
# Prints make dist's lines, each "wrote PATH" with PATH in RUN_PACKAGES.
set -eu
repo=$1 benchlog=$2 packages=$3
shift 3
mkdir -p "$repo/build" "$packages"
out=$packages/make-dist.log
status=0
flock "$repo/build/fleet-dist.lock" make -C "$repo" --no-print-directory dist DIST_TARGETS="$*" > "$out" 2>&1 || status=$?
while IFS= read -r line; do
  case $line in
    "wrote "*)
      pkg=${line#wrote }
      case $pkg in /*) ;; *) pkg=$repo/$pkg ;; esac
      ln -f "$pkg" "$packages/" 2>/dev/null || cp "$pkg" "$packages/"
      echo "wrote $packages/${pkg##*/}" ;;
    *) printf '%s\n' "$line" ;;
  esac
done < "$out"
[ "$status" -eq 0 ] || exit "$status"
if [ ! -x "$benchlog" ]; then
  cd "$repo" && flock build/fleet-dist.lock sh -c 'cmake --preset native >/dev/null && cmake --build build/native --target benchlog'
fi
