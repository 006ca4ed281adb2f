// Four-lane single-precision vectors: NEON (32-bit ARM and AArch64 alike)
// or the portable GCC vector form, as simd.h decides.  Kernels use these
// calls only.
//
// v4mla(acc, b, c) is acc + b * c with the product rounded to single
// precision before the addition (never fused), on every target.
#pragma once

#include <cstring>

#include "simd.h"

#if defined(BENCH_SIMD_NEON)

using v4sf = float32x4_t;

inline v4sf v4load(const float *p) { return vld1q_f32(p); }
inline void v4store(float *p, v4sf v) { vst1q_f32(p, v); }
inline v4sf v4add(v4sf a, v4sf b) { return vaddq_f32(a, b); }
inline v4sf v4sub(v4sf a, v4sf b) { return vsubq_f32(a, b); }
inline v4sf v4mul(v4sf a, v4sf b) { return vmulq_f32(a, b); }
// NEON's VMLA rounds the product first (VFMA would be the fused form).
// The 64-bit instruction set has no unfused multiply-accumulate; there GCC
// emits vmlaq_f32 as FMUL then FADD, whatever -ffp-contract says (checked
// with GCC 12), whereas vaddq_f32(acc, vmulq_f32(b, c)) would become one
// fused FMLA under -ffp-contract=fast.
inline v4sf v4mla(v4sf acc, v4sf b, v4sf c) { return vmlaq_f32(acc, b, c); }
inline v4sf v4dup(float x) { return vdupq_n_f32(x); }

#else

typedef float v4sf __attribute__((vector_size(16)));

inline v4sf v4load(const float *p) {
  v4sf v;
  memcpy(&v, p, sizeof v);
  return v;
}
inline void v4store(float *p, v4sf v) { memcpy(p, &v, sizeof v); }
inline v4sf v4add(v4sf a, v4sf b) { return a + b; }
inline v4sf v4sub(v4sf a, v4sf b) { return a - b; }
inline v4sf v4mul(v4sf a, v4sf b) { return a * b; }
// The project builds with -ffp-contract=off, so this stays a multiply
// followed by an add.
inline v4sf v4mla(v4sf acc, v4sf b, v4sf c) { return acc + b * c; }
inline v4sf v4dup(float x) { return v4sf{x, x, x, x}; }

#endif

inline float v4lane(v4sf v, int i) {
  float lanes[4];
  v4store(lanes, v);
  return lanes[i];
}

// A word's arithmetic for four lanes and for one float under the same
// names, so that an update written once as a template over the word type
// does the same operations in the same order in a vector body and in its
// scalar tail.
namespace vec4 {
inline v4sf add(v4sf a, v4sf b) { return v4add(a, b); }
inline v4sf sub(v4sf a, v4sf b) { return v4sub(a, b); }
inline v4sf mul(v4sf a, v4sf b) { return v4mul(a, b); }
inline float add(float a, float b) { return a + b; }
inline float sub(float a, float b) { return a - b; }
inline float mul(float a, float b) { return a * b; }
}  // namespace vec4
