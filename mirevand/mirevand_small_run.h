// mirevand at the round trip's small sizes (benchlog/roundtrip_test.cpp):
// its driver's run, and the figures its log then holds.
#pragma once

#include <cstddef>
#include <string>

#include "driver_run.h"
#include "mirevand_driver.h"
#include "mirevand_kernels.h"
#include "mirevand_layout.h"
#include "roundtrip_check.h"

namespace small_run {

inline constexpr size_t kFigures = 48;

inline benchtest::DriverOutput run(const std::string &input) {
  mirevand::sizes[0] = 512;
  mirevand::sizes[1] = 1024;
  mirevand::sizes[2] = 2048;
  mirevand::runSecs = 0.02;
  return benchtest::run_driver(mirevand::run, input);
}

// A row per size and thread count: the size's label on its first row.
inline ConsoleRows console_rows(const benchlog::Record &r) {
  return sized_console_rows(r, 4, 8, mirevand_layout::kSizeLabel, mirevand_layout::kSizeBytes);
}

}  // namespace small_run
