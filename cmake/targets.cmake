# The suite's table of targets (targets.tsv at the top of the tree) as CMake
# reads it.  Included by the top CMakeLists.txt, it sets
#   BENCH_TARGETS_TABLE     the table's path
#   BENCH_PACKAGE           this build's row: the package it makes (x86_64
#                           for the portable x86-64 build, native for the
#                           one made for the building processor)
#   BENCH_PACKAGE_NEEDS     that row's processor features, blank-separated
#                           (empty for "-")
#   BENCH_PACKAGE_REFUSAL   what the processor check tells a processor
#                           without them to use instead
set(BENCH_TARGETS_TABLE ${PROJECT_SOURCE_DIR}/targets.tsv)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${BENCH_TARGETS_TABLE})

if(BENCH_TARGET STREQUAL "native" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  if(BENCH_PORTABLE)
    set(BENCH_PACKAGE x86_64)
  else()
    set(BENCH_PACKAGE native)
  endif()
elseif(BENCH_TARGET STREQUAL "native")
  # Built on another kind of machine: the row made for it.
  set(BENCH_PACKAGE "")
else()
  set(BENCH_PACKAGE ${BENCH_TARGET})
endif()

file(STRINGS ${BENCH_TARGETS_TABLE} bench_target_rows REGEX "^[^#]")
set(bench_found "")
foreach(row IN LISTS bench_target_rows)
  # The fields: package, name, machines, needs, runs_also, debian,
  # description, refusal, deb (no field holds a ";", so the row is a list).
  string(REPLACE "\t" ";" fields "${row}")
  list(LENGTH fields n)
  if(NOT n EQUAL 9)
    message(FATAL_ERROR "${BENCH_TARGETS_TABLE}: ${n} fields, not 9: ${row}")
  endif()
  list(GET fields 0 package)
  list(GET fields 2 machines)
  string(REPLACE " " ";" machines "${machines}")
  if(NOT bench_found AND (package STREQUAL BENCH_PACKAGE OR
                          (NOT BENCH_PACKAGE AND CMAKE_SYSTEM_PROCESSOR IN_LIST machines)))
    set(bench_found ${package})
    list(GET fields 3 BENCH_PACKAGE_NEEDS)
    list(GET fields 7 BENCH_PACKAGE_REFUSAL)
  endif()
endforeach()
if(NOT bench_found)
  message(FATAL_ERROR "${BENCH_TARGETS_TABLE} has no row for ${BENCH_PACKAGE}${CMAKE_SYSTEM_PROCESSOR}")
endif()
set(BENCH_PACKAGE ${bench_found})
if(BENCH_PACKAGE_NEEDS STREQUAL "-")
  set(BENCH_PACKAGE_NEEDS "")
endif()
if(BENCH_PACKAGE_REFUSAL MATCHES "[\"\\\\]")
  message(FATAL_ERROR "${BENCH_TARGETS_TABLE}: ${BENCH_PACKAGE}'s refusal holds a quote or backslash")
endif()

# bench_write_target_header(<header>): the row as C++ macros, for the
# processor check.  Written only when its text changed.
function(bench_write_target_header header)
  file(CONFIGURE OUTPUT ${header} @ONLY CONTENT
"// Written by cmake/targets.cmake from targets.tsv, the row of this build's package.
#pragma once

#define BENCH_PACKAGE \"@BENCH_PACKAGE@\"
#define BENCH_PACKAGE_NEEDS \"@BENCH_PACKAGE_NEEDS@\"
#define BENCH_PACKAGE_REFUSAL \"@BENCH_PACKAGE_REFUSAL@\"
")
endfunction()
