#!/bin/sh
# A board package holds exactly its target's programs (every build
# programs.txt lists, each reference build also under its program's name),
# the suite runner, its lists, README.txt and benchlog when that is built;
# no test executable and nothing else.  With --run PROGRAM, the package is
# unpacked into a fresh folder and its runner, started there with no
# folder argument, runs that one program.
# Usage: dist_test.sh BINDIR TARGET (--make MAKE_DIST | --package TARBALL) [--run PROGRAM]
set -u
[ $# -ge 4 ] || { echo "Usage: dist_test.sh BINDIR TARGET (--make MAKE_DIST | --package TARBALL) [--run PROGRAM]"; exit 2; }
bindir=$1 target=$2 how=$3 what=$4
shift 4
run=""
[ "${1-}" = --run ] && run=${2-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL ($target): $*"; exit 1; }

case $how in
  --make) pkg=$(sh "$what" "$target" "$bindir" "$tmp/dist" | tail -n 1) || fail "make_dist.sh failed" ;;
  --package) pkg=$what ;;
  *) fail "neither --make nor --package" ;;
esac
[ -f "$pkg" ] || fail "no package $pkg"
name=$(basename "$pkg" .tar.gz)
case $name in *-"$target") ;; *) fail "package $name is not named for $target" ;; esac

# What the package must hold, from the build's own lists.
{
  awk -F '\t' '{ print $2; if ($4 == "reference") print $1 }' "$bindir/programs.txt"
  printf '%s\n' run_suite.sh programs.txt version.txt README.txt
  for f in compiler.txt march.txt benchlog; do [ ! -f "$bindir/$f" ] || echo "$f"; done
} | sort -u > "$tmp/want"
[ -s "$tmp/want" ] || fail "no programs in $bindir/programs.txt"

tar -tzf "$pkg" > "$tmp/entries" || fail "not a readable tar.gz: $pkg"
grep -v "^$name/" "$tmp/entries" && fail "entries outside the folder $name/"
sed -e "s|^$name/||" -e '/^$/d' "$tmp/entries" | sort -u > "$tmp/have"
if ! cmp -s "$tmp/want" "$tmp/have"; then
  diff "$tmp/want" "$tmp/have"
  fail "contents differ from the target's programs (< missing, > extra)"
fi
grep -E '_test$|_e2e' "$tmp/have" && fail "a test executable in the package"

mkdir "$tmp/unpacked"
tar -C "$tmp/unpacked" -xzf "$pkg" || fail "cannot unpack"
dir=$tmp/unpacked/$name
awk -F '\t' '{ print $2 }' "$bindir/programs.txt" | while read -r f; do
  [ -x "$dir/$f" ] || fail "$f not executable in the package"
  cmp -s "$bindir/$f" "$dir/$f" || fail "$f differs from the build's"
done || exit 1
head -n 1 "$dir/README.txt" | grep -q "^$name: " || fail "README.txt does not name the package"
version=$(cat "$dir/version.txt")
case $name in *-"$version-$target") ;; *) fail "package $name is not named for version $version" ;; esac

[ -n "$run" ] || { echo "package $name: ok"; exit 0; }

# The runner from the unpacked folder: no BINDIR, results in ./results.
label=$(awk -F '\t' -v p="$run" '$1 == p && $4 == "reference" { print $3 }' "$bindir/programs.txt")
[ -n "$label" ] || fail "no reference build of $run"
(cd "$dir" && ./run_suite.sh --only "$run" < /dev/null > "$tmp/out" 2>&1) || { cat "$tmp/out"; fail "runner: non-zero exit"; }
tail -n 1 "$tmp/out" | grep -qx '1 programs run, 0 failed' || { cat "$tmp/out"; fail "runner's summary"; }
[ "$(wc -l < "$dir/results/runs.jsonl")" -eq 1 ] || fail "runs.jsonl: not one line"
grep -q "^{\"log\":\"[A-Z][a-z]*.txt\",\"program\":\"$run\",.*\"status\":0,.*\"suite\":\"$version\"" "$dir/results/runs.jsonl" ||
  fail "runs.jsonl: $(cat "$dir/results/runs.jsonl")"
log=$(sed 's/^{"log":"\([^"]*\)".*/\1/' "$dir/results/runs.jsonl")
grep -q "^Additional information - $label, .* | .*suite=$version" "$dir/results/$log" ||
  fail "no answer line with the package's version in $log"
echo "package $name, $run run from the unpacked folder: ok"
