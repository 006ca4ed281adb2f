# Thin wrapper over CMake presets.
#   make run     build for this machine and run the reference build of every program
#   make test    unit and end-to-end tests for native, armv7a, armv6 and aarch64
#   make asan    unit tests under AddressSanitizer + UndefinedBehaviorSanitizer
#   make tsan    unit tests under ThreadSanitizer
#   make build   just build the native target's programs (not the tests)
#   make report  one HTML page with charts of the logs in the results folder
#   make archer  cindral and tessivar under clang's OpenMP race detector

JOBS ?= $(shell nproc)
RESULTS ?= results
# The report needs a Python that has matplotlib: Debian's, where it exists.
PYTHON ?= $(if $(wildcard /usr/bin/python3),/usr/bin/python3,python3)

.PHONY: build run report test test-native test-armv7a test-armv6 test-aarch64 asan tsan archer clean

build:
	cmake --preset native
	cmake --build build/native --target programs -j $(JOBS)

run: build
	tools/run_suite.sh build/native/bin $(RESULTS)

report: build
	$(PYTHON) tools/report.py $(RESULTS) -o $(RESULTS)/report.html

# Every target is tested even when an earlier one failed; one summary at
# the end says what failed where.  A cross target whose compiler or
# qemu is not installed is skipped, and said so.
test:
	tools/test_targets.sh -j $(JOBS) native armv7a armv6 aarch64

test-native test-armv7a test-armv6 test-aarch64:
	tools/test_targets.sh -j $(JOBS) $(@:test-%=%)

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

# make dist: a board package, dist/<suite>-<version>-<target>.tar.gz, for
# every target of DIST_TARGETS that has a preset and, for a cross target,
# its compiler (cxx_<target>); any other is skipped with a line.  Each
# package is checked against its target's program list once written.
DIST_TARGETS ?= native armv7a armv6 aarch64
cxx_armv7a := arm-linux-gnueabihf-g++
cxx_armv6 := arm-linux-gnueabi-g++
cxx_aarch64 := aarch64-linux-gnu-g++
SUITE := $(shell sed -n 's/^project.\([A-Za-z0-9_.-]*\).*/\1/p' CMakeLists.txt)

.PHONY: dist
dist: $(DIST_TARGETS:%=dist-%)

dist-%:
	@if ! cmake --list-presets 2>/dev/null | grep -q '"$*"'; then \
	  echo "SKIPPED package $*: no preset $*"; \
	elif [ -n "$(cxx_$*)" ] && ! command -v $(cxx_$*) >/dev/null; then \
	  echo "SKIPPED package $*: $(cxx_$*) not installed"; \
	else \
	  cmake --preset $* >/dev/null && \
	  cmake --build build/$* -j $(JOBS) && \
	  pkg=$$(tools/make_dist.sh $* build/$*/bin dist $(SUITE)) && \
	  sh tests/dist_test.sh build/$*/bin $* --package "$$pkg" && \
	  echo "wrote $$pkg"; \
	fi

# make fleet INVENTORY=FILE [FLEET_ARGS="--limit NAME -e fleet_serial=1 ..."]:
# the suite on every host of an Ansible inventory, results brought back to
# fleet-results/ (see docs/fleet.md and fleet/run.yml).
INVENTORY ?= fleet/inventory.yml
FLEET_ARGS ?=
.PHONY: fleet
fleet:
	@[ -f "$(INVENTORY)" ] || { echo "No inventory $(INVENTORY): make fleet INVENTORY=FILE (fleet/inventory.example.yml shows one)"; exit 2; }
	ANSIBLE_CONFIG=$(CURDIR)/fleet/ansible.cfg PYTHONDONTWRITEBYTECODE=1 ansible-playbook -i "$(INVENTORY)" $(CURDIR)/fleet/run.yml $(FLEET_ARGS)
