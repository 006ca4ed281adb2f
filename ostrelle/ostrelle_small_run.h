// ostrelle at the round trip's small sizes (benchlog/roundtrip_test.cpp):
// its driver's run, and the figures its log then holds.
#pragma once

#include <cmath>
#include <cstddef>
#include <string>

#include "benchtest.h"
#include "driver_run.h"
#include "ostrelle.h"
#include "roundtrip_check.h"

namespace small_run {

inline constexpr size_t kFigures = 12;

inline benchtest::DriverOutput run(const std::string &input) {
  ostrelle::runSecs = 0.005;
  return benchtest::run_driver(ostrelle::run, input);
}

// The console's row per thread count ("      %4d%13.0f%11.2f"): the log
// rounds the VAX MIPS rating to units.
inline ConsoleRows console_rows(const benchlog::Record &r) {
  ConsoleRows rows;
  const auto secs = figures_of(r, "Dhrystones per Second"), vax = figures_of(r, "VAX MIPS rating");
  for (size_t t = 0; t < secs.size() && t < vax.size(); t++) {
    const double rating = vax[t]->value;
    rows.push_back(
        {benchtest::fmt("      %4d", secs[t]->threads) + benchtest::fmt("%13.0f", secs[t]->value),
         [rating](const std::string &rest) { return std::fabs(std::stod(rest) - rating) <= 0.5; }});
  }
  return rows;
}

}  // namespace small_run
