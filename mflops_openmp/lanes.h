// How the kernels step through their words, decided once for the target.
//
// GCC widens a plain float loop to the full vector width of x86 (eight
// floats with AVX2) by itself, so there the kernels go one word at a time
// and leave the widening to the compiler.  On ARM with NEON it will not
// (NEON flushes denormals, so GCC vectorises floats only under
// -funsafe-math-optimizations, which no build of this program gets); there
// the kernels go in blocks of four words through the four-lane layer and
// finish a chunk's last words one at a time.  ARMv6 has no vector unit.
//
// A word's update is written once as a template over the lane type (float
// or v4sf), so the blocks and the single words do the same operations in
// the same order and every word of a chunk gets the same result.
#pragma once

#include "fused.h"
#include "vec4.h"

namespace tessivar {

#if defined(__ARM_NEON)
inline constexpr int kBlock = 4;
#else
inline constexpr int kBlock = 1;
#endif

template <class V>
V splat(float x);
template <>
inline float splat<float>(float x) {
  return x;
}
template <>
inline v4sf splat<v4sf>(float x) {
  return v4dup(x);
}

inline float add(float a, float b) { return a + b; }
inline float mul(float a, float b) { return a * b; }
// acc + b * c.  Fused where the target has a hardware multiply-add and the
// words go one at a time; unfused where they go in four-lane blocks, whose
// multiply-accumulate rounds the product first, so that a chunk's last
// words match its blocks.
inline float mla(float acc, float b, float c) {
  if constexpr (kBlock > 1)
    return acc + b * c;
  else
    return madd(b, c, acc);
}

inline v4sf add(v4sf a, v4sf b) { return v4add(a, b); }
inline v4sf mul(v4sf a, v4sf b) { return v4mul(a, b); }
inline v4sf mla(v4sf acc, v4sf b, v4sf c) { return v4mla(acc, b, c); }

// x[lo..hi) = step(x[lo..hi)), in blocks where the target wants them.
template <class Step>
inline void update_range(float *x, int lo, int hi, Step step) {
  int i = lo;
  if constexpr (kBlock == 4) {
    for (; i + 4 <= hi; i += 4) v4store(x + i, step(v4load(x + i)));
  }
  for (; i < hi; i++) x[i] = step(x[i]);
}

}  // namespace tessivar
