// benchlog compare: records side by side, and the gate.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "derive.h"

namespace benchlog {

// Records side by side, with medians and ranges of several records, the
// ratio to the first column and, with five or more records on both sides,
// the p-value of the Mann-Whitney U test.
//
// The columns are what the user named.  With two or more PATHs each PATH
// is a column (and so is each host of a PATH whose records name several);
// the table is then one block per program, and a column that holds
// several builds, machines or emulations of a program is split there into
// [1a], [1b], ..., each compared with the first column's of the same
// build.  With one PATH whose records name one host or none, the columns
// are machines, builds and emulations, as they always were.  `by` splits
// the columns further by record, note or run index fields.
//
// The gate (failAbove >= 0) holds each series (program, build, machine,
// emulated, CPU count) of a later column against the same series of the
// first column: the figures slower by more than failAbove percent (with
// p < 0.05 where there is a p-value) and the figures the first column has
// and a later one lacks are listed, and fail it.
struct CompareOptions {
  std::vector<std::string> by;
  double failAbove = -1;
  // The host whose column the others are compared with ("": the first).
  std::string baseline;
};

// A PATH as given, by the name its column goes by.
struct ComparePath {
  std::string name;
  bool read = true;  // false: it could not be read, and that was said
};

// A record and the PATH it came from.
struct Compared {
  Entry entry;
  size_t path = 0;
  bool proc = true;  // the record holds /proc text (its machine is its own)
};

// Options wrong whatever the records: a line on err each, and false.
bool compare_options_valid(FILE *err, const CompareOptions &options);

// The table on out.  0; 1 when the gate fails; 2 when it cannot judge the
// records given (one column, an empty PATH, a column with no series in
// common with the first) or no column has the baseline host, each said in
// a line on err.
int compare_table(FILE *out, FILE *err, const std::vector<Compared> &items,
                  const std::vector<ComparePath> &paths, const CompareOptions &options = {});

}  // namespace benchlog
