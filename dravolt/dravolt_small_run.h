// dravolt at the round trip's small sizes (benchlog/roundtrip_test.cpp):
// its driver's run, and the figures its log then holds.
#pragma once

#include <cmath>
#include <cstddef>
#include <string>

#include "benchtest.h"
#include "dravolt_driver.h"
#include "driver_run.h"
#include "roundtrip_check.h"

namespace small_run {

inline constexpr size_t kFigures = 27;  // 12 rates, 15 of the residual summary

inline benchtest::DriverOutput run(const std::string &input) {
  const int sizes[3] = {8, 16, 64};
  for (int i = 0; i < 3; i++) dravolt::orders[i] = sizes[i];
  dravolt::runSecs = 1e-5;
  return benchtest::run_driver(dravolt::run, input);
}

// A row per order: its rates with 0, 1, 2 and 4 workers.
inline ConsoleRows console_rows(const benchlog::Record &r) {
  ConsoleRows rows;
  const auto f = figures_of(r, "MFLOPS");
  for (size_t i = 0; i + 3 < f.size(); i += 4) {
    std::string row = benchtest::fmt(" N %4lld   ", std::llround(f[i]->size));
    for (size_t k = 0; k < 4; k++) row += benchtest::fmt("%8.2f ", f[i + k]->value);
    rows.push_back({row, nullptr});
  }
  return rows;
}

}  // namespace small_run
