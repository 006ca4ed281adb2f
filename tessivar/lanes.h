// How the kernels step through their words, decided once for the target.
//
// A step takes kUnroll machine vectors (Lane) of consecutive words (the
// 2-op kernel twice as many, see tessivar_kernels.cpp): eight
// floats with AVX, four with NEON or SSE, one float on ARMv6.  Several
// vectors per step keep several independent chains busy, and each
// constant, loaded once per step, serves all of them; without that the
// compiler, short of registers for the 22 constants, folds a stack operand
// into every single use.  A chunk's last words go one vector, then one
// float at a time.
//
// A word's update is written once as a template over the word type (Words<U>
// of lanes, or float), so the steps and the single words do the same
// operations in the same order and every word of a chunk gets the same
// result.  The multiply-add is fused only where the vector form has a fused
// instruction (x86 with FMA); the single words then use the fused scalar
// form too, and elsewhere both round the product first.
#pragma once

#include <cmath>
#include <type_traits>

#include "simd.h"
#include "vec4.h"

namespace tessivar {

#if defined(BENCH_SIMD_AVX)
using Lane = __m256;
inline constexpr int kLaneWords = 8;
inline Lane lane_load(const float *p) { return _mm256_loadu_ps(p); }
inline void lane_store(float *p, Lane v) { _mm256_storeu_ps(p, v); }
inline Lane lane_splat(float x) { return _mm256_set1_ps(x); }
inline Lane lane_add(Lane a, Lane b) { return a + b; }
inline Lane lane_sub(Lane a, Lane b) { return a - b; }
inline Lane lane_mul(Lane a, Lane b) { return a * b; }
#if defined(FP_FAST_FMAF) && !defined(BENCH_NO_FUSE)
#if !defined(__FMA__)
#error "a hardware multiply-add for floats without the vector instruction"
#endif
inline constexpr bool kFused = true;
inline Lane lane_mla(Lane acc, Lane b, Lane c) { return _mm256_fmadd_ps(b, c, acc); }
#else
inline constexpr bool kFused = false;
inline Lane lane_mla(Lane acc, Lane b, Lane c) { return acc + b * c; }
#endif
#elif defined(BENCH_SIMD_NEON) || defined(BENCH_SIMD_GCC4)
using Lane = v4sf;
inline constexpr int kLaneWords = 4;
inline Lane lane_load(const float *p) { return v4load(p); }
inline void lane_store(float *p, Lane v) { v4store(p, v); }
inline Lane lane_splat(float x) { return v4dup(x); }
inline Lane lane_add(Lane a, Lane b) { return v4add(a, b); }
inline Lane lane_sub(Lane a, Lane b) { return v4sub(a, b); }
inline Lane lane_mul(Lane a, Lane b) { return v4mul(a, b); }
inline constexpr bool kFused = false;  // v4mla rounds the product first
inline Lane lane_mla(Lane acc, Lane b, Lane c) { return v4mla(acc, b, c); }
#else
using Lane = float;  // single words only: Words<U> is never formed
inline constexpr int kLaneWords = 1;
inline constexpr bool kFused = false;  // no hardware multiply-add (VFPv2)
inline Lane lane_load(const float *p) { return *p; }
inline void lane_store(float *p, Lane v) { *p = v; }
inline Lane lane_splat(float x) { return x; }
#endif

inline constexpr int kUnroll = 4;  // vectors per step of the 8- and 32-op kernels

// U vectors of consecutive words, and the constant they all share.
template <int U>
struct Words {
  Lane v[U];
};
template <int U>
struct Const {
  Lane c;
};

// The constant of one step.  On x86 an empty asm makes it a register value
// of this step, used by all U vectors, instead of an operand the compiler
// may fetch from the stack again for each use (ARM has no memory operands).
template <class W>
struct ConstOf {
  using type = float;
};
template <int U>
struct ConstOf<Words<U>> {
  using type = Const<U>;
};
template <class W>
inline typename ConstOf<W>::type splat(float x) {
  if constexpr (std::is_same_v<W, float>) {
    return x;
  } else {
    typename ConstOf<W>::type k{lane_splat(x)};
#if defined(BENCH_MEMORY_OPERANDS)
    keep_in_register(k.c);
#endif
    return k;
  }
}

using vec4::add;  // the single words' add, sub and mul
using vec4::mul;
using vec4::sub;
// acc + b * c, fused exactly where the vectors are.
inline float mla(float acc, float b, float c) {
  if constexpr (kFused)
    return std::fmaf(b, c, acc);
  else
    return acc + b * c;
}

#define TESSIVAR_EACH(U) _Pragma("GCC unroll 8") for (int u = 0; u < U; u++)
template <int U>
inline Words<U> add(Words<U> a, Const<U> k) {
  TESSIVAR_EACH(U) a.v[u] = lane_add(a.v[u], k.c);
  return a;
}
template <int U>
inline Words<U> mul(Words<U> a, Const<U> k) {
  TESSIVAR_EACH(U) a.v[u] = lane_mul(a.v[u], k.c);
  return a;
}
template <int U>
inline Words<U> mla(Words<U> acc, Words<U> b, Const<U> k) {
  TESSIVAR_EACH(U) acc.v[u] = lane_mla(acc.v[u], b.v[u], k.c);
  return acc;
}
template <int U>
inline Words<U> sub(Words<U> a, Words<U> b) {
  TESSIVAR_EACH(U) a.v[u] = lane_sub(a.v[u], b.v[u]);
  return a;
}
#undef TESSIVAR_EACH

// How a step reads its words.  Folded: the compiler may fold a load into
// each operation that uses the word (x86 memory operands), so a word used
// by several additions is read from the cache once for each; the 32-op
// kernel is fastest so, its additions then need no register for the word.
// Once: each vector is loaded into a register once and every use takes it
// from there (an empty asm makes the loaded value opaque), which is what
// the 8-op kernel, short of the load ports' slack, needs.
enum class Loads { Folded, Once };

template <int U, Loads L, class Step>
inline void step_words(float *x, Step step) {
  Words<U> w;
  for (int u = 0; u < U; u++) w.v[u] = lane_load(x + u * kLaneWords);
#if defined(BENCH_MEMORY_OPERANDS)
  if constexpr (L == Loads::Once)
    for (int u = 0; u < U; u++) keep_in_register(w.v[u]);
#endif
  w = step(w);
  for (int u = 0; u < U; u++) lane_store(x + u * kLaneWords, w.v[u]);
}

// x[lo..hi) = step(x[lo..hi)): whole steps, then single vectors, then
// single words.  Flattened: a step is too large for the compiler to inline
// of its own accord, and called out of line it passes its vectors through
// memory.
template <Loads L, int U = kUnroll, class Step>
[[gnu::flatten]] inline void update_range(float *x, int lo, int hi, Step step) {
  int i = lo;
  if constexpr (kLaneWords > 1) {
    constexpr int block = U * kLaneWords;
    for (; i + block <= hi; i += block) step_words<U, L>(x + i, step);
    for (; i + kLaneWords <= hi; i += kLaneWords) step_words<1, L>(x + i, step);
  }
  for (; i < hi; i++) x[i] = step(x[i]);
}

}  // namespace tessivar
