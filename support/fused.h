// a * b + c as one fused multiply-add where the target has it in hardware,
// otherwise a multiply then an add.  A build that must stay unfused
// defines BENCH_NO_FUSE.
#pragma once

#include <cmath>

inline float madd(float a, float b, float c) {
#if defined(FP_FAST_FMAF) && !defined(BENCH_NO_FUSE)
  return std::fmaf(a, b, c);
#else
  return a * b + c;
#endif
}

inline double madd(double a, double b, double c) {
#if defined(FP_FAST_FMA) && !defined(BENCH_NO_FUSE)
  return std::fma(a, b, c);
#else
  return a * b + c;
#endif
}
