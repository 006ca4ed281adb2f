// brasmoor at the round trip's small sizes (benchlog/roundtrip_test.cpp):
// its driver's run, and the figures its log then holds.
#pragma once

#include <cstddef>
#include <string>

#include "brasmoor_driver.h"
#include "brasmoor_small_sizes.h"

namespace small_run {

inline constexpr size_t kFigures = 48;  // 24 rates, 24 check values

inline benchtest::DriverOutput run(const std::string &input) {
  const int w[3] = {64, 128, 256};
  return run_sizes(brasmoor::words, brasmoor::repeats, w, brasmoor::run, input);
}

}  // namespace small_run
