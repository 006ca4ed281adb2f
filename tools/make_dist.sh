#!/bin/sh
# Packs one target's build for a board:
#     make_dist.sh TARGET BINDIR DISTDIR [SUITE]
# writes DISTDIR/SUITE-VERSION-TARGET.tar.gz, one folder of that name with
# the programs programs.txt lists (each build's binary and each reference
# build under its program's name; nothing else from BINDIR, so no test
# executables), the suite runner, its lists, benchlog when BINDIR has it
# and README.txt.  Prints the package's path.
# VERSION: BINDIR/version.txt, else `git describe` of this tree, else "unknown".
set -eu
[ $# -ge 3 ] || { echo "Usage: make_dist.sh TARGET BINDIR DISTDIR [SUITE]" >&2; exit 2; }
target=$1 bindir=$2 dist=$3 suite=${4:-benchsuite}
tools=$(cd "$(dirname "$0")" && pwd)
list=$bindir/programs.txt
[ -s "$list" ] || { echo "No programs in $list: build $target first" >&2; exit 1; }

version=""
[ -r "$bindir/version.txt" ] && version=$(sed -n '1p' "$bindir/version.txt")
[ -n "$version" ] || version=$(git -C "$tools" describe --tags --always --dirty 2>/dev/null) || version=""
version=${version:-unknown}

name=$suite-$version-$target
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$name"
dir=$stage/$name

# Reference builds run under their program's name (the runner starts those).
awk -F '\t' 'NF >= 2 { print $2; if ($4 == "reference") print $1 }' "$list" | sort -u > "$stage/files"
while read -r f; do
  [ -f "$bindir/$f" ] || { echo "$bindir/$f is listed but not built" >&2; exit 1; }
  cp -p "$bindir/$f" "$dir/"
done < "$stage/files"
[ ! -f "$bindir/benchlog" ] || cp -p "$bindir/benchlog" "$dir/"

cp "$tools/run_suite.sh" "$dir/run_suite.sh"
chmod 755 "$dir/run_suite.sh"
for f in programs.txt compiler.txt version.txt march.txt; do
  [ ! -f "$bindir/$f" ] || cp "$bindir/$f" "$dir/"
done
# The runner writes the suite's version into every record: give it the one
# this package is named by.
[ -f "$dir/version.txt" ] || echo "$version" > "$dir/version.txt"

case $target in
  native) kind="x86-64 PCs like the one it was built on" ;;
  armv7a) kind="32-bit ARM systems on Cortex-A7 and later processors" ;;
  armv6) kind="ARMv6 boards (ARM1176 processor)" ;;
  aarch64) kind="64-bit ARM systems" ;;
  *) kind="$target machines" ;;
esac
{
  echo "$name: the benchmark suite for $kind."
  echo
  sed -e "s/@PACKAGE@/$name/g" "$tools/package_readme.txt"
} > "$dir/README.txt"

mkdir -p "$dist"
out=$(cd "$dist" && pwd)/$name.tar.gz
# No user or group names of the building machine in the archive.
owner=""
tar --version 2>/dev/null | grep -q 'GNU tar' && owner="--owner=0 --group=0 --numeric-owner --sort=name"
# shellcheck disable=SC2086
tar -C "$stage" $owner -czf "$out.part" "$name"
mv "$out.part" "$out"
echo "$out"
