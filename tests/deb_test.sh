#!/bin/sh
# The Debian package of a target, made from its build by tools/make_deb.sh:
#   - two packages made a second apart under other umasks have the same bytes;
#   - dpkg-deb --info names the package, its version (the suite's) and the
#     target's architecture (its row of targets.tsv), says in its description
#     what it is built for (that row's last field), and the x86-64 one
#     depends on the C++ and OpenMP runtimes' packages while the static
#     ARM ones depend on nothing;
#   - dpkg-deb --contents holds exactly the build's programs (each
#     reference build also under its program's name, as a link), benchlog,
#     the runner and its lists in /usr/lib/benchsuite/bin, the two commands
#     on PATH, a manual page for each of them and each program, the docs,
#     copyright and changelog; everything owned by root, of mode 755 or 644;
#   - lintian (where installed) reports no error and no warning;
#   - with --install (the native target): in a fresh Debian root made by
#     mmdebstrap, `apt-get install ./benchsuite_..._amd64.deb` installs it
#     with its dependencies; an unprivileged user runs velshade through
#     `benchsuite` in the current folder and ostrelle into a folder named
#     on the command line; the installed benchlog lists the two records
#     and passes their checks; nothing outside the results folder was
#     written by the runs; `apt-get purge --autoremove` leaves the root as
#     it was before the install, but for the results.
#   - with --install on an ARM target, the same in a root of that
#     architecture when binfmt_misc runs its programs here; otherwise it
#     says so and checks the package alone.
# A step that the machine cannot do (no mmdebstrap, no root, no mirror) is
# skipped with its reason (exit status 77 when the install was asked for
# and could not be tried).
# Usage: deb_test.sh SRCDIR BINDIR TARGET [--launcher COMMAND] [--install]
set -u
[ $# -ge 3 ] || { echo "Usage: deb_test.sh SRCDIR BINDIR TARGET [--launcher COMMAND] [--install]"; exit 2; }
src=$1 bindir=$2 target=$3
shift 3
launcher="" install=""
while [ $# -gt 0 ]; do
  case $1 in
    --launcher) launcher=$2; shift 2 ;;
    --install) install=yes; shift ;;
    *) echo "deb_test.sh: unknown argument $1"; exit 2 ;;
  esac
done
fail() { echo "FAIL ($target): $*"; exit 1; }
skip() { echo "SKIPPED ($target): $*"; exit 77; }
for tool in dpkg-deb help2man; do
  command -v $tool > /dev/null || skip "$tool is not installed (Debian: dpkg, $tool)"
done
tmp=$(mktemp -d)
cleanup() {
  # The root of the install test is plain files once its mounts (in their
  # own namespace) are gone.
  rm -rf "$tmp"
}
trap cleanup EXIT

# The native build stands for the portable one (the same programs and
# lists, compiled for this processor): its package is the amd64 one.
pkgtarget=$target
[ "$target" != native ] || pkgtarget=x86_64
mkdeb() { sh "$src/tools/make_deb.sh" "$pkgtarget" "$bindir" "$1" ${launcher:+--launcher "$launcher"}; }
deb=$( (umask 022 && mkdeb "$tmp/a") | tail -n 1) || fail "make_deb.sh failed"
sleep 1
deb2=$( (umask 077 && mkdeb "$tmp/b") | tail -n 1) || fail "make_deb.sh failed the second time"
[ "$(basename "$deb")" = "$(basename "$deb2")" ] || fail "second package named $(basename "$deb2"), not $(basename "$deb")"
cmp "$deb" "$deb2" || fail "two packages of one build differ (umask 022, then 077 a second later)"
echo "same bytes twice: $(basename "$deb") ($(wc -c < "$deb") bytes)"

# The architecture and the "Built for" text are the target's row of the
# table of targets.
arch=$(awk -F '\t' -v t="$pkgtarget" '!/^#/ && $1 == t { print $6; exit }' "$src/targets.tsv")
kind=$(awk -F '\t' -v t="$pkgtarget" '!/^#/ && $1 == t { print $9; exit }' "$src/targets.tsv")
if [ -z "$arch" ] || [ -z "$kind" ] || [ "$kind" = - ]; then
  fail "targets.tsv has no Debian package for $pkgtarget"
fi
version=$(sed -n 1p "$bindir/version.txt")
case $(basename "$deb") in
  benchsuite_*"$(printf '%s' "$version" | tr -- - +)"_$arch.deb) ;;
  *) fail "package $(basename "$deb") is not named benchsuite_<version of $version>_$arch.deb" ;;
esac

# --info: the fields.
dpkg-deb --field "$deb" Package Architecture Depends Maintainer > "$tmp/fields" || fail "dpkg-deb --field failed"
dpkg-deb --info "$deb" > /dev/null || fail "dpkg-deb --info failed"
dpkg-deb --field "$deb" Description | grep -qxF " Built for $kind." ||
  fail "the description does not say it is built for $kind: $(dpkg-deb --field "$deb" Description)"
grep -qx "Package: benchsuite" "$tmp/fields" || fail "not the package benchsuite: $(cat "$tmp/fields")"
grep -qx "Architecture: $arch" "$tmp/fields" || fail "architecture is not $arch: $(cat "$tmp/fields")"
if [ "$arch" = amd64 ]; then
  for dep in libc6 libstdc++6 libgomp1; do
    sed -n 's/^Depends: //p' "$tmp/fields" | tr ',' '\n' | awk -v d="$dep" '$1 == d { found = 1 } END { exit !found }' || fail "Depends lacks $dep: $(grep '^Depends' "$tmp/fields")"
  done
else
  ! grep -q "^Depends:" "$tmp/fields" || fail "a static ARM package depends on something: $(grep '^Depends' "$tmp/fields")"
fi

# --contents: exactly what the build and the package's own files make.
lib=./usr/lib/benchsuite/bin
{
  awk -F '\t' -v lib="$lib" 'NF >= 2 { print lib "/" $2; if ($4 == "reference") print lib "/" $1 }' "$bindir/programs.txt"
  awk -F '\t' '$4 == "reference" { print "./usr/share/man/man1/" $1 ".1.gz" }' "$bindir/programs.txt"
  printf "$lib/%s\n" benchlog run_suite.sh programs.txt version.txt target.txt targets.tsv
  for f in compiler.txt march.txt; do [ ! -f "$bindir/$f" ] || echo "$lib/$f"; done
  printf '%s\n' ./usr/bin/benchsuite ./usr/bin/benchlog \
    ./usr/share/man/man1/benchsuite.1.gz ./usr/share/man/man1/benchlog.1.gz \
    ./usr/share/doc/benchsuite/copyright ./usr/share/doc/benchsuite/changelog.gz \
    ./usr/share/doc/benchsuite/README.md ./usr/share/doc/benchsuite/README.Debian \
    ./usr/share/lintian/overrides/benchsuite
  for f in "$src"/docs/*.md "$src"/docs/*.svg; do
    [ ! -f "$f" ] || echo "./usr/share/doc/benchsuite/docs/$(basename "$f")"
  done
} | LC_ALL=C sort -u > "$tmp/want"
dpkg-deb --contents "$deb" > "$tmp/long" || fail "dpkg-deb --contents failed"
awk '$1 !~ /^d/ { print $6 }' "$tmp/long" | LC_ALL=C sort > "$tmp/have"
if ! cmp -s "$tmp/want" "$tmp/have"; then
  diff "$tmp/want" "$tmp/have"
  fail "contents differ (< missing, > extra)"
fi
awk '$2 != "root/root" { print; bad = 1 } END { exit bad }' "$tmp/long" || fail "entries not owned by root"
awk '$1 !~ /^(drwxr-xr-x|-rwxr-xr-x|-rw-r--r--|lrwxrwxrwx)$/ { print; bad = 1 } END { exit bad }' "$tmp/long" ||
  fail "entries of another mode than 755 or 644"
# The programs, benchlog and the runner are executable, the texts are not.
awk -F '\t' 'NF >= 2 { print $2 }' "$bindir/programs.txt" | while read -r f; do
  grep -q "^-rwxr-xr-x .* $lib/$f\$" "$tmp/long" || fail "$f not an executable file"
done || exit 1
grep -q "^lrwxrwxrwx .* ./usr/bin/benchlog -> ../lib/benchsuite/bin/benchlog\$" "$tmp/long" ||
  fail "/usr/bin/benchlog is not a link to the package's benchlog"
grep -q "^-rw-r--r-- .* $lib/programs.txt\$" "$tmp/long" || fail "programs.txt is not a 644 file"
dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/benchsuite/copyright > "$tmp/copyright"
sed -n 1p "$tmp/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format"
dpkg-deb --fsys-tarfile "$deb" | tar -xOf - $lib/target.txt | grep -qx "$pkgtarget" ||
  fail "target.txt does not name $pkgtarget"

if command -v lintian > /dev/null; then
  lintian --fail-on error,warning "$deb" 2> /dev/null > "$tmp/lintian" || { cat "$tmp/lintian"; fail "lintian"; }
  echo "lintian: no error or warning"
else
  echo "lintian not installed: not checked"
fi

[ -n "$install" ] || exit 0

# --- installed as a user installs it ---------------------------------
if [ "$arch" != amd64 ]; then
  emu=$(basename "${launcher%% *}")
  if [ -z "$emu" ] || [ ! -e "/proc/sys/fs/binfmt_misc/$emu" ]; then
    echo "SKIPPED install ($target): binfmt_misc has no ${emu:-emulator} entry that would start $arch programs here, so no $arch root can be made (apt and dpkg in it are $arch programs); the package was checked alone"
    exit 0
  fi
fi
command -v mmdebstrap > /dev/null || skip "no mmdebstrap (Debian: mmdebstrap): no Debian root for the install test"
[ "$(id -u)" = 0 ] || skip "the install test makes a Debian root and mounts /proc in it: it needs root"
command -v unshare > /dev/null || skip "no unshare (util-linux): the root's mounts need a namespace of their own"
suite=$(. /etc/os-release 2> /dev/null && echo "${VERSION_CODENAME-}")
[ -n "$suite" ] || suite=bookworm
root=$tmp/root
if ! mmdebstrap --quiet --variant=apt --mode=root --skip=cleanup/apt/lists --architectures="$arch" "$suite" "$root" > "$tmp/mmdebstrap.log" 2>&1; then
  tail -n 5 "$tmp/mmdebstrap.log"
  skip "mmdebstrap could not make a $suite root (no mirror reachable?): the package was checked, not installed"
fi
cp "$deb" "$root/tmp/"
pkg=/tmp/$(basename "$deb")
# Everything in the root, but what apt and dpkg keep of their own work.
files() {
  (cd "$root" && find . -xdev \( -path ./proc -o -path ./sys -o -path ./dev -o -path ./tmp -o -path ./run \
    -o -path ./var/lib/dpkg -o -path ./var/lib/apt -o -path ./var/cache -o -path ./var/log -o -path ./results \) -prune \
    -o -print) | LC_ALL=C sort
}
files > "$tmp/before"
# In a mount namespace of its own: /proc and /sys for the programs, gone
# with the namespace; in an environment of its own (nothing of this
# machine's, TMPDIR say, reaches the root).
inroot() {
  unshare --mount --propagation private sh -c 'r=$1; shift
    mount -t proc proc "$r/proc" && mount -t sysfs sysfs "$r/sys" &&
    exec env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin chroot "$@"' sh "$root" "$@"
}
inroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$pkg" > "$tmp/apt.log" 2>&1 ||
  { tail -n 20 "$tmp/apt.log"; fail "apt-get install $pkg failed"; }
inroot "$root" dpkg-query -W -f '${Status} ${Version}\n' benchsuite | grep -q '^install ok installed ' ||
  fail "benchsuite is not installed after apt-get install"
for cmd in benchsuite benchlog; do
  [ "$(inroot "$root" sh -c "command -v $cmd")" = /usr/bin/$cmd ] || fail "$cmd is not on PATH in /usr/bin"
done
inroot "$root" benchsuite --version | grep -qx "benchsuite $version" || fail "benchsuite --version does not say $version"

# An unprivileged user, who can write only the results folder and /tmp.
mkdir "$root/results"
chmod 777 "$root/results"
touch "$tmp/mark"
sleep 1
user() { inroot --userspec=65534:65534 "$root" env HOME=/results "$@"; }
user sh -c 'cd /results && benchsuite --only velshade' > "$tmp/run1" 2>&1 || { cat "$tmp/run1"; fail "benchsuite --only velshade in the current folder failed"; }
user benchsuite /results/named --only ostrelle > "$tmp/run2" 2>&1 || { cat "$tmp/run2"; fail "benchsuite /results/named --only ostrelle failed"; }
# The installed runner checks its package against this machine (the table
# of targets is in the package).
! grep -q "has no targets.tsv" "$tmp/run1" "$tmp/run2" || fail "the installed runner did not check its package: $(grep -h 'targets.tsv' "$tmp/run1")"
grep -q '^1 program run, 0 failed$' "$tmp/run1" || { cat "$tmp/run1"; fail "the first run's summary"; }
grep -q '^Results logs in /results/named:$' "$tmp/run2" || { cat "$tmp/run2"; fail "the second run did not write into the folder it was given"; }
[ -s "$root/results/Brasmoor.txt" ] || fail "no Brasmoor.txt in the current folder of the first run"
[ -s "$root/results/named/Ostrelle.txt" ] || fail "no Ostrelle.txt in the folder named by the second run"
written=$(cd "$root" && find . -xdev \( -path ./proc -o -path ./sys -o -path ./results \) -prune -o -newer "$tmp/mark" ! -type d -print)
[ -z "$written" ] || fail "the runs wrote outside the results folder: $written"

user benchlog list /results /results/named > "$tmp/list" || fail "the installed benchlog list failed"
[ "$(grep -c 'Brasmoor.txt\|Ostrelle.txt' "$tmp/list")" = 2 ] || { cat "$tmp/list"; fail "benchlog list does not show the two records"; }
user benchlog check /results /results/named > "$tmp/check" 2>&1 || { cat "$tmp/check"; fail "the installed benchlog check failed"; }
echo "installed, ran velshade and ostrelle, benchlog listed and checked their records"

inroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get purge -y --autoremove benchsuite > "$tmp/purge.log" 2>&1 ||
  { tail -n 20 "$tmp/purge.log"; fail "apt-get purge benchsuite failed"; }
files > "$tmp/after"
if ! cmp -s "$tmp/before" "$tmp/after"; then
  diff "$tmp/before" "$tmp/after"
  fail "the root after apt-get purge --autoremove is not what it was before the install (< gone, > left behind)"
fi
for f in Brasmoor.txt named/Ostrelle.txt; do
  [ -s "$root/results/$f" ] || fail "the results ($f) went with the package"
done
echo "purged: nothing left but the results"
