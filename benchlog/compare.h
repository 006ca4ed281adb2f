// benchlog compare: records side by side, and the gate.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "derive.h"

namespace benchlog {

// Records side by side: a column per machine, build, emulation and the
// values of the fields in `by`; median and range, ratio to the first
// column and, with five or more records on both sides, the p-value of the
// Mann-Whitney U test.  With failAbove >= 0, the figures slower than the
// first column by more than failAbove percent (with p < 0.05 where there
// is a p-value) are listed at the end, and the result is false when there
// are any.
struct CompareOptions {
  std::vector<std::string> by;
  double failAbove = -1;
};
bool compare_table(FILE *out, const std::vector<Entry> &entries,
                   const CompareOptions &options = {});

}  // namespace benchlog
