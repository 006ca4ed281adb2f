// tessivar at the round trip's small sizes (benchlog/roundtrip_test.cpp):
// its driver's run, and the figures its log then holds.
#pragma once

#include <cstddef>
#include <string>

#include "driver_run.h"
#include "tessivar_driver.h"
#include "tessivar_kernels.h"

namespace small_run {

inline constexpr size_t kFigures = 9;

inline benchtest::DriverOutput run(const std::string &input) {
  tessivar::words = 10;
  tessivar::repeats = 3;
  return benchtest::run_driver(tessivar::run, input);
}

}  // namespace small_run
