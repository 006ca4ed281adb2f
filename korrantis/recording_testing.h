// Test helpers for the kernels: a read that records each word's index, to
// run the kernels' own sweeps with, and a loop over the six tests at
// compile time.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "korrantis_kernels.h"

namespace korrantis {

inline std::vector<int> seen;  // indexes of the words read, in order

struct RecordRead {
  static int32_t at(const int32_t *p) {
    seen.push_back(static_cast<int>(p - array));
    return *p;
  }
};

// body.template operator()<Test>() for Test = 1..6.
template <class Body>
void eachTest(Body &&body) {
  [&]<int... T>(std::integer_sequence<int, T...>) { (body.template operator()<T + 1>(), ...); }
  (std::make_integer_sequence<int, 6>{});
}

}  // namespace korrantis
