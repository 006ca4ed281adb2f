#!/bin/sh
# The suite's version (cmake/version.cmake) in each kind of tree: a git
# checkout names `git describe` and the commit's time; a source archive made
# by `git archive` names the same from its VERSION file, also when it is
# unpacked inside another checkout; a filled-in VERSION with a tag names
# the tag's description; a tree with neither names "unknown", and its
# configure says so plainly and writes "unknown" into bin/version.txt;
# board packages are dated by the commit, never 1970.
#   version_test.sh SRCDIR
set -u
src=$1
# shellcheck source=counted_cases.sh
. "$(dirname "$0")/counted_cases.sh"
version_of() { cmake -DDIR="$1" -P "$src/cmake/version.cmake"; }

# Trees that hold the VERSION file as written, and the version and time
# each must give.
tree() { # NAME VERSION-TEXT: $tmp/NAME with that VERSION and the cmake folder
  mkdir -p "$tmp/$1"
  cp -r "$src/cmake" "$tmp/$1/"
  printf '%s\n' "$2" > "$tmp/$1/VERSION"
}
tree tagged "describe=v1.2-3-gabc1234
commit=abc1234
time=1767225600"
tree untagged "describe=
commit=abc1234
time=1767225600"
tree unfilled "$(cat "$src/VERSION")"
while read -r name want; do
  got=$(version_of "$tmp/$name")
  [ "$got" = "$(printf '%s' "$want" | tr '_' ' ')" ] || fail "$name: '$got', expected '$want'"
done << CASES
tagged v1.2-3-gabc1234_1767225600
untagged abc1234_1767225600
unfilled unknown_
CASES

if command -v git > /dev/null && [ "$(git -C "$src" rev-parse --show-toplevel 2> /dev/null)" = "$(cd "$src" && pwd -P)" ]; then
  head=$(git -C "$src" describe --tags --always)
  time=$(git -C "$src" log -1 --format=%ct)
  # The checkout itself (dirty or not, the commit's time).
  got=$(version_of "$src")
  case $got in
    "$head $time" | "$head-dirty $time") ;;
    *) fail "git checkout: '$got', expected '${head}[-dirty] $time'" ;;
  esac
  # Its source archive, alone and inside another checkout.
  mkdir "$tmp/archive"
  git -C "$src" archive HEAD | tar -C "$tmp/archive" -xf - || fail "git archive failed"
  got=$(version_of "$tmp/archive")
  [ "$got" = "$head $time" ] || fail "git archive: '$got', expected '$head $time'"
  mkdir -p "$tmp/outer/inner"
  (cd "$tmp/outer" && git init -q && git -c user.name=t -c user.email=t@example.org commit -q --allow-empty -m outer) ||
    fail "cannot make the outer checkout"
  git -C "$src" archive HEAD | tar -C "$tmp/outer/inner" -xf -
  got=$(version_of "$tmp/outer/inner")
  [ "$got" = "$head $time" ] || fail "archive inside another checkout: '$got', expected '$head $time'"
else
  echo "SKIPPED the git cases: $src is no git checkout of its own, or git is not installed"
fi

# Configured: the warning, and bin/version.txt.
mkdir -p "$tmp/project"
cp -r "$tmp/unfilled/cmake" "$tmp/unfilled/VERSION" "$tmp/project/"
cat > "$tmp/project/CMakeLists.txt" << 'EOF2'
cmake_minimum_required(VERSION 3.20)
project(versioned NONE)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
file(MAKE_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
include(cmake/version.cmake)
EOF2
cmake -S "$tmp/project" -B "$tmp/project/build" > "$tmp/configure" 2>&1 || fail "configure failed: $(cat "$tmp/configure")"
tr '\n' ' ' < "$tmp/configure" | grep -q 'This tree has no version: it is not a git checkout' ||
  fail "configure without a version does not say so: $(cat "$tmp/configure")"
[ "$(cat "$tmp/project/build/bin/version.txt")" = unknown ] || fail "version.txt: $(cat "$tmp/project/build/bin/version.txt")"

# A board package of a tree without git is dated by its VERSION's commit
# time; one of a tree with neither by the time it was made (and says so),
# never 1970.
for kind in tagged unfilled; do
  t=$tmp/pkg-$kind
  mkdir -p "$t/tools" "$t/bin"
  cp -r "$tmp/$kind/cmake" "$tmp/$kind/VERSION" "$src/targets.tsv" "$t/"
  mkdir -p "$t/benchlog" "$t/ostrelle" && cp "$src/benchlog/programs.def" "$t/benchlog/" && cp "$src/ostrelle/ostrelle_layout.h" "$t/ostrelle/"
  cp "$src/tools/make_dist.sh" "$src/tools/stage_programs.sh" "$src/tools/package_readme.txt" "$src/tools/run_suite.sh" "$t/tools/"
  printf 'ostrelle\tostrelle-intel\tLabel A\treference\t\n' > "$t/bin/programs.txt"
  printf 'x\n' > "$t/bin/ostrelle"; printf 'x\n' > "$t/bin/ostrelle-intel"
  printf 'x\n' > "$t/bin/benchlog"
  echo v1.2-3-gabc1234 > "$t/bin/version.txt"
  (unset SOURCE_DATE_EPOCH; sh "$t/tools/make_dist.sh" x86_64 "$t/bin" "$t/dist") > "$t/out" 2> "$t/err" ||
    { fail "make_dist.sh in a $kind tree: $(cat "$t/err")"; continue; }
  stamp=$(TZ=UTC tar --full-time -tvzf "$(tail -n 1 "$t/out")" | awk 'NR == 1 { print $4 " " $5 }')
  case $kind in
    tagged)
      [ "$stamp" = "2026-01-01 00:00:00" ] || fail "package of a tree with VERSION dated $stamp, not its commit's 2026-01-01 00:00:00"
      [ ! -s "$t/err" ] || fail "package of a tree with VERSION: said $(cat "$t/err")" ;;
    unfilled)
      case $stamp in 1970-*) fail "package of a tree with no version dated $stamp" ;; esac
      grep -q '^This tree names no commit' "$t/err" || fail "package of a tree with no version: not said: $(cat "$t/err")" ;;
  esac
done

finish version
