#!/bin/sh
# Runs the reference build of every program in BINDIR, one after another,
# in the results folder, answering each closing prompt with a line that
# names the build.  Usage: run_suite.sh BINDIR [RESULTS]
set -u
bindir=$(cd "$1" && pwd) || exit 1
results=${2:-results}
list="$bindir/programs.txt"
if [ ! -f "$list" ]; then
  echo "No program list in $bindir: build first (make build)" >&2
  exit 1
fi
mkdir -p "$results" || exit 1
cd "$results" || exit 1

compiler=$(cat "$bindir/compiler.txt" 2>/dev/null)
# One line per reference build: program, label, the build's own flags.
refs=$(awk -F '\t' '$4 == "reference"' "$list")
n=$(printf '%s' "$refs" | grep -c .)
if [ "$n" -eq 0 ]; then
  echo "No programs have been built yet: nothing to run."
  exit 0
fi

k=0
tab=$(printf '\t')
printf '%s\n' "$refs" | while IFS="$tab" read -r program binary label ref flags; do
  k=$((k + 1))
  echo
  echo "[$k/$n] $program ($label)"
  answer="$label, $compiler${flags:+ $flags}"
  printf '%s\n' "$answer" | "$bindir/$program" || echo "[$k/$n] $program ended with status $?"
done

echo
echo "Results logs in $(pwd):"
for f in ./*.txt; do
  [ -f "$f" ] || continue
  echo "  ${f#./} ($(wc -c < "$f") bytes)"
done
