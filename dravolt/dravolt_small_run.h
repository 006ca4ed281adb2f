// dravolt at the round trip's small sizes (benchlog/roundtrip_test.cpp):
// its driver's run, and the figures its log then holds.
#pragma once

#include <cstddef>
#include <string>

#include "dravolt_driver.h"
#include "driver_run.h"

namespace small_run {

inline constexpr size_t kFigures = 12;

inline benchtest::DriverOutput run(const std::string &input) {
  const int sizes[3] = {8, 16, 64};
  for (int i = 0; i < 3; i++) dravolt::orders[i] = sizes[i];
  dravolt::runSecs = 1e-5;
  return benchtest::run_driver(dravolt::run, input);
}

}  // namespace small_run
