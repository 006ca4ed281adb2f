// quennick at the round trip's small sizes (benchlog/roundtrip_test.cpp):
// its driver's run, and the figures its log then holds.
#pragma once

#include <cstddef>
#include <string>

#include "benchtest.h"
#include "driver_run.h"
#include "quennick.h"
#include "roundtrip_check.h"
#include "whetstone.h"

namespace small_run {

inline constexpr size_t kFigures = 40;

inline benchtest::DriverOutput run(const std::string &input) {
  using namespace quennick;
  x100 = 1;
  repeatPasses = 1;
  calibrateSecs = 0.002;
  runSecs = 0.02;
  return benchtest::run_driver(quennick::run, input);
}

// The module rows (console order: the modules 1..8, then MWIPS) and the
// overall seconds.
inline ConsoleRows console_rows(const benchlog::Record &r) {
  const char *const threadRows[] = {" 1T ", " 2T ", " 4T ", " 8T "};
  const char *const cols[] = {"MFLOPS 1", "MFLOPS 2",   "If MOPS",  "Fixpt MOPS", "Cos MOPS",
                              "MFLOPS 3", "Equal MOPS", "Exp MOPS", "MWIPS"};
  ConsoleRows rows;
  for (int t = 0; t < 4; t++) {
    std::string row = threadRows[t];
    for (const char *c : cols) row += benchtest::fmt("%7.1f", figures_of(r, c).at(t)->value);
    rows.push_back({row, nullptr});
  }
  const auto secs = figures_of(r, "Overall Seconds");
  rows.push_back(
      {benchtest::fmt("   Overall Seconds %6.2f 1T, %6.2f 2T, %6.2f 4T, %6.2f 8T",
                      secs.at(0)->value, secs.at(1)->value, secs.at(2)->value, secs.at(3)->value),
       nullptr});
  return rows;
}

}  // namespace small_run
