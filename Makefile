# Thin wrapper over CMake presets.
#   make run     build for this machine and run the reference build of every program
#                (REPEAT=N: N rounds of them)
#   make test    unit and end-to-end tests for native, armv7a, armv6 and aarch64
#   make asan    unit tests under AddressSanitizer + UndefinedBehaviorSanitizer
#   make tsan    unit tests under ThreadSanitizer
#   make build   just build the native target's programs (not the tests)
#   make report  one HTML page with charts of the logs in the results folder
#   make dist    a package per target for other machines, in dist/
#                (make dist DEB=1: also the Debian packages of make deb)
#   make deb     a Debian package per target, in dist/: amd64, arm64, armhf, armel
#   make archer  cindral and tessivar under clang's OpenMP race detector

JOBS ?= $(shell nproc)
# The results folder reaches the recipes through the environment, so that
# any name (blanks, quotes, $) is one argument and never shell text.
RESULTS ?= results
export RESULTS
# The report needs a Python that has matplotlib: Debian's, where it exists.
PYTHON ?= $(if $(wildcard /usr/bin/python3),/usr/bin/python3,python3)
# What make run and make report build first, and the programs they use
# (the tests point them at fake programs with RUN_BUILD= RUN_BINDIR=...).
RUN_BUILD ?= quiet-build
RUN_BINDIR ?= build/native/bin
export RUN_BINDIR

.PHONY: build quiet-build run report test test-native test-armv7a test-armv6 test-aarch64 asan tsan archer clean

build:
	cmake --preset native
	cmake --build build/native --target programs -j $(JOBS)

# The build as make run and make report do it: one line, and the build's
# output only when it failed (it stays in build/native-build.log).
quiet-build:
	@echo "Building the programs for this machine (build/native; output in build/native-build.log)"
	@mkdir -p build; \
	if ! { cmake --preset native && cmake --build build/native --target programs -j $(JOBS); } \
	    > build/native-build.log 2>&1; then \
	  cat build/native-build.log; echo "The build failed: its output is above." >&2; exit 1; \
	fi; \
	if [ "$$(cat build/native/bin/version.txt 2>/dev/null)" = unknown ]; then \
	  echo "This tree has no version (no git checkout with git installed, no VERSION filled in by git archive): records will say suite=unknown"; \
	fi

# make run REPEAT=N: the suite N times in rounds (tools/run_suite.sh --repeat).
REPEAT ?=
export REPEAT
run: $(RUN_BUILD)
	@tools/run_suite.sh "$$RUN_BINDIR" "$$RESULTS" $${REPEAT:+--repeat "$$REPEAT"}

report: $(RUN_BUILD)
	@$(PYTHON) tools/report.py "$$RESULTS" -o "$$RESULTS/report.html" --benchlog "$$RUN_BINDIR/benchlog"

# Every target is tested even when an earlier one failed; one summary at
# the end says what failed where.  A cross target whose compiler or
# qemu is not installed is skipped, and said so.
test:
	tools/test_targets.sh -j $(JOBS) native armv7a armv6 aarch64

test-native test-armv7a test-armv6 test-aarch64:
	tools/test_targets.sh -j $(JOBS) $(@:test-%=%)

# The sanitizer presets build only what their unit tests run (the
# unit_tests target), not every program and end-to-end test.
asan tsan archer:
	cmake --preset $@
	cmake --build --preset $@ -j $(JOBS)
	ctest --preset $@ -j $(JOBS)

clean:
	rm -rf build

# make dist: a board package, dist/<suite>-<version>-<target>.tar.gz, for
# every target of DIST_TARGETS that has a preset and, for a cross target,
# its compiler (as cmake/<target>.cmake names it); any other is skipped
# with a line.  x86_64 is the package for any x86-64 PC: the preset
# "portable" (no -march=native).  Only the programs are built (no test
# executables); each package is checked against its target's program list
# once written.
DIST_TARGETS ?= native x86_64 armv7a armv6 aarch64
cxx_of = $(shell sed -n 's/^set.CMAKE_CXX_COMPILER \([-+_.a-z0-9]*\).*/\1/p' cmake/$(1).cmake 2>/dev/null)
preset_x86_64 := portable
SUITE := $(shell sed -n 's/^project.\([A-Za-z0-9_.-]*\).*/\1/p' CMakeLists.txt)
# $(call package_build,WHAT): the shell text of a package rule that
# builds the programs of the preset $$preset, its output kept in
# build/<preset>-dist.log and shown only when the build failed (WHAT names
# the package in the message that follows it).
package_build = log=build/$$preset-dist.log; mkdir -p build; \
  if ! { cmake --preset $$preset && cmake --build build/$$preset --target programs -j $(JOBS); } \
      > $$log 2>&1; then \
    cat $$log; echo "The build of $(1) failed: its output is above." >&2; exit 1; \
  fi

.PHONY: dist deb
dist: $(DIST_TARGETS:%=dist-%) $(if $(DEB),deb)

dist-%:
	@preset=$(or $(preset_$*),$*); \
	if ! cmake --list-presets 2>/dev/null | grep -q "\"$$preset\""; then \
	  echo "SKIPPED package $*: no preset $$preset"; \
	elif [ -n "$(call cxx_of,$*)" ] && ! command -v $(call cxx_of,$*) >/dev/null; then \
	  echo "SKIPPED package $*: $(call cxx_of,$*) not installed"; \
	else \
	  $(call package_build,package $*); \
	  pkg=$$(tools/make_dist.sh $* build/$$preset/bin dist $(SUITE)) && \
	  sh tests/dist_test.sh build/$$preset/bin $* --package "$$pkg" && \
	  echo "wrote $$pkg"; \
	fi

# make deb: dist/benchsuite_<version>_<arch>.deb, made by tools/make_deb.sh
# with dpkg-deb, for every target of DEB_TARGETS whose compiler is
# installed, and checked by lintian where it is installed.  DEB_TARGETS
# are the rows of the table of targets (targets.tsv) that have a Debian
# package, each of its row's Debian architecture (x86_64, the portable
# build, is amd64).  The manual pages come from the programs' --help, run
# through the target's emulator (cmake/<target>.cmake names it) for an ARM
# package.
DEB_TARGETS ?= $(shell sh tools/make_deb.sh --list | cut -f 1)
emulator_of = $(shell sed -n 's/^set.CMAKE_CROSSCOMPILING_EMULATOR //p' cmake/$(1).cmake 2>/dev/null | tr -d '()')
deb: $(DEB_TARGETS:%=deb-%)

deb-%:
	@preset=$(or $(preset_$*),$*); \
	if [ -n "$(call cxx_of,$*)" ] && ! command -v $(call cxx_of,$*) >/dev/null; then \
	  echo "SKIPPED Debian package $*: $(call cxx_of,$*) not installed"; \
	else \
	  $(call package_build,Debian package $*); \
	  launcher="$(call emulator_of,$*)"; \
	  pkg=$$(tools/make_deb.sh $* build/$$preset/bin dist $${launcher:+--launcher "$$launcher"}) || exit 1; \
	  if command -v lintian >/dev/null; then \
	    lintian --fail-on error,warning "$$pkg" 2>/dev/null || { echo "lintian failed on $$pkg" >&2; exit 1; }; \
	  else echo "lintian not installed: $$pkg not checked"; fi; \
	  echo "wrote $$pkg"; \
	fi

# make fleet INVENTORY=FILE [FLEET_RESULTS=DIR] [FLEET_ARGS="--limit NAME -e fleet_serial=1 ..."]:
# the suite on every host of an Ansible inventory, results brought back to
# fleet-results/ (see docs/fleet.md and fleet/run.yml).
# make fleet-gather INVENTORY=FILE RUN=ID: brings home a run that was
# interrupted, lost or left (its id is in its summary).
# INVENTORY, RUN and FLEET_RESULTS reach fleet/fleet.sh through the
# environment, never as shell text; FLEET_ARGS are ansible-playbook's
# arguments, split at blanks.
INVENTORY ?= fleet/inventory.yml

.PHONY: fleet fleet-gather
fleet fleet-gather: export INVENTORY := $(value INVENTORY)
fleet fleet-gather: export RUN := $(value RUN)
fleet fleet-gather: export FLEET_RESULTS := $(value FLEET_RESULTS)
fleet:
	@FLEET_GATHER= sh fleet/fleet.sh $(FLEET_ARGS)
fleet-gather:
	@FLEET_GATHER=1 sh fleet/fleet.sh $(FLEET_ARGS)
