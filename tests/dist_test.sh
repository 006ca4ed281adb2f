#!/bin/sh
# A board package holds exactly its target's programs (every build
# programs.txt lists, each reference build also under its program's name
# as a hard link), the suite runner, its lists, target.txt, the table of
# targets (targets.tsv, the suite's own), README.txt and
# benchlog; no test executable and nothing else.  Its entries are sorted,
# owned by 0/0, of mode 755 or 644 and all of one time; with --make, a
# second package made a second later under another umask has the same
# bytes.  Its README.txt names only the programs and builds it holds.
# With --run PROGRAM, the package is unpacked into a fresh folder and its
# runner, started there with no folder argument, runs that one program.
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
  --make)
    pkg=$( (umask 022 && sh "$what" "$target" "$bindir" "$tmp/dist") | tail -n 1) || fail "make_dist.sh failed"
    [ -f "$pkg" ] || fail "no package $pkg"
    mv "$pkg" "$tmp/first.tar.gz"
    sleep 1
    again=$( (umask 077 && sh "$what" "$target" "$bindir" "$tmp/dist") | tail -n 1) || fail "make_dist.sh failed the second time"
    [ "$again" = "$pkg" ] || fail "second package named $again, not $pkg"
    cmp "$tmp/first.tar.gz" "$pkg" || fail "two packages of one build differ (umask 022, then 077 a second later)"
    ;;
  --package) pkg=$what ;;
  *) fail "neither --make nor --package" ;;
esac
[ -f "$pkg" ] || fail "no package $pkg"
name=$(basename "$pkg" .tar.gz)
case $name in *-"$target") ;; *) fail "package $name is not named for $target" ;; esac

# What the package must hold, from the build's own lists.
{
  awk -F '\t' '{ print $2; if ($4 == "reference") print $1 }' "$bindir/programs.txt"
  printf '%s\n' run_suite.sh programs.txt version.txt README.txt target.txt targets.tsv benchlog
  for f in compiler.txt march.txt; do [ ! -f "$bindir/$f" ] || echo "$f"; done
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
[ "$(sed -n '1p' "$tmp/entries")" = "$name/" ] || fail "the folder is not the first entry"
sed 1d "$tmp/entries" | LC_ALL=C sort -c 2> /dev/null || fail "entries not sorted by name"

# Owner, modes, times and links from the listing ("mode owner/group size
# date time name [link to other]").
tar --numeric-owner --full-time -tvzf "$pkg" > "$tmp/long" || fail "cannot list $pkg"
awk '$2 != "0/0" { print; bad = 1 } END { exit bad }' "$tmp/long" || fail "an entry not owned by 0/0"
[ "$(awk '{ print $4, $5 }' "$tmp/long" | sort -u | wc -l)" -eq 1 ] || fail "entries of different times"
while read -r mode _ _ _ _ entry rest; do
  f=${entry#"$name/"}
  case $f in
    "") want=drwxr-xr-x ;;
    *.txt | *.tsv) want=-rw-r--r-- ;;
    *) want=-rwxr-xr-x ;;
  esac
  case $mode in h*) mode=-${mode#h} ;; esac
  [ "$mode" = "$want" ] || fail "$entry: mode $mode, not $want"
done < "$tmp/long"
# Each reference build with a binary name of its own is stored once.
awk -F '\t' '$4 == "reference" && $1 != $2 { print $1 "\t" $2 }' "$bindir/programs.txt" > "$tmp/refs"
while IFS="$(printf '\t')" read -r program binary; do
  grep -q " $name/$binary link to $name/$program\$\| $name/$program link to $name/$binary\$" "$tmp/long" ||
    fail "$program and $binary are not one file linked under two names"
done < "$tmp/refs"

mkdir "$tmp/unpacked"
tar -C "$tmp/unpacked" -xzf "$pkg" || fail "cannot unpack"
dir=$tmp/unpacked/$name
awk -F '\t' '{ print $2 }' "$bindir/programs.txt" | while read -r f; do
  [ -x "$dir/$f" ] || fail "$f not executable in the package"
  cmp -s "$bindir/$f" "$dir/$f" || fail "$f differs from the build's"
done || exit 1
head -n 1 "$dir/README.txt" | grep -q "^$name: " || fail "README.txt does not name the package"
while IFS="$(printf '\t')" read -r program binary; do
  [ "$dir/$program" -ef "$dir/$binary" ] || fail "unpacked, $program and $binary are two files"
done < "$tmp/refs"
# The README names every program and build this package holds and no
# program it does not hold; its table has one line per program (or pair).
grep -q '@' "$dir/README.txt" && fail "README.txt keeps a template mark: $(grep '@' "$dir/README.txt")"
awk -F '\t' '{ print $1 }' "$bindir/programs.txt" | sort -u > "$tmp/held"
src=$(cd "$(dirname "$0")/.." && pwd)
suite=$(sed -n 's/^PROGRAM( *\([a-z0-9_]*\) *,.*/\1/p' "$src/benchlog/programs.def")
[ -n "$suite" ] || fail "no programs in benchlog/programs.def"
for p in $suite; do
  if grep -qx "$p" "$tmp/held"; then
    sed -n '/^The programs$/,/^The builds/p' "$dir/README.txt" | grep -qw "$p" ||
      fail "README.txt's program table lacks $p"
  else
    grep -qw "$p" "$dir/README.txt" && fail "README.txt names $p, which the package does not hold: $(grep -w "$p" "$dir/README.txt")"
  fi
done
# Each program's line comes from the table of programs: its log and what
# it measures; the programs left out under emulation say so.
for p in $(cat "$tmp/held"); do
  line=$(grep "^PROGRAM($p," "$src/benchlog/programs.def")
  [ -n "$line" ] || fail "$p is not in benchlog/programs.def"
  sed -n '/^The programs$/,/^The builds/p' "$dir/README.txt" | grep -q "^  $p ([A-Z][a-z0-9]*\.txt): " ||
    fail "README.txt's line of $p: $(grep "^  $p " "$dir/README.txt")"
  # programs.txt gives the runner the reason (its seventh field).
  why=$(awk -F '\t' -v p="$p" '$1 == p { print $7; exit }' "$dir/programs.txt")
  case $line in
    *NOT_EMULATED*)
      grep -q "the runner skips $p unless" "$dir/README.txt" || fail "README.txt does not say that the runner skips $p under emulation"
      case $line in *"NOT_EMULATED(\"$why\")"*) [ -n "$why" ] ;; *) false ;; esac ||
        fail "programs.txt does not give the table's reason to leave $p out under emulation: $why" ;;
    *)
      grep -q "the runner skips $p " "$dir/README.txt" && fail "README.txt says that the runner skips $p under emulation"
      [ -z "$why" ] || fail "programs.txt leaves $p out under emulation: $why" ;;
  esac
done
awk -F '\t' '{ print $2 }' "$bindir/programs.txt" | while read -r b; do
  sed -n '/^The builds/,/^$/p' "$dir/README.txt" | grep -q "^  $b " || fail "README.txt's build list lacks $b"
done || exit 1
[ "$(sed -n 1p "$dir/target.txt")" = "$target" ] || fail "target.txt does not say $target"
cmp -s "$dir/targets.tsv" "$src/targets.tsv" || fail "targets.tsv is not the suite's table of targets"
kind=$(awk -F '\t' -v t="$target" '!/^#/ && $1 == t { print $7 }' "$src/targets.tsv")
[ "$(sed -n 1p "$dir/README.txt")" = "$name: the benchmark suite for $kind." ] ||
  fail "README.txt's first line: $(sed -n 1p "$dir/README.txt")"
version=$(cat "$dir/version.txt")
case $name in *-"$version-$target") ;; *) fail "package $name is not named for version $version" ;; esac

[ -n "$run" ] || { echo "package $name: ok"; exit 0; }

# The runner from the unpacked folder: no BINDIR, results in ./results.
label=$(awk -F '\t' -v p="$run" '$1 == p && $4 == "reference" { print $3 }' "$bindir/programs.txt")
[ -n "$label" ] || fail "no reference build of $run"
(cd "$dir" && ./run_suite.sh --only "$run" < /dev/null > "$tmp/out" 2>&1) || { cat "$tmp/out"; fail "runner: non-zero exit"; }
# The runner ends with the verdict of each record it wrote, its logs, its
# count and the next step.
grep -qx '1 program run, 0 failed' "$tmp/out" || { cat "$tmp/out"; fail "runner's summary"; }
grep -qx "  $run ($label): pass" "$tmp/out" || { cat "$tmp/out"; fail "runner's verdict of $run"; }
[ "$(wc -l < "$dir/results/runs.jsonl")" -eq 1 ] || fail "runs.jsonl: not one line"
grep -q "^{\"log\":\"[A-Z][a-z]*.txt\",\"program\":\"$run\",.*\"status\":0,.*\"suite\":\"$version\"" "$dir/results/runs.jsonl" ||
  fail "runs.jsonl: $(cat "$dir/results/runs.jsonl")"
log=$(sed 's/^{"log":"\([^"]*\)".*/\1/' "$dir/results/runs.jsonl")
grep -q "^Additional information - $label, .* | .*suite=$version" "$dir/results/$log" ||
  fail "no answer line with the package's version in $log"
echo "package $name, $run run from the unpacked folder: ok"
