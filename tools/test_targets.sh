#!/bin/sh
# Builds and tests each target given (native armv7a armv6 aarch64 ...), one after
# another, and goes on to the next after a failure in one.  Ends with one
# summary, a line per target: passed, skipped (its cross compiler or
# emulator is not installed), the build failed, or the names of the tests
# that failed, and the seconds its build and its tests took.  Exit status 1
# when anything failed.
#   tools/test_targets.sh [-j JOBS] TARGET...
jobs=$(nproc)
if [ "$1" = "-j" ]; then
  jobs=$2
  shift 2
fi
cd "$(dirname "$0")/.." || exit 1

# What a cross target needs on this machine beyond cmake: the compiler
# and the emulator its toolchain file (cmake/<target>.cmake) names.
tools_for() {
  [ -f "cmake/$1.cmake" ] || return 0
  sed -n -e 's/^set(CMAKE_CXX_COMPILER \([^ )]*\)).*/\1/p' \
         -e 's/^set(CMAKE_CROSSCOMPILING_EMULATOR \([^ )]*\).*/\1/p' "cmake/$1.cmake"
}

summary=""
failed=0
for target in "$@"; do
  missing=""
  for tool in $(tools_for "$target"); do
    command -v "$tool" >/dev/null || missing="$missing $tool"
  done
  if [ -n "$missing" ]; then
    echo "SKIPPED target $target:$missing not installed"
    summary="$summary
  $target: SKIPPED,$missing not installed"
    continue
  fi
  dir=build/$target
  start=$(date +%s)
  if ! cmake --preset "$target" || ! cmake --build --preset "$target" -j "$jobs"; then
    summary="$summary
  $target: FAILED to build"
    failed=1
    continue
  fi
  built=$(date +%s)
  # The whole runs timed by the clock that the build registers (shared and
  # full-disk runs of the programs BY_CLOCK in the table of programs):
  # configuring counted them.
  clock_timed=$(cat "$dir/clock_timed_tests.txt" 2> /dev/null) || clock_timed=0
  # ctest starts the costliest tests first (their COST, then the times it
  # measured last time); each test's TIMEOUT ends a hung one, by name.
  # Every test holds one of $jobs processor slots (cmake/bench.cmake,
  # BENCH_CPU_SLOT) but the whole runs of programs timed by the clock,
  # which run beside them: up to $clock_timed more at a time.  The test
  # presets give ctest the file of slots named by BENCH_CTEST_SLOTS (none
  # when it is empty, as for a plain ctest --preset).
  resources=$PWD/$dir/ctest-resources.json
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"cpus": [{"id": "0", "slots": %d}]}]}\n' \
    "$jobs" > "$resources"
  if BENCH_CTEST_SLOTS=$resources ctest --preset "$target" -j "$((jobs + clock_timed))"; then
    summary="$summary
  $target: all tests passed (build $((built - start)) s, tests $(($(date +%s) - built)) s)"
  else
    failed=1
    list="$dir/Testing/Temporary/LastTestsFailed.log"
    summary="$summary
  $target: FAILED tests (build $((built - start)) s, tests $(($(date +%s) - built)) s):"
    if [ -f "$list" ]; then
      # Lines "number:name".
      summary="$summary
$(sed 's/^[0-9]*:/    /' "$list")"
    else
      summary="$summary (see the ctest output above)"
    fi
  fi
done

echo
echo "Test summary:$summary"
exit $failed
