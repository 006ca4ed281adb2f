// korrantis at the round trip's small sizes (benchlog/roundtrip_test.cpp):
// its driver's run, and the figures its log then holds.
#pragma once

#include <cstddef>
#include <string>

#include "driver_run.h"
#include "korrantis_driver.h"

namespace small_run {

inline constexpr size_t kFigures = 72;

inline benchtest::DriverOutput run(const std::string &input) {
  korrantis::words[0] = 3072;
  korrantis::words[1] = 3072;
  korrantis::words[2] = 6144;
  korrantis::runSecs = 0.002;
  return benchtest::run_driver(korrantis::run, input);
}

}  // namespace small_run
