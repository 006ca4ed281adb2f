// tessivar at the round trip's small sizes (benchlog/roundtrip_test.cpp):
// its driver's run, and the figures its log then holds.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <string>

#include "benchtest.h"
#include "driver_run.h"
#include "roundtrip_check.h"
#include "tessivar_driver.h"
#include "tessivar_kernels.h"

namespace small_run {

inline constexpr size_t kFigures = 36;  // per row: rate, passes, seconds, first result

inline benchtest::DriverOutput run(const std::string &input) {
  tessivar::words = 10;
  tessivar::repeats = 3;
  return benchtest::run_driver(tessivar::run, input);
}

// A row per test ("%15s %9d %5d %8d %10.6f %8.0f ..."): its words,
// operations per word and MFLOPS.
inline ConsoleRows console_rows(const benchlog::Record &r) {
  ConsoleRows rows;
  for (const benchlog::Figure &f : r.figures) {
    if (f.role) continue;  // the rates
    const std::string mflops = benchtest::fmt(" %8.0f", f.value);
    rows.push_back({" Data in & out " + benchtest::fmt(" %9lld", std::llround(f.size)) +
                        benchtest::fmt(" %5lld", std::atoll(f.measurement.c_str())),
                    [mflops](const std::string &rest) {
                      // The whole line is over 60 characters; MFLOPS at 51.
                      return rest.size() > 29 && rest.substr(20, 9) == mflops;
                    }});
  }
  return rows;
}

}  // namespace small_run
