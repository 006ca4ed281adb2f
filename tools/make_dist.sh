#!/bin/sh
# Packs one target's build for a board:
#     make_dist.sh TARGET BINDIR DISTDIR [SUITE]
# writes DISTDIR/SUITE-VERSION-TARGET.tar.gz, one folder of that name with
# the programs programs.txt lists (each build's binary, and each reference
# build also under its program's name, as a hard link to the same file;
# nothing else from BINDIR, so no test executables), the suite runner, its
# lists, benchlog, target.txt (the target, which the runner checks against
# the machine with targets.tsv, the suite's table of targets) and
# README.txt.  Prints the package's path.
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
. "$tools/stage_programs.sh"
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
stage_programs "$list" "$bindir" "$dir" ln "$stage/files" || exit 1
chmod 755 "$dir"/*

cp "$tools/run_suite.sh" "$dir/run_suite.sh"
for f in programs.txt compiler.txt version.txt march.txt; do
  [ ! -f "$bindir/$f" ] || cp "$bindir/$f" "$dir/"
done
# The runner writes the suite's version into every record: give it the one
# this package is named by.
[ -f "$dir/version.txt" ] || echo "$version" > "$dir/version.txt"
echo "$target" > "$dir/target.txt"
# The table of targets, which the runner checks the package and the
# machine against; its row of this target describes the package.
cp "$tools/../targets.tsv" "$dir/targets.tsv"
kind=$(awk -F '\t' -v t="$target" '!/^#/ && $1 == t { print $7; exit }' "$dir/targets.tsv")
[ -n "$kind" ] || kind="$target machines"

# The table of programs (benchlog/programs.def), for the README: of each
# program this package holds, in the table's order, a line "name, its
# results log (from its folder's layout header), what it measures, why the
# runner leaves it out under emulation (or nothing)", tab separated.
src=$tools/..
programs=$(awk -F '\t' 'NF >= 2 { print $1 }' "$list" | sort -u)
facts=$(sed -n 's/^PROGRAM( *\([a-z0-9_]*\) *, *\([a-z0-9_]*\) *, *\([A-Z0-9_]*\) *,.*, *"\([^"]*\)" *, *\(EMULATED\|NOT_EMULATED("\([^"]*\)")\) *, *[A-Z_]* *, *[A-Z_]* *) *$/\1\t\2\t\3\t\4\t\6/p' \
  "$src/benchlog/programs.def" |
  while IFS="$(printf '\t')" read -r program folder macro measures why; do
    printf '%s\n' "$programs" | grep -qx "$program" || continue
    log=$(sed -n "s/^#define $macro \"\(.*\)\"\$/\1/p" "$src/$folder/${folder}_layout.h")
    [ -n "$log" ] || { echo "make_dist.sh: no $macro in $folder/${folder}_layout.h" >&2; exit 1; }
    printf '%s\t%s\t%s\t%s\n' "$program" "$log" "$measures" "$why"
  done) || exit 1
for p in $programs; do
  printf '%s\n' "$facts" | cut -f 1 | grep -qx "$p" ||
    { echo "make_dist.sh: $p is not in benchlog/programs.def" >&2; exit 1; }
done

# README.txt from the template, cut to the programs this package holds:
#   @programs   a paragraph per program: its name and log, what it measures
#   @emulation  which of them the runner leaves out under emulation, and why
#   @builds     every build of programs.txt, one a line
#   @PACKAGE@   the package's name
builds=$(awk -F '\t' 'NF >= 2 { printf "  %-17s %s%s\n", $2, $3, ($4 == "reference" ? " (reference build of " $1 ")" : "") }' "$list")
{
  echo "$name: the benchmark suite for $kind."
  echo
  PKG=$name FACTS=$facts BUILDS=$builds awk '
    BEGIN {
      pkg = ENVIRON["PKG"]; builds = ENVIRON["BUILDS"]
      n = split(ENVIRON["FACTS"], facts, "\n")
    }
    # TEXT as lines of at most 78 characters, the first after FIRST, the
    # others after INDENT.
    function wrap(first, text, indent,   k, w, i, line) {
      k = split(text, w, " ")
      line = first
      for (i = 1; i <= k; i++) {
        if (line != first && line != indent && length(line " " w[i]) > 78) { print line; line = indent }
        line = line (line == first && first == "" || line == indent ? "" : " ") w[i]
      }
      print line
    }
    $0 == "@programs" {
      for (i = 1; i <= n; i++) {
        split(facts[i], f, "\t")
        wrap("  " f[1] " (" f[2] "):", f[3], "      ")
      }
      next
    }
    $0 == "@emulation" {
      for (i = 1; i <= n; i++) {
        split(facts[i], f, "\t")
        if (f[4] != "")
          wrap("", "Under emulation the runner skips " f[1] " unless it is named with --only: " f[4] ".", "")
      }
      next
    }
    $0 == "@builds" { print builds; next }
    { gsub(/@PACKAGE@/, pkg); print }' "$tools/package_readme.txt"
} > "$dir/README.txt"
chmod 644 "$dir"/*.txt "$dir/targets.tsv"
chmod 755 "$dir" "$dir/run_suite.sh"

mkdir -p "$dist"
out=$(cd "$dist" && pwd)/$name.tar.gz
# A package none of whose inputs is newer is left as it is (the same
# bytes would be written again).
newer=$({ sed "s|^|$bindir/|" "$stage/files"
  printf '%s\n' "$bindir/benchlog" "$list" "$tools/run_suite.sh" "$tools/package_readme.txt" "$tools/make_dist.sh" \
    "$src/targets.tsv" "$src/benchlog/programs.def" "$src"/*/*_layout.h; } |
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
