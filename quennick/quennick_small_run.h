// quennick at the round trip's small sizes (benchlog/roundtrip_test.cpp):
// its driver's run, and the figures its log then holds.
#pragma once

#include <cstddef>
#include <string>

#include "driver_run.h"
#include "quennick.h"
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

}  // namespace small_run
