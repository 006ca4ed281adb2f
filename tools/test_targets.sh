#!/bin/sh
# Builds and tests each target given (native armv7a armv6 aarch64 ...), one after
# another, and goes on to the next after a failure in one.  Ends with one
# summary, a line per target: passed, skipped (its cross compiler or
# emulator is not installed), the build failed, or the names of the tests
# that failed.  Exit status 1 when anything failed.
#   tools/test_targets.sh [-j JOBS] TARGET...
jobs=$(nproc)
if [ "$1" = "-j" ]; then
  jobs=$2
  shift 2
fi
cd "$(dirname "$0")/.." || exit 1

# What a cross target needs on this machine beyond cmake.
tools_for() {
  case $1 in
    armv7a) echo "arm-linux-gnueabihf-g++ qemu-arm" ;;
    armv6) echo "arm-linux-gnueabi-g++ qemu-arm" ;;
    aarch64) echo "aarch64-linux-gnu-g++ qemu-aarch64" ;;
    *) echo "" ;;
  esac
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
  if ! cmake --preset "$target" || ! cmake --build "$dir" -j "$jobs"; then
    summary="$summary
  $target: FAILED to build"
    failed=1
    continue
  fi
  if ctest --test-dir "$dir" -j "$jobs" --output-on-failure; then
    summary="$summary
  $target: all tests passed"
  else
    failed=1
    list="$dir/Testing/Temporary/LastTestsFailed.log"
    summary="$summary
  $target: FAILED tests:"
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
