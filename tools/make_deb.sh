#!/bin/sh
# Makes one target's Debian package:
#     make_deb.sh TARGET BINDIR DISTDIR [--launcher COMMAND]
#     make_deb.sh --list
# writes DISTDIR/benchsuite_VERSION_ARCH.deb with dpkg-deb and prints its
# path.  TARGET is a package of the table of targets (targets.tsv) that has
# a Debian package, ARCH its Debian architecture there (x86_64 is amd64,
# armv7a armhf, ...); BINDIR is that target's build (programs.txt,
# benchlog, ...).
# --list prints, a line each, TARGET, ARCH and the description's "Built
# for" text of every target that has a Debian package, tab-separated, in
# the table's order (make deb makes these).
# --launcher runs the target's programs here (e.g. "qemu-arm -cpu
# cortex-a7") for the manual pages, which help2man makes from --help.
#
# What the package installs:
#   /usr/lib/benchsuite/bin/   every build of programs.txt (each reference
#                              build also under its program's name, as a
#                              link), benchlog, the suite runner and its lists
#   /usr/bin/benchsuite        the runner of those programs, into the
#                              results folder given, else the current one
#   /usr/bin/benchlog          a link to the one above
#   /usr/share/man/man1/       benchsuite(1), benchlog(1) and a page for
#                              each program
#   /usr/share/doc/benchsuite/ the README, docs/, copyright, changelog
# Only the two commands are on PATH: the programs' names stay in the
# package's own folder.  Nothing is written outside the results folder
# when it runs; the package has no maintainer scripts.
#
# The same commit gives the same bytes: every file has the commit's time
# (SOURCE_DATE_EPOCH when set), modes 755 or 644 whatever the umask,
# owner root, manual pages and the changelog compressed with gzip -n, and
# dpkg-deb sorts the entries and dates its members by SOURCE_DATE_EPOCH.
set -eu
usage() {
  echo "Usage: make_deb.sh TARGET BINDIR DISTDIR [--launcher COMMAND] | --list" >&2
  exit 2
}
tools=$(cd "$(dirname "$0")" && pwd)
. "$tools/stage_programs.sh"
src=$(dirname "$tools")
# The targets that have a Debian package, from the suite's table of
# targets (targets.tsv): package, Debian architecture and the "Built for"
# text of each row whose last field is not "-".
table=$src/targets.tsv
debs() {
  awk -F '\t' '!/^#/ && NF == 9 && $9 != "-" { print $1 "\t" $6 "\t" $9 }' "$table"
}
if [ "${1-}" = --list ] && [ $# -eq 1 ]; then
  debs
  exit 0
fi
[ $# -ge 3 ] || usage
target=$1 bindir=$2 dist=$3
shift 3
launcher=""
case ${1-} in
  --launcher) [ $# -ge 2 ] || usage; launcher=$2 ;;
  "") ;;
  *) usage ;;
esac
list=$bindir/programs.txt
[ -s "$list" ] || { echo "No programs in $list: build $target first" >&2; exit 1; }
bindir=$(cd "$bindir" && pwd)
list=$bindir/programs.txt
[ -f "$bindir/benchlog" ] || { echo "No benchlog in $bindir: build $target first" >&2; exit 1; }
for tool in dpkg-deb help2man; do
  command -v $tool > /dev/null || { echo "make_deb.sh needs $tool (Debian: apt-get install dpkg $tool)" >&2; exit 1; }
done
command -v dpkg-architecture > /dev/null || { echo "make_deb.sh needs dpkg-architecture (Debian: apt-get install dpkg-dev)" >&2; exit 1; }

# The target's Debian architecture and the package description's "Built
# for" text: its row of the table of targets.
tab=$(printf '\t')
row=$(debs | awk -F '\t' -v t="$target" '$1 == t { print $2 "\t" $3; exit }')
arch=${row%%"$tab"*} kind=${row#*"$tab"}
if [ -z "$row" ] && [ "$target" = native ]; then
  echo "No Debian package of the native build: it is made for the processor that built it; the x86_64 package (amd64) is for any x86-64 PC" >&2
  exit 1
elif [ -z "$row" ]; then
  echo "No Debian architecture for target $target" >&2
  exit 1
fi
# Debian's name of the architecture's tool prefix (arm-linux-gnueabihf).
triplet=$(dpkg-architecture -a"$arch" -qDEB_HOST_GNU_TYPE 2> /dev/null) ||
  { echo "dpkg-architecture knows no Debian architecture $arch (targets.tsv, $target)" >&2; exit 1; }

# The suite's version is the one the programs print; the package's version
# is made of it in Debian's form (a release tag v1.2 gives 1.2, a commit
# past it 1.2+3+gSHA; a tree without a tag 0~DATE.SHA, ordered by the
# commit's date).
version=$(sed -n '1p' "$bindir/version.txt" 2> /dev/null || true)
case $version in
  "" | unknown) echo "The build in $bindir has no version (see cmake/version.cmake): no package" >&2; exit 1 ;;
esac
# The commit's time: git's, or the VERSION file's of a source archive.
mtime=${SOURCE_DATE_EPOCH:-$(cmake -DDIR="$src" -P "$src/cmake/version.cmake" 2> /dev/null | sed -n 's/^[^ ]* \([0-9][0-9]*\)$/\1/p')}
case $mtime in
  '' | *[!0-9]*) echo "No commit time for the package: set SOURCE_DATE_EPOCH (this tree is no git checkout and its VERSION was not filled in)" >&2; exit 1 ;;
esac
SOURCE_DATE_EPOCH=$mtime
export SOURCE_DATE_EPOCH
debversion=$(printf '%s\n' "$version" | sed 's/^v//')
case $debversion in
  [0-9]*.*) debversion=$(printf '%s\n' "$debversion" | tr -- '-' '+') ;;
  *) debversion="0~$(date -u -d "@$mtime" +%Y%m%d).$(printf '%s\n' "$debversion" | tr -- '-' '+')" ;;
esac
printf '%s\n' "$debversion" | grep -Eq '^[0-9][A-Za-z0-9.+~]*$' ||
  { echo "Cannot make a Debian version of $version" >&2; exit 1; }

stage=$(mktemp -d)
[ -n "${KEEP_STAGE-}" ] || trap 'rm -rf "$stage"' EXIT
root=$stage/root
lib=$root/usr/lib/benchsuite/bin
doc=$root/usr/share/doc/benchsuite
man=$root/usr/share/man/man1
mkdir -p "$lib" "$root/usr/bin" "$doc/docs" "$man" "$root/DEBIAN"

stage_programs "$list" "$bindir" "$lib" "ln -s" "$stage/files" || exit 1
# Stripped as Debian strips its programs (dh_strip): the symbols stay in
# the build.
strip=$triplet-strip
[ "$target" != x86_64 ] || command -v "$strip" > /dev/null || strip="strip"
command -v "$strip" > /dev/null || { echo "make_deb.sh needs $strip (binutils for $triplet)" >&2; exit 1; }
while read -r f; do
  "$strip" --strip-unneeded --remove-section=.comment --remove-section=.note "$lib/$f"
done < "$stage/files"
"$strip" --strip-unneeded --remove-section=.comment --remove-section=.note "$lib/benchlog"
cp "$tools/run_suite.sh" "$lib/run_suite.sh"
for f in programs.txt compiler.txt march.txt; do
  [ ! -f "$bindir/$f" ] || cp "$bindir/$f" "$lib/"
done
echo "$version" > "$lib/version.txt"
echo "$target" > "$lib/target.txt"
# The table of targets beside target.txt: the runner checks that this
# package fits the machine before its first program, as a tarball's does.
cp "$table" "$lib/targets.tsv"
sed "s/@VERSION@/$version/" "$tools/deb/benchsuite" > "$root/usr/bin/benchsuite"
ln -s ../lib/benchsuite/bin/benchlog "$root/usr/bin/benchlog"

# The manual pages, from each program's --help and --version, through the
# launcher for another machine's programs.  Each runs under its own name
# (the usage lines print it), from a folder of wrappers.
h2m=$stage/h2m
mkdir "$h2m"
wrap() { # NAME EXE: $h2m/NAME runs EXE under the name NAME
  {
    echo '#!/bin/bash'
    if [ -n "$launcher" ]; then
      # shellcheck disable=SC2086
      printf 'exec %s -0 %s %s "$@"\n' "$launcher" "$1" "$2"
    else
      printf 'exec -a %s %s "$@"\n' "$1" "$2"
    fi
  } > "$h2m/$1"
  chmod 755 "$h2m/$1"
}
page() { # NAME SUMMARY [HELP2MAN OPTIONS]: man1/NAME.1.gz
  name=$1 summary=$2
  shift 2
  (cd "$h2m" && PATH=$h2m:$PATH help2man --no-info --section=1 --source="benchsuite $version" \
    --version-string="$version" --name="$summary" "$@" "$name") > "$stage/$name.1" ||
    { echo "help2man failed for $name" >&2; exit 1; }
  gzip -n -9 < "$stage/$name.1" > "$man/$name.1.gz"
}
wrap benchlog "$bindir/benchlog"
page benchlog "read the benchmark suite's results logs back" \
  --include="$tools/deb/benchlog.h2m"
awk -F '\t' 'NF >= 2 && $4 == "reference" { print $1 "\t" $2 }' "$list" |
  while IFS="$(printf '\t')" read -r program binary; do
    wrap "$program" "$bindir/$binary"
    # The first sentence of the program's --help says what it measures.
    summary=$("$h2m/$program" --help < /dev/null | awk 'NR == 1 { sub(/^[^:]*: /, "") } { s = s (NR > 1 ? " " : "") $0 } END { print s }' | sed 's/\. .*//; s/\.$//')
    page "$program" "$summary" --include="$tools/deb/program.h2m"
  done
# benchsuite answers --help itself, in the shell: it needs no launcher.
cp "$root/usr/bin/benchsuite" "$h2m/benchsuite"
chmod 755 "$h2m/benchsuite"
page benchsuite "run the benchmark suite into a results folder" --include="$tools/deb/benchsuite.h2m"

cp "$src/README.md" "$doc/README.md"
for f in "$src"/docs/*.md "$src"/docs/*.svg; do
  [ ! -f "$f" ] || cp "$f" "$doc/docs/"
done
cp "$tools/deb/README.Debian" "$doc/README.Debian"
cp "$tools/deb/copyright" "$doc/copyright"
# lintian's tags that this package raises on purpose, each with its reason.
mkdir -p "$root/usr/share/lintian/overrides"
linking=shared
[ "$target" = x86_64 ] || linking=static
cat "$tools/deb/lintian-overrides" "$tools/deb/lintian-overrides.$linking" \
  > "$root/usr/share/lintian/overrides/benchsuite"
{
  echo "benchsuite ($debversion) unstable; urgency=medium"
  echo
  echo "  * Built from the suite's version $version for $target."
  echo
  echo " -- $(sed -n 's/^Maintainer: //p' "$tools/deb/control")  $(date -u -R -d "@$mtime")"
} | gzip -n -9 > "$doc/changelog.gz"

# Modes whatever the umask: programs, the runner and folders 755, the rest
# 644.
find "$root" -type d -exec chmod 755 {} +
find "$root" -type f -exec chmod 644 {} +
while read -r f; do chmod 755 "$lib/$f"; done < "$stage/files"
chmod 755 "$lib/benchlog" "$lib/run_suite.sh" "$root/usr/bin/benchsuite"

# The x86-64 programs use the system's C++ and OpenMP libraries:
# dpkg-shlibdeps names their packages.  The ARM ones are static.
depends=""
if [ "$target" = x86_64 ]; then
  mkdir -p "$stage/src/debian"
  printf 'Source: benchsuite\n\nPackage: benchsuite\nArchitecture: %s\n' "$arch" > "$stage/src/debian/control"
  # shellcheck disable=SC2046 # one -e option per program, no blanks in them
  shlibs=$(cd "$stage/src" && dpkg-shlibdeps -O -e"$lib/benchlog" $(sed "s|^|-e$lib/|" "$stage/files") 2> "$stage/shlibdeps.err") ||
    { cat "$stage/shlibdeps.err" >&2; exit 1; }
  shlibs=$(printf '%s\n' "$shlibs" | sed -n 's/^shlibs:Depends=//p')
  depends=$shlibs
fi
size=$(du -k -s --apparent-size "$root" | cut -f 1)
sed -e "s/@VERSION@/$debversion/" -e "s/@ARCH@/$arch/" -e "s/@DEPENDS@/$depends/" \
  -e "s/@SIZE@/$size/" -e "s/@KIND@/$(printf '%s\n' "$kind" | sed 's/[\/&]/\\&/g')/" "$tools/deb/control" |
  sed '/^Depends: $/d' > "$root/DEBIAN/control"
(cd "$root" && find usr -type f | LC_ALL=C sort | xargs md5sum) > "$root/DEBIAN/md5sums"
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
find "$root" -exec touch -h -d "@$mtime" {} +

mkdir -p "$dist"
out=$(cd "$dist" && pwd)/benchsuite_${debversion}_$arch.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$out.part" > /dev/null
mv "$out.part" "$out"
echo "$out"
