# The suite's version: `git describe` of the source tree when it is
# configured ("unknown" outside a git checkout).  Every program prints it
# for --version, and bin/version.txt holds it for the suite runner.
find_package(Git QUIET)
set(BENCH_SUITE_VERSION unknown)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} describe --tags --always --dirty
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE describe OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE describe_status ERROR_QUIET)
  if(describe_status EQUAL 0 AND NOT describe STREQUAL "")
    set(BENCH_SUITE_VERSION "${describe}")
  endif()
endif()
file(WRITE ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/version.txt "${BENCH_SUITE_VERSION}\n")
