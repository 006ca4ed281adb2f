#!/bin/sh
# Packs one target's build for a board:
#     make_dist.sh TARGET BINDIR DISTDIR [SUITE]
# writes DISTDIR/SUITE-VERSION-TARGET.tar.gz, one folder of that name with
# the programs programs.txt lists (each build's binary, and each reference
# build also under its program's name, as a hard link to the same file;
# nothing else from BINDIR, so no test executables), the suite runner, its
# lists, benchlog, target.txt (the target, which the runner checks against
# the machine) and README.txt.  Prints the package's path.
# VERSION: BINDIR/version.txt (cmake/version.cmake wrote it), else `git
# describe` of this tree, else "unknown".
#
# The same build gives the same bytes whatever the time, the umask or the
# user: every entry has the commit's time (SOURCE_DATE_EPOCH when set, as
# reproducible builds set it), mode 755 (programs, the runner, the folder)
# or 644 (texts), owner and group 0, and the entries are sorted by name.
set -eu
[ $# -ge 3 ] || { echo "Usage: make_dist.sh TARGET BINDIR DISTDIR [SUITE]" >&2; exit 2; }
target=$1 bindir=$2 dist=$3 suite=${4:-benchsuite}
tools=$(cd "$(dirname "$0")" && pwd)
list=$bindir/programs.txt
[ -s "$list" ] || { echo "No programs in $list: build $target first" >&2; exit 1; }
[ -f "$bindir/benchlog" ] || { echo "No benchlog in $bindir: the runner needs it; build $target first" >&2; exit 1; }
tar --version 2>/dev/null | grep -q 'GNU tar' ||
  { echo "make_dist.sh needs GNU tar (its --sort, --mtime and --owner options)" >&2; exit 1; }

version=""
[ -r "$bindir/version.txt" ] && version=$(sed -n '1p' "$bindir/version.txt")
[ -n "$version" ] || version=$(git -C "$tools" describe --tags --always --dirty 2>/dev/null) || version=""
version=${version:-unknown}
# The commit's time: git's, or the VERSION file's of a source archive
# (cmake/version.cmake reads either); a tree with neither is dated now.
mtime=${SOURCE_DATE_EPOCH:-$(cmake -DDIR="$tools/.." -P "$tools/../cmake/version.cmake" 2>/dev/null | sed -n 's/^[^ ]* \([0-9][0-9]*\)$/\1/p')}
case $mtime in
  '' | *[!0-9]*)
    mtime=$(date +%s)
    echo "This tree names no commit (no git checkout, no filled-in VERSION): the package is dated now, $(date -u -d "@$mtime" '+%Y-%m-%d %H:%M UTC')" >&2 ;;
esac

name=$suite-$version-$target
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$name"
dir=$stage/$name

# Every build's binary once; a reference build with a binary name of its
# own is linked under its program's name (the runner starts that one).
awk -F '\t' 'NF >= 2 { print $2 }' "$list" | sort -u > "$stage/files"
while read -r f; do
  [ -f "$bindir/$f" ] || { echo "$bindir/$f is listed but not built" >&2; exit 1; }
  cp "$bindir/$f" "$dir/"
done < "$stage/files"
awk -F '\t' 'NF >= 2 && $4 == "reference" && $1 != $2 { print $1 "\t" $2 }' "$list" |
  while IFS="$(printf '\t')" read -r program binary; do
    ln "$dir/$binary" "$dir/$program"
  done
cp "$bindir/benchlog" "$dir/"
chmod 755 "$dir"/*

cp "$tools/run_suite.sh" "$dir/run_suite.sh"
for f in programs.txt compiler.txt version.txt march.txt; do
  [ ! -f "$bindir/$f" ] || cp "$bindir/$f" "$dir/"
done
# The runner writes the suite's version into every record: give it the one
# this package is named by.
[ -f "$dir/version.txt" ] || echo "$version" > "$dir/version.txt"
echo "$target" > "$dir/target.txt"

case $target in
  native) kind="x86-64 PCs like the one it was built on" ;;
  x86_64) kind="x86-64 PCs (any 64-bit x86 processor)" ;;
  armv7a) kind="32-bit ARM systems on Cortex-A7 and later processors" ;;
  armv6) kind="ARMv6 boards (ARM1176 processor)" ;;
  aarch64) kind="64-bit ARM systems" ;;
  *) kind="$target machines" ;;
esac

# README.txt from the template, cut to the programs this package holds:
#   @program NAMES TEXT  a line of the program table: the NAMES (comma
#                        separated) this package holds, then TEXT; left
#                        out when it holds none of them
#   @if NAMES TEXT       TEXT when this package holds one of NAMES
#   @builds              every build of programs.txt, one a line
#   @PACKAGE@            the package's name
programs=$(awk -F '\t' 'NF >= 2 { print $1 }' "$list" | sort -u | tr '\n' ' ')
builds=$(awk -F '\t' 'NF >= 2 { printf "  %-17s %s%s\n", $2, $3, ($4 == "reference" ? " (reference build of " $1 ")" : "") }' "$list")
{
  echo "$name: the benchmark suite for $kind."
  echo
  PKG=$name HAVE=$programs BUILDS=$builds awk '
    BEGIN {
      pkg = ENVIRON["PKG"]; builds = ENVIRON["BUILDS"]
      n = split(ENVIRON["HAVE"], h, " "); for (i = 1; i <= n; i++) held[h[i]] = 1
    }
    function held_of(list,   k, names, i, out) {
      k = split(list, names, ",")
      out = ""
      for (i = 1; i <= k; i++) if (names[i] in held) out = out (out == "" ? "" : ", ") names[i]
      return out
    }
    /^@program / || /^@if / {
      names = held_of($2)
      text = substr($0, length($1 " " $2 " ") + 1)
      if (names == "") next
      if ($1 == "@program") printf "  %-22s %s\n", names, text
      else print text
      next
    }
    $0 == "@builds" { print builds; next }
    { gsub(/@PACKAGE@/, pkg); print }' "$tools/package_readme.txt"
} > "$dir/README.txt"
chmod 644 "$dir"/*.txt
chmod 755 "$dir" "$dir/run_suite.sh"

mkdir -p "$dist"
out=$(cd "$dist" && pwd)/$name.tar.gz
# A package none of whose inputs is newer is left as it is (the same
# bytes would be written again).
newer=$({ sed "s|^|$bindir/|" "$stage/files"
  printf '%s\n' "$bindir/benchlog" "$list" "$tools/run_suite.sh" "$tools/package_readme.txt" "$tools/make_dist.sh"; } |
  while read -r f; do [ ! "$f" -nt "$out" ] || echo "$f"; done)
if [ -f "$out" ] && [ -z "$newer" ]; then
  echo "$out"
  exit 0
fi
tar -C "$stage" --format=gnu --sort=name --mtime="@$mtime" --owner=0 --group=0 --numeric-owner \
  -cf "$stage/package.tar" "$name"
# Written under a name of its own, then renamed: two make_dist.sh at once
# each write a whole package.
part=$(mktemp "$out.XXXXXX")
trap 'rm -rf "$stage" "$part"' EXIT
gzip -n -9 < "$stage/package.tar" > "$part"
chmod 644 "$part"
mv "$part" "$out"
echo "$out"
