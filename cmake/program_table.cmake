# The table of programs (benchlog/programs.def) as CMake reads it: one
# PROGRAM(name, folder, log, reader, ...) line per program, in the suite's
# order.  Included by the top CMakeLists.txt, it sets
#   BENCH_PROGRAM_FOLDERS         the program folders, each once, in the
#                                 table's order (velshade lives in
#                                 brasmoor/, korrantis2 in korrantis/)
#   BENCH_PROGRAM_READER_SOURCES  the readers the table names, each once: a
#                                 program's reader is <folder>/<reader>_reader.cpp,
#                                 in the folder of the program named as its reader
#   BENCH_NOT_EMULATED_<program>  why the runner leaves the program out under
#                                 emulation (NOT_EMULATED), unset where it
#                                 runs there
# and appends the programs whose runs are timed by the clock (BY_CLOCK) to
# the global property BENCH_TIMED_BY_CLOCK (cmake/bench.cmake reads it).
set(BENCH_PROGRAM_TABLE ${PROJECT_SOURCE_DIR}/benchlog/programs.def)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${BENCH_PROGRAM_TABLE})

file(STRINGS ${BENCH_PROGRAM_TABLE} bench_table_lines REGEX "^PROGRAM\\(")
set(BENCH_PROGRAM_FOLDERS "")
set(bench_readers "")
foreach(line IN LISTS bench_table_lines)
  if(NOT line MATCHES "^PROGRAM\\( *([a-z0-9_]+) *, *([a-z0-9_]+) *, *[A-Za-z0-9_]+ *, *([a-z0-9_]+) *,")
    message(FATAL_ERROR "${BENCH_PROGRAM_TABLE}: not a table line: ${line}")
  endif()
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${CMAKE_MATCH_2}/CMakeLists.txt)
    message(FATAL_ERROR "${BENCH_PROGRAM_TABLE}: ${CMAKE_MATCH_1}'s folder ${CMAKE_MATCH_2}/ has no CMakeLists.txt")
  endif()
  set(bench_program ${CMAKE_MATCH_1})
  set(bench_folder_of_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
  list(APPEND BENCH_PROGRAM_FOLDERS ${CMAKE_MATCH_2})
  list(APPEND bench_readers ${CMAKE_MATCH_3})
  # The last three fields: emulated, note, timing.
  if(NOT line MATCHES ", *(EMULATED|NOT_EMULATED\\(\"([^\"]*)\"\\)) *, *(NOTE|NO_NOTE) *, *(BY_CLOCK|BY_WORK) *\\) *$")
    message(FATAL_ERROR "${BENCH_PROGRAM_TABLE}: ${bench_program}'s line does not end in its emulated, note and timing fields: ${line}")
  endif()
  if(CMAKE_MATCH_1 STREQUAL "EMULATED")
    unset(BENCH_NOT_EMULATED_${bench_program})
  else()
    set(BENCH_NOT_EMULATED_${bench_program} "${CMAKE_MATCH_2}")
  endif()
  if(CMAKE_MATCH_4 STREQUAL "BY_CLOCK")
    set_property(GLOBAL APPEND PROPERTY BENCH_TIMED_BY_CLOCK ${bench_program})
  endif()
endforeach()
list(REMOVE_DUPLICATES BENCH_PROGRAM_FOLDERS)
list(REMOVE_DUPLICATES bench_readers)
set(BENCH_PROGRAM_READER_SOURCES "")
foreach(reader IN LISTS bench_readers)
  set(file ${PROJECT_SOURCE_DIR}/${bench_folder_of_${reader}}/${reader}_reader.cpp)
  if(NOT bench_folder_of_${reader} OR NOT EXISTS ${file})
    message(FATAL_ERROR "${BENCH_PROGRAM_TABLE}: no reader ${reader}_reader.cpp in the folder of ${reader}")
  endif()
  list(APPEND BENCH_PROGRAM_READER_SOURCES ${file})
endforeach()

# bench_write_program_layouts(<header>): a C++ header that includes every
# program folder's layout header, <folder>/<folder>_layout.h, for the table
# of programs to name their logs and banners.  Written only when its text
# changed.
function(bench_write_program_layouts header)
  set(text "// Written by cmake/program_table.cmake from benchlog/programs.def.\n#pragma once\n\n")
  foreach(folder IN LISTS BENCH_PROGRAM_FOLDERS)
    string(APPEND text "#include \"${folder}/${folder}_layout.h\"\n")
  endforeach()
  file(WRITE ${header}.tmp "${text}")
  configure_file(${header}.tmp ${header} COPYONLY)
  file(REMOVE ${header}.tmp)
endfunction()
