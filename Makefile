# Thin wrapper over CMake presets.
#   make run     build for this machine and run the reference build of every program
#   make test    unit and end-to-end tests for native, armv7a and armv6
#   make asan    unit tests under AddressSanitizer + UndefinedBehaviorSanitizer
#   make tsan    unit tests under ThreadSanitizer
#   make build   just build the native target's programs (not the tests)

JOBS ?= $(shell nproc)
RESULTS ?= results

.PHONY: build run test test-native test-armv7a test-armv6 asan tsan clean

build:
	cmake --preset native
	cmake --build build/native --target programs -j $(JOBS)

run: build
	tools/run_suite.sh build/native/bin $(RESULTS)

# Every target is tested even when an earlier one failed; one summary at
# the end says what failed where.  A cross target whose compiler or
# qemu-arm is not installed is skipped, and said so.
test:
	tools/test_targets.sh -j $(JOBS) native armv7a armv6

test-native test-armv7a test-armv6:
	tools/test_targets.sh -j $(JOBS) $(@:test-%=%)

asan:
	cmake --preset asan
	cmake --build build/asan -j $(JOBS)
	ctest --test-dir build/asan -j $(JOBS) -L unit --output-on-failure

tsan:
	cmake --preset tsan
	cmake --build build/tsan -j $(JOBS)
	ctest --test-dir build/tsan -j $(JOBS) -L unit --output-on-failure

clean:
	rm -rf build
