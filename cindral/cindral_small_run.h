// cindral at the round trip's small sizes (benchlog/roundtrip_test.cpp):
// its driver's run, and the figures its log then holds.
#pragma once

#include <cmath>
#include <cstddef>
#include <string>

#include "benchtest.h"
#include "cindral_driver.h"
#include "cindral_kernels.h"
#include "driver_run.h"
#include "roundtrip_check.h"

namespace small_run {

inline constexpr size_t kFigures = 18;

inline benchtest::DriverOutput run(const std::string &input) {
  cindral::runSecs = 0.002;
  cindral::firstW = 320000;
  cindral::sizeCount = 2;
  cindral::bufferBytes = 6 << 20;
  return benchtest::run_driver(cindral::run, input);
}

// A row per size: the size, then the nine rates.
inline ConsoleRows console_rows(const benchlog::Record &r) {
  ConsoleRows rows;
  for (size_t i = 0; i + 8 < r.figures.size(); i += 9) {
    std::string row = benchtest::fmt("%8lld", std::llround(r.figures[i].size)) + " ";
    for (size_t k = 0; k < 9; k++)
      row += benchtest::fmt("%7lld", std::llround(r.figures[i + k].value));
    rows.push_back({row, nullptr});
  }
  return rows;
}

}  // namespace small_run
