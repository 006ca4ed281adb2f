// The round trip's check, shared by every build's round-trip test: the
// driver's log parsed by benchlog, every parsed figure the one its console
// showed, two records in one log read alike.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "driver_run.h"
#include "logparse.h"

namespace small_run {

// A line the console must have shown, rebuilt from the parsed record with
// the program's console formats: the whole line, or, with `rest`, its
// start and a test of the rest of it (a figure the console prints to more
// digits than the log keeps).
struct ConsoleRow {
  std::string text;
  std::function<bool(const std::string &rest)> rest;
};
using ConsoleRows = std::vector<ConsoleRow>;

// The figures of the record with this measurement, in log order.
std::vector<const benchlog::Figure *> figures_of(const benchlog::Record &r,
                                                 const std::string &measurement);

// The console rows of a table of sizes by threads: each size's first row
// labelled as sizeLabels gives it (size and 1 thread), the others
// "      %dT"; then `cols` rates of `width` digits.
ConsoleRows sized_console_rows(const benchlog::Record &r, size_t cols, int width,
                               const char *const (&sizeLabels)[3], const long long (&sizeBytes)[3]);

}  // namespace small_run

// `figures`: how many the log holds (the small run's small_run::kFigures);
// `rows`: the program's console rows (small_run::console_rows, in its
// <program>_small_run.h).  A program that rebuilds no console row fails.
void check_round_trip(const benchtest::DriverOutput &out, size_t figures, const char *buildLabel,
                      const char *binary,
                      small_run::ConsoleRows (*rows)(const benchlog::Record &r));
