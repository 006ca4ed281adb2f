# bench_write_build_list(<header>): writes a C++ header that lists every
# build the bench_build calls declared, for every target (not only this
# one): program, binary, build label and targets.  benchlog reads it, so
# that what it knows of the builds is their declarations.  Written only
# when its text changed, so that a new configure rebuilds nothing.
function(bench_write_build_list header)
  get_property(declared GLOBAL PROPERTY BENCH_DECLARED)
  set(rows "")
  foreach(d IN LISTS declared)
    string(REPLACE "\\" "\\\\" d "${d}")
    string(REPLACE "\"" "\\\"" d "${d}")
    string(REPLACE "\t" "\", \"" d "${d}")
    string(APPEND rows "    {\"${d}\"},\n")
  endforeach()
  set(text "// Written by cmake/build_list.cmake from the bench_build declarations.
#pragma once

namespace bench_builds {

struct Build {
  const char *program, *binary, *label;
  const char *targets;  // the targets it is made for, separated by blanks
};

inline constexpr Build kAll[] = {
${rows}};

}  // namespace bench_builds
")
  file(WRITE ${header}.tmp "${text}")
  configure_file(${header}.tmp ${header} COPYONLY)
  file(REMOVE ${header}.tmp)
endfunction()
