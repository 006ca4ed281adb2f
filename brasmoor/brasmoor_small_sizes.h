// The round trip's small run of brasmoor and velshade (their
// <program>_small_run.h): the driver's three sizes at the given words, with
// 20, 10 and 5 passes, put back as they were after the run.
#pragma once

#include <cmath>
#include <string>

#include "benchtest.h"
#include "brasmoor_layout.h"
#include "driver_run.h"
#include "frame.h"
#include "roundtrip_check.h"

namespace small_run {

inline benchtest::DriverOutput run_sizes(int (&words)[3], int (&repeats)[3], const int (&w)[3],
                                         int (*driver)(RunIO &), const std::string &input) {
  const int saved[6] = {words[0], words[1], words[2], repeats[0], repeats[1], repeats[2]};
  for (int i = 0; i < 3; i++) {
    words[i] = w[i];
    repeats[i] = 20 >> i;
  }
  auto out = benchtest::run_driver(driver, input);
  for (int i = 0; i < 3; i++) {
    words[i] = saved[i];
    repeats[i] = saved[3 + i];
  }
  return out;
}

// The speed table's rows: a column per operations and size, as measured.
inline ConsoleRows console_rows(const benchlog::Record &r) {
  const char *const threadRows[] = {" 1T ", " 2T ", " 4T ", " 8T "};
  ConsoleRows rows;
  for (int t = 0; t < 4; t++) {
    std::string row = threadRows[t];
    for (const brasmoor_layout::Column &c : brasmoor_layout::kColumns)
      row += benchtest::fmt("%8lld", std::llround(figures_of(r, c.measurement).at(t)->value));
    rows.push_back({row, nullptr});
  }
  return rows;
}

}  // namespace small_run
