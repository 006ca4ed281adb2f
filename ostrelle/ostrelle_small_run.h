// ostrelle at the round trip's small sizes (benchlog/roundtrip_test.cpp):
// its driver's run, and the figures its log then holds.
#pragma once

#include <cstddef>
#include <string>

#include "driver_run.h"
#include "ostrelle.h"

namespace small_run {

inline constexpr size_t kFigures = 12;

inline benchtest::DriverOutput run(const std::string &input) {
  ostrelle::runSecs = 0.005;
  return benchtest::run_driver(ostrelle::run, input);
}

}  // namespace small_run
