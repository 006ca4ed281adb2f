// korrantis at the round trip's small sizes (benchlog/roundtrip_test.cpp):
// its driver's run, and the figures its log then holds.
#pragma once

#include <cstddef>
#include <string>

#include "driver_run.h"
#include "korrantis_driver.h"
#include "korrantis_layout.h"
#include "roundtrip_check.h"

namespace small_run {

inline constexpr size_t kFigures = 72;

inline benchtest::DriverOutput run(const std::string &input) {
  korrantis::words[0] = 3072;
  korrantis::words[1] = 3072;
  korrantis::words[2] = 6144;
  korrantis::runSecs = 0.002;
  return benchtest::run_driver(korrantis::run, input);
}

// A row per size and thread count: the size's label on its first row.
inline ConsoleRows console_rows(const benchlog::Record &r) {
  return sized_console_rows(r, 6, 7, korrantis_layout::kSizeLabel, korrantis_layout::kSizeBytes);
}

}  // namespace small_run
