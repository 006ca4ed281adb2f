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
#     [CPUTIME])                  the processor-time stopwatch
#
# Outside its targets the call does nothing.  Otherwise it defines the static
# library <binary>_lib (SOURCES, with the build's definitions and flags as
# PUBLIC usage requirements, so a unit test linking it is compiled the same
# way) and the executable <binary>, and sets <binary>_BUILT in the caller.
function(bench_build binary)
  cmake_parse_arguments(B "CPUTIME" "PROGRAM;LABEL;MAIN"
                        "TARGETS;REFERENCE;SOURCES;DEFINITIONS;FLAGS;LIBS" ${ARGN})
  if(NOT BENCH_TARGET IN_LIST B_TARGETS)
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
  if(NOT B_SOURCES)
    set_target_properties(${binary}_lib PROPERTIES LINKER_LANGUAGE CXX)
  endif()
  add_executable(${binary} ${B_MAIN})
  target_link_libraries(${binary} PRIVATE ${binary}_lib)
  set(reference "")
  if(BENCH_TARGET IN_LIST B_REFERENCE AND NOT binary STREQUAL B_PROGRAM)
    add_custom_command(TARGET ${binary} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${binary}>
              ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${B_PROGRAM})
  endif()
  if(BENCH_TARGET IN_LIST B_REFERENCE OR binary STREQUAL B_PROGRAM)
    set(reference "reference")
  endif()
  list(JOIN B_FLAGS " " flags)
  set_property(GLOBAL APPEND PROPERTY BENCH_BUILDS
               "${B_PROGRAM}\t${binary}\t${B_LABEL}\t${reference}\t${flags}")
  set(${binary}_BUILT TRUE PARENT_SCOPE)
endfunction()

# bench_unit_test(<name> SOURCES <files> LIBS <libs>): a GoogleTest
# executable labelled unit.
function(bench_unit_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} benchtest GTest::gtest_main)
  if(BENCH_TEST_LAUNCHER)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${BENCH_TEST_LAUNCHER}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       PROPERTIES LABELS unit TIMEOUT ${T_TIMEOUT})
endfunction()

# bench_e2e_test(<name> SOURCES <files> [TIMEOUT s]): a GoogleTest executable
# labelled e2e that runs the built binaries (never under a sanitizer build).
# Their high cost makes ctest start them first, so that the long runs do
# not end up at the tail of a parallel test run.
function(bench_e2e_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(BENCH_SANITIZE)
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 900)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} benchtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       PROPERTIES LABELS e2e TIMEOUT ${T_TIMEOUT} COST 1000)
endfunction()

# Writes bin/programs.txt: program, binary, label, "reference" or empty,
# the build's own flags; one build a line, tab separated.  And
# bin/compiler.txt: the compiler and the flags every build gets.  The suite
# runner reads both.
function(bench_write_program_list)
  get_directory_property(common COMPILE_OPTIONS)
  list(JOIN common " " common)
  string(STRIP "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} ${CMAKE_CXX_FLAGS} ${common}" line)
  string(REGEX REPLACE "  +" " " line "${line}")
  file(WRITE ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/compiler.txt "${line}\n")
  get_property(builds GLOBAL PROPERTY BENCH_BUILDS)
  set(text "")
  foreach(b IN LISTS builds)
    string(APPEND text "${b}\n")
  endforeach()
  file(WRITE ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/programs.txt "${text}")
endfunction()
