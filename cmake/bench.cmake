# bench_build: declares one build of one program.
#
#   bench_build(<binary>
#     PROGRAM <program>           e.g. brasmoor
#     LABEL "<build label>"       becomes BUILD_LABEL in the sources
#     TARGETS native armv7a ...   targets this build exists for
#     [REFERENCE native ...]      targets whose reference build of the
#                                 program this is: also installed as bin/<program>
#     MAIN <file>                 the file with main()
#     [SOURCES <files>]           the rest: kernels, driver
#     [DEFINITIONS <defs>] [FLAGS <flags>] [LIBS <libs>]
#     [CPUTIME]                   the processor-time stopwatch
#     [TESTING_ONLY])             only the library, for unit tests of an
#                                 arithmetic no build of this target has
#
# Outside its targets the call does nothing.  Otherwise it defines the static
# library <binary>_lib (SOURCES, with the build's definitions and flags as
# PUBLIC usage requirements, so a unit test linking it is compiled the same
# way) and the executable <binary>, and sets <binary>_BUILT in the caller.
function(bench_build binary)
  cmake_parse_arguments(B "CPUTIME;TESTING_ONLY" "PROGRAM;LABEL;MAIN"
                        "TARGETS;REFERENCE;SOURCES;DEFINITIONS;FLAGS;LIBS" ${ARGN})
  if(NOT B_TESTING_ONLY)
    # Every build of every target, for benchlog (cmake/build_list.cmake).
    list(JOIN B_TARGETS " " targets)
    set_property(GLOBAL APPEND PROPERTY BENCH_DECLARED
                 "${B_PROGRAM}\t${binary}\t${B_LABEL}\t${targets}")
    # And the targets it is the reference build of, for the docs' build
    # tables (declared_builds.txt, bench_write_program_list).
    set(references ${B_REFERENCE})
    if(binary STREQUAL B_PROGRAM)
      set(references ${B_TARGETS})
    endif()
    list(JOIN references " " references)
    set_property(GLOBAL APPEND PROPERTY BENCH_DECLARED_ROLES
                 "${B_PROGRAM}\t${binary}\t${B_LABEL}\t${targets}\t${references}")
  endif()
  if(BENCH_DECLARE_ONLY OR NOT BENCH_TARGET IN_LIST B_TARGETS
     OR (B_TESTING_ONLY AND NOT BUILD_TESTING))
    return()
  endif()
  if(B_CPUTIME)
    set(env benchenv_cputime)
  else()
    set(env benchenv)
  endif()
  add_library(${binary}_lib STATIC ${B_SOURCES})
  target_compile_definitions(${binary}_lib PUBLIC "BUILD_LABEL=\"${B_LABEL}\"" ${B_DEFINITIONS})
  target_compile_options(${binary}_lib PUBLIC ${B_FLAGS})
  target_include_directories(${binary}_lib PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${binary}_lib PUBLIC ${env} Threads::Threads ${B_LIBS})
  target_link_libraries(${binary}_lib PRIVATE bench_warnings)
  if(NOT B_SOURCES)
    set_target_properties(${binary}_lib PROPERTIES LINKER_LANGUAGE CXX)
  endif()
  if(B_TESTING_ONLY)
    set(${binary}_BUILT TRUE PARENT_SCOPE)
    return()
  endif()
  add_executable(${binary} ${B_MAIN})
  list(JOIN B_FLAGS " " flags)
  # The main file answers --help and --version (support/about.h); the processor
  # check runs before main (support/cpu_check.cpp).
  target_compile_definitions(${binary} PRIVATE "BENCH_PROGRAM=\"${B_PROGRAM}\""
                             "BENCH_BUILD_FLAGS=\"${flags}\"")
  target_link_libraries(${binary} PRIVATE ${binary}_lib benchabout bench_cpu_check bench_warnings)
  add_dependencies(programs ${binary})
  set(reference "")
  if(BENCH_TARGET IN_LIST B_REFERENCE AND NOT binary STREQUAL B_PROGRAM)
    add_custom_command(TARGET ${binary} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${binary}>
              ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${B_PROGRAM})
  endif()
  if(BENCH_TARGET IN_LIST B_REFERENCE OR binary STREQUAL B_PROGRAM)
    set(reference "reference")
  endif()
  set_property(GLOBAL APPEND PROPERTY BENCH_BUILDS
               "${B_PROGRAM}\t${binary}\t${B_LABEL}\t${reference}\t${flags}")
  set(${binary}_BUILT TRUE PARENT_SCOPE)
endfunction()

# bench_build_fields(<record> <var>...): the fields of a build record of
# the global property BENCH_BUILDS (program, binary, label, "reference" or
# empty, flags; tab-joined, as bench_build appends it) into the variables
# named, in that order, in the caller's scope.  Every reader of the records
# decodes them here.
function(bench_build_fields record)
  string(REPLACE "\t" ";" fields "${record}")
  list(LENGTH fields n)
  set(i 0)
  foreach(var IN LISTS ARGN)
    set(value "")
    if(i LESS n)
      list(GET fields ${i} value)
    endif()
    set(${var} "${value}" PARENT_SCOPE)
    math(EXPR i "${i} + 1")
  endforeach()
endfunction()

# bench_target_builds(<program> MAIN <file> [SOURCES <files>] [FLAGS <flags>]
#   [LIBS <libs>] [DEFINITIONS <defs>] [<TARGET>_DEFINITIONS <defs>]...
#   [CPUTIME_TARGETS <targets>])
# The four builds of a program that has one build per target, each that
# target's reference build: <program>-intel "Linux/Intel v1.0" (native),
# <program>-armv7a "Linux/ARM V7A v1.0", <program>-aarch64 "Linux/AArch64
# v1.0" and <program>-armv6 "Linux/ARM v1.0".  NATIVE_DEFINITIONS,
# ARMV7A_DEFINITIONS, ... are added to that target's build;
# CPUTIME_TARGETS get the processor-time stopwatch.  Sets <binary>_BUILT in
# the caller, as bench_build does.
function(bench_target_builds program)
  set(per_target NATIVE_DEFINITIONS ARMV7A_DEFINITIONS AARCH64_DEFINITIONS ARMV6_DEFINITIONS)
  cmake_parse_arguments(B "" "MAIN" "SOURCES;FLAGS;LIBS;DEFINITIONS;CPUTIME_TARGETS;${per_target}"
                        ${ARGN})
  foreach(entry "native:intel:Linux/Intel v1.0" "armv7a:armv7a:Linux/ARM V7A v1.0"
                "aarch64:aarch64:Linux/AArch64 v1.0" "armv6:armv6:Linux/ARM v1.0")
    string(REPLACE ":" ";" entry "${entry}")
    list(GET entry 0 target)
    list(GET entry 1 suffix)
    list(GET entry 2 label)
    string(TOUPPER "${target}" upper)
    set(cputime "")
    if(target IN_LIST B_CPUTIME_TARGETS)
      set(cputime CPUTIME)
    endif()
    bench_build(${program}-${suffix} PROGRAM ${program} LABEL "${label}"
      TARGETS ${target} REFERENCE ${target} ${cputime}
      MAIN ${B_MAIN} SOURCES ${B_SOURCES} FLAGS ${B_FLAGS} LIBS ${B_LIBS}
      DEFINITIONS ${B_DEFINITIONS} ${B_${upper}_DEFINITIONS})
    if(${program}-${suffix}_BUILT)
      set(${program}-${suffix}_BUILT TRUE PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

# Test executables go to tests/ of the build folder, so that bin/ holds
# only what a user runs: the programs and the suite runner's lists.
function(bench_test_output name)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endfunction()

# ctest shares out the processors: tools/test_targets.sh gives it one slot
# of the resource "cpus" a processor, and every test takes one
# (BENCH_CPU_SLOT in its properties), except the full-size runs of the
# programs that measure for as long as the clock says (BY_CLOCK below).
# Such a run's timed measurements last as long beside other work as alone;
# what comes before them (filling the buffers, the calibration ramp) does
# not: on two busy cores quennick's whole run took 40 s alone and 39 s
# beside other work, mirevand's 41 and 60 s, cindral-serial's 25 and 41 s.
# It runs beside the tests that hold the slots instead of holding one
# itself for a minute, and takes longer on a busy machine for it.
# Without the resource file (a plain ctest -j N) every test counts as one
# of N, as ctest always does.
set(BENCH_CPU_SLOT RESOURCE_GROUPS cpus:1)

# The programs whose runs are timed by the clock (each measurement repeated
# until it lasts long enough, so that the length of their measurements does
# not follow the processor time they get; that of their fills and
# calibrations does) are BY_CLOCK in the table of programs;
# cmake/program_table.cmake lists them in the global property
# BENCH_TIMED_BY_CLOCK.  Every test that takes no slot for that reason is
# listed in BENCH_UNSLOTTED_TESTS, whose count tools/test_targets.sh reads
# from clock_timed_tests.txt of the build folder (bench_write_program_list).

# bench_test_code(<target>): a test executable's own code, which holds no
# measured code (what it tests is compiled in a library at the build's
# flags), is compiled at -O1: it builds in half the time of -O3.
function(bench_test_code target)
  target_compile_options(${target} PRIVATE -O1)
endfunction()

# bench_unit_test(<name> SOURCES <files> LIBS <libs> [TEST_CODE_ONLY]): a
# GoogleTest executable labelled unit.  Every test's name starts with
# "<name>.", so a failure names the build it failed in.  TEST_CODE_ONLY:
# its sources are test code alone (bench_test_code); without it they are
# compiled as the code they test, which a kernel's tests need, since they
# include the kernels' inline parts.
function(bench_unit_test name)
  cmake_parse_arguments(T "TEST_CODE_ONLY" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT BUILD_TESTING OR BENCH_DECLARE_ONLY)
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} benchtest GTest::gtest_main bench_warnings)
  if(T_TEST_CODE_ONLY)
    bench_test_code(${name})
  endif()
  bench_test_output(${name})
  if(BENCH_TEST_LAUNCHER)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${BENCH_TEST_LAUNCHER}")
  endif()
  gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_MODE PRE_TEST
                       DISCOVERY_TIMEOUT 120
                       PROPERTIES LABELS unit TIMEOUT ${T_TIMEOUT} ${BENCH_CPU_SLOT})
  add_dependencies(unit_tests ${name})
endfunction()

# Every unit test executable (and what the unit-labelled tests run): the
# sanitizer presets build this target alone, not the programs and the
# end-to-end tests they never run.
if(NOT TARGET unit_tests)
  add_custom_target(unit_tests)
endif()

# bench_programs_built(<var> <program>...): whether this target declared a
# build of any of the programs (bench_build), in <var>.
function(bench_programs_built var)
  get_property(builds GLOBAL PROPERTY BENCH_BUILDS)
  set(found FALSE)
  foreach(b IN LISTS builds)
    bench_build_fields("${b}" program)
    if(program IN_LIST ARGN)
      set(found TRUE)
    endif()
  endforeach()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# bench_e2e_test(<name> SOURCES <files> [PROGRAMS <programs>] [INCLUDES <dirs>]
#                [SHARED_RUNS] [CASE_PER_BUILD <case>] [TIMEOUT s] [COST c]): a
# GoogleTest executable labelled e2e that runs the built binaries (never
# under a sanitizer build).  With PROGRAMS it exists only where the target
# has a build of one of them.  INCLUDES: the program folders whose test
# headers it reads.  SHARED_RUNS: it reads the shared full-size run of each
# build of PROGRAMS (tests/shared_runs.h): a test shared_run.<binary> per
# build makes it, and ctest runs those first, as setup tests of the fixture
# shared_runs_<name> that every test of <name> requires (and of
# shared_run_<binary>, see below).  Their high cost makes ctest start them
# first, so that the long runs do not end up at the tail of a parallel test
# run.  A shared run of a program timed by the clock (BENCH_TIMED_BY_CLOCK)
# takes no processor slot (BENCH_CPU_SLOT).
# CASE_PER_BUILD: a value-parameterised case (suite/Test, instantiated over
# the target's builds and named by binary, benchtest::ByBinary) that runs
# its build whole and reads its build's shared run where the build has one
# (an earlier e2e test declared it).  It is registered once a build.  For a
# program timed by the clock it holds no slot and starts beside the shared
# run (waiting for it in the test, benchtest::shared_run, costs nothing);
# otherwise it holds a slot, so ctest starts it only once that run is made.
# The executable's other cases are found as usual.
# The test executable's own code is test code (bench_test_code).
function(bench_e2e_test name)
  cmake_parse_arguments(T "SHARED_RUNS" "TIMEOUT;COST;CASE_PER_BUILD"
                        "SOURCES;LIBS;PROGRAMS;INCLUDES" ${ARGN})
  if(BENCH_SANITIZE OR NOT BUILD_TESTING OR BENCH_DECLARE_ONLY)
    return()
  endif()
  if(T_PROGRAMS)
    bench_programs_built(built ${T_PROGRAMS})
    if(NOT built)
      return()
    endif()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 900)
  endif()
  if(NOT T_COST)
    set(T_COST 1000)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} benchtest GTest::gtest_main bench_warnings)
  target_include_directories(${name} PRIVATE ${T_INCLUDES})
  bench_test_code(${name})
  bench_test_output(${name})
  get_property(clock_timed GLOBAL PROPERTY BENCH_TIMED_BY_CLOCK)
  get_property(builds GLOBAL PROPERTY BENCH_BUILDS)
  set(fixture "")
  if(T_SHARED_RUNS)
    set(fixture FIXTURES_REQUIRED shared_runs_${name})
    foreach(b IN LISTS builds)
      bench_build_fields("${b}" program binary)
      if(program IN_LIST T_PROGRAMS)
        set(slot ${BENCH_CPU_SLOT})
        if(program IN_LIST clock_timed)
          set(slot "")
          set_property(GLOBAL APPEND PROPERTY BENCH_UNSLOTTED_TESTS shared_run.${binary})
        endif()
        add_test(NAME shared_run.${binary} COMMAND shared_run ${binary})
        set_tests_properties(shared_run.${binary} PROPERTIES LABELS e2e TIMEOUT 900 COST 2000
                             FIXTURES_SETUP "shared_runs_${name};shared_run_${binary}" ${slot})
        set_property(GLOBAL APPEND PROPERTY BENCH_SHARED_RUN_BINARIES ${binary})
      endif()
    endforeach()
  endif()
  set(others "")
  if(T_CASE_PER_BUILD)
    get_property(shared GLOBAL PROPERTY BENCH_SHARED_RUN_BINARIES)
    foreach(b IN LISTS builds)
      bench_build_fields("${b}" program binary)
      string(REPLACE "-" "_" param "${binary}")
      set(test ${T_CASE_PER_BUILD}/${param})
      add_test(NAME ${name}.${test} COMMAND ${name} --gtest_filter=${test})
      set(properties LABELS e2e TIMEOUT ${T_TIMEOUT} COST ${T_COST}
          # GoogleTest's own words for a skipped case, and for a filter
          # that found none (a case renamed in the source, not here).
          SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
          FAIL_REGULAR_EXPRESSION "Running 0 tests")
      if(NOT program IN_LIST clock_timed)
        list(APPEND properties ${BENCH_CPU_SLOT})
        if(binary IN_LIST shared)
          list(APPEND properties FIXTURES_REQUIRED shared_run_${binary})
        endif()
      else()
        set_property(GLOBAL APPEND PROPERTY BENCH_UNSLOTTED_TESTS ${name}.${test})
      endif()
      set_tests_properties(${name}.${test} PROPERTIES ${properties})
    endforeach()
    set(others TEST_FILTER "-${T_CASE_PER_BUILD}/*")
  endif()
  gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_MODE PRE_TEST
                       DISCOVERY_TIMEOUT 120 ${others}
                       PROPERTIES LABELS e2e TIMEOUT ${T_TIMEOUT} COST ${T_COST} ${fixture}
                       ${BENCH_CPU_SLOT})
endfunction()

# bin/march.txt: the processor -march=native stood for on the building
# machine (e.g. znver3), as the compiler resolves it; written only when the
# builds get -march=native, so a portable build leaves none behind.
function(bench_write_march options)
  set(file ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/march.txt)
  set(march "")
  if("-march=native" IN_LIST options)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -march=native -Q --help=target
                    OUTPUT_VARIABLE out ERROR_QUIET RESULT_VARIABLE rc)
    if(rc EQUAL 0 AND out MATCHES "\n[ \t]*-march=[ \t]*([^ \t\n]+)")
      set(march ${CMAKE_MATCH_1})
    else()
      # Clang has no -Q --help=target; its driver names the processor it picked.
      execute_process(COMMAND ${CMAKE_CXX_COMPILER} -march=native "-###" -x c++ -c /dev/null
                      OUTPUT_QUIET ERROR_VARIABLE out)
      if(out MATCHES "\"-target-cpu\" \"([^\"]+)\"")
        set(march ${CMAKE_MATCH_1})
      endif()
    endif()
  endif()
  if(march)
    file(WRITE ${file} "${march}\n")
  else()
    file(REMOVE ${file})
  endif()
endfunction()

# Writes bin/programs.txt: program, binary, label, "reference" or empty,
# the build's own flags; one build a line, tab separated; a program the
# table of programs marks NOT_EMULATED has two fields more, an empty one
# (where a list may name the build's results log) and why the runner leaves
# it out under emulation.  And bin/compiler.txt: the compiler and the flags
# every build gets.  The suite runner reads both, and bin/march.txt (see
# bench_write_march).  And in the build folder: declared_builds.txt (every
# build of every target: program, binary, label, its targets, the targets
# it is the reference build of) and clock_timed_tests.txt (how many tests
# take no processor slot, BENCH_UNSLOTTED_TESTS).
function(bench_write_program_list)
  get_directory_property(common COMPILE_OPTIONS)
  bench_write_march("${common}")
  list(INSERT common 1 ${BENCH_WARNINGS})  # after -O3, as bench_warnings adds them
  list(JOIN common " " common)
  string(STRIP "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} ${CMAKE_CXX_FLAGS} ${common}" line)
  string(REGEX REPLACE "  +" " " line "${line}")
  file(WRITE ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/compiler.txt "${line}\n")
  get_property(builds GLOBAL PROPERTY BENCH_BUILDS)
  set(text "")
  foreach(b IN LISTS builds)
    bench_build_fields("${b}" program)
    if(DEFINED BENCH_NOT_EMULATED_${program})
      string(APPEND b "\t\t${BENCH_NOT_EMULATED_${program}}")
    endif()
    string(APPEND text "${b}\n")
  endforeach()
  file(WRITE ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/programs.txt "${text}")
  # Every build declared, for every target, with the targets it is the
  # reference build of: what tools/build_tables.py makes the docs' build
  # tables of (the same whichever target is configured).
  get_property(declared GLOBAL PROPERTY BENCH_DECLARED_ROLES)
  list(JOIN declared "\n" declared)
  file(WRITE ${CMAKE_BINARY_DIR}/declared_builds.txt "${declared}\n")
  get_property(unslotted GLOBAL PROPERTY BENCH_UNSLOTTED_TESTS)
  list(LENGTH unslotted unslotted)
  file(WRITE ${CMAKE_BINARY_DIR}/clock_timed_tests.txt "${unslotted}\n")
  # What --help and --version print: every build of the program made for
  # this target, the suite's version and the compiler line above.
  foreach(b IN LISTS builds)
    bench_build_fields("${b}" program binary)
    set(siblings "")
    foreach(other IN LISTS builds)
      bench_build_fields("${other}" other_program other_binary other_label)
      if(other_program STREQUAL program)
        list(APPEND siblings "${other_binary} (${other_label})")
      endif()
    endforeach()
    list(JOIN siblings ", " siblings)
    target_compile_definitions(${binary} PRIVATE "BENCH_PROGRAM_BUILDS=\"${siblings}\""
                               "BENCH_SUITE_VERSION=\"${BENCH_SUITE_VERSION}\""
                               "BENCH_COMPILER=\"${line}\"")
  endforeach()
endfunction()

# bench_tool(<name> MAIN <file> [SOURCES <files>] [LIBS <libs>]): a tool of
# the suite (not a benchmark), built for every target like the programs but
# left out of programs.txt, so that the suite runner does not run it.
# Defines the static library <name>_lib (SOURCES) and the executable.
function(bench_tool name)
  cmake_parse_arguments(T "" "MAIN" "SOURCES;LIBS" ${ARGN})
  add_library(${name}_lib STATIC ${T_SOURCES})
  target_include_directories(${name}_lib PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name}_lib PUBLIC ${T_LIBS})
  target_link_libraries(${name}_lib PRIVATE bench_warnings)
  add_executable(${name} ${T_MAIN})
  target_link_libraries(${name} PRIVATE ${name}_lib bench_warnings)
  add_dependencies(programs ${name})
endfunction()
