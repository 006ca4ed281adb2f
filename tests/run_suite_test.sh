#!/bin/sh
# The suite runner against a fake build: two reference builds and one other
# build of fake programs that log the line they were answered with.
set -u
runner=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; cat "$tmp/out" 2>/dev/null; exit 1; }

mkdir "$tmp/bin"
: > "$tmp/bin/programs.txt"
"$runner" "$tmp/bin" "$tmp/results" > "$tmp/out" 2>&1 || fail "empty list: non-zero exit"
grep -q "No programs have been built yet" "$tmp/out" || fail "empty list not reported"

for p in alpha beta gamma; do
  cat > "$tmp/bin/$p" <<FAKE
#!/bin/sh
echo "$p running"
read line
echo "$p: \$line" >> $p.txt
FAKE
  chmod +x "$tmp/bin/$p"
done
tab=$(printf '\t')
printf 'alpha%salpha-x%sLabel A%sreference%s-fextra\n' "$tab" "$tab" "$tab" "$tab" > "$tmp/bin/programs.txt"
printf 'gamma%sgamma-y%sLabel G%s%s\n' "$tab" "$tab" "$tab" "$tab" >> "$tmp/bin/programs.txt"
printf 'beta%sbeta%sLabel B%sreference%s\n' "$tab" "$tab" "$tab" "$tab" >> "$tmp/bin/programs.txt"
echo "GNU 12 -O3" > "$tmp/bin/compiler.txt"

"$runner" "$tmp/bin" "$tmp/results" > "$tmp/out" 2>&1 || fail "non-zero exit"
grep -q '^\[1/2\] alpha (Label A)$' "$tmp/out" || fail "first program not announced"
grep -q '^\[2/2\] beta (Label B)$' "$tmp/out" || fail "second program not announced"
grep -q 'alpha running' "$tmp/out" || fail "program output not shown"
grep -q gamma "$tmp/out" && fail "a build that is not the reference was run"
[ "$(cat "$tmp/results/alpha.txt")" = "alpha: Label A, GNU 12 -O3 -fextra" ] || fail "answer line: $(cat "$tmp/results/alpha.txt")"
[ "$(cat "$tmp/results/beta.txt")" = "beta: Label B, GNU 12 -O3" ] || fail "answer line: $(cat "$tmp/results/beta.txt")"
grep -q 'alpha.txt' "$tmp/out" && grep -q 'beta.txt' "$tmp/out" || fail "logs not listed"
echo "suite runner: ok"
