# Thin wrapper over CMake presets.
#   make run     build for this machine and run the reference build of every program
#   make test    unit and end-to-end tests for native, armv7a and armv6
#   make asan    unit tests under AddressSanitizer + UndefinedBehaviorSanitizer
#   make tsan    unit tests under ThreadSanitizer
#   make archer  cindral and tessivar under clang's OpenMP race detector
#   make build   just build the native target

JOBS ?= $(shell nproc)
RESULTS ?= results

.PHONY: build run test test-native test-armv7a test-armv6 asan tsan archer clean

build:
	cmake --preset native
	cmake --build build/native -j $(JOBS)

run: build
	tools/run_suite.sh build/native/bin $(RESULTS)

test: test-native test-armv7a test-armv6

test-native:
	cmake --preset native
	cmake --build build/native -j $(JOBS)
	ctest --test-dir build/native -j $(JOBS) --output-on-failure

# A cross target is tested only where its compiler and qemu-arm are
# installed; otherwise it is skipped, and said so.
define cross_test
	@if command -v $(2) >/dev/null && command -v qemu-arm >/dev/null; then \
	  cmake --preset $(1) && \
	  cmake --build build/$(1) -j $(JOBS) && \
	  ctest --test-dir build/$(1) -j $(JOBS) --output-on-failure; \
	else \
	  echo "SKIPPED target $(1): $(2) or qemu-arm not installed"; \
	fi
endef

test-armv7a:
	$(call cross_test,armv7a,arm-linux-gnueabihf-g++)

test-armv6:
	$(call cross_test,armv6,arm-linux-gnueabi-g++)

asan:
	cmake --preset asan
	cmake --build build/asan -j $(JOBS)
	ctest --test-dir build/asan -j $(JOBS) -L unit --output-on-failure

tsan:
	cmake --preset tsan
	cmake --build build/tsan -j $(JOBS)
	ctest --test-dir build/tsan -j $(JOBS) -L unit --output-on-failure

archer:
	cmake --preset archer
	cmake --build build/archer -j $(JOBS)
	ctest --test-dir build/archer -j $(JOBS) -L unit --output-on-failure

clean:
	rm -rf build
