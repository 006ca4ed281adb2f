# The suite's version: `git describe --tags --always --dirty` of the source
# tree when it is a git checkout of its own (and git is installed), else the
# VERSION file that `git archive` fills in for a source archive (see
# VERSION).  A tree with neither says so when it is configured and its
# programs say "unknown".  Every program prints the version for --version,
# and bin/version.txt holds it for the suite runner.
#
# Also a script, for the tests and the packagers:
#   cmake -DDIR=TREE -P cmake/version.cmake   prints "VERSION TIME" (the
#   commit's time in seconds since 1970, empty when not known)
function(bench_suite_version dir version_var time_var)
  set(version "")
  set(time "")
  find_package(Git QUIET)
  if(GIT_FOUND)
    # Only the tree's own repository: a source archive unpacked inside
    # another checkout is not that checkout's commit.
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel
                    WORKING_DIRECTORY ${dir} OUTPUT_VARIABLE top
                    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
    if(status EQUAL 0)
      file(REAL_PATH "${top}" top)
      file(REAL_PATH "${dir}" real_dir)
    endif()
    if(status EQUAL 0 AND top STREQUAL real_dir)
      execute_process(COMMAND ${GIT_EXECUTABLE} describe --tags --always --dirty
                      WORKING_DIRECTORY ${dir} OUTPUT_VARIABLE version
                      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                      WORKING_DIRECTORY ${dir} OUTPUT_VARIABLE time
                      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
  endif()
  if(version STREQUAL "" AND EXISTS ${dir}/VERSION)
    # describe= is empty where no tag was there to describe: the commit then.
    file(STRINGS ${dir}/VERSION lines REGEX "^(describe|commit|time)=[^$]")
    foreach(line IN LISTS lines)
      if(line MATCHES "^describe=(.+)$")
        set(version "${CMAKE_MATCH_1}")
      elseif(line MATCHES "^commit=(.+)$" AND version STREQUAL "")
        set(version "${CMAKE_MATCH_1}")
      elseif(line MATCHES "^time=([0-9]+)$")
        set(time "${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endif()
  if(NOT version MATCHES "^[-+.~_A-Za-z0-9]+$")
    set(version unknown)
    set(time "")
  endif()
  set(${version_var} "${version}" PARENT_SCOPE)
  set(${time_var} "${time}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  bench_suite_version(${DIR} version time)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${version} ${time}")
  return()
endif()

bench_suite_version(${PROJECT_SOURCE_DIR} BENCH_SUITE_VERSION BENCH_SUITE_TIME)
if(BENCH_SUITE_VERSION STREQUAL "unknown")
  message(WARNING "This tree has no version: it is not a git checkout (or git is not installed: "
                  "apt-get install git), and its VERSION file was not filled in by git archive. "
                  "The programs' --version and every record will say suite=unknown.")
endif()
file(WRITE ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/version.txt "${BENCH_SUITE_VERSION}\n")
