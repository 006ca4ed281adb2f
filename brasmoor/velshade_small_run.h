// velshade at the round trip's small sizes (benchlog/roundtrip_test.cpp):
// its driver's run, and the figures its log then holds.
#pragma once

#include <cstddef>
#include <string>

#include "brasmoor_small_sizes.h"
#include "velshade_driver.h"

namespace small_run {

inline constexpr size_t kFigures = 48;  // 24 rates, 24 check values

inline benchtest::DriverOutput run(const std::string &input) {
  const int w[3] = {96, 192, 384};
  return run_sizes(velshade::words, velshade::repeats, w, velshade::run, input);
}

}  // namespace small_run
