// cindral at the round trip's small sizes (benchlog/roundtrip_test.cpp):
// its driver's run, and the figures its log then holds.
#pragma once

#include <cstddef>
#include <string>

#include "cindral_driver.h"
#include "cindral_kernels.h"
#include "driver_run.h"

namespace small_run {

inline constexpr size_t kFigures = 18;

inline benchtest::DriverOutput run(const std::string &input) {
  cindral::runSecs = 0.002;
  cindral::firstW = 320000;
  cindral::sizeCount = 2;
  cindral::bufferBytes = 6 << 20;
  return benchtest::run_driver(cindral::run, input);
}

}  // namespace small_run
