// The round trip's small run of brasmoor and velshade (their
// <program>_small_run.h): the driver's three sizes at the given words, with
// 20, 10 and 5 passes, put back as they were after the run.
#pragma once

#include <string>

#include "driver_run.h"
#include "frame.h"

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

}  // namespace small_run
