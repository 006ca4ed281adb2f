// The widest load of consecutive 32-bit words the target has (simd.h), for
// the kernel that reads every word: eight words with AVX2, four with NEON,
// one plain word elsewhere (ARMv6).
//
// A block of words is ANDed into a running vector, one load per vector of
// words; at the end of a pass the lanes are ANDed together into the check
// word.  AND being associative and commutative, the check word comes out
// the same as ANDing the words one by one.
#pragma once

#include <cstdint>

#include "simd.h"

namespace korrantis {

#if defined(BENCH_SIMD_AVX2)
using WordVec = __m256i;
inline constexpr int kVecWords = 8;
inline WordVec wv_splat(int32_t w) { return _mm256_set1_epi32(w); }
inline WordVec wv_load(const int32_t *p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}
inline WordVec wv_and(WordVec a, WordVec b) { return _mm256_and_si256(a, b); }
inline int32_t wv_reduce(WordVec v) {
  __m128i h = _mm_and_si128(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  h = _mm_and_si128(h, _mm_shuffle_epi32(h, 0x4e));
  h = _mm_and_si128(h, _mm_shuffle_epi32(h, 0xb1));
  return _mm_cvtsi128_si32(h);
}
#elif defined(BENCH_SIMD_NEON)
using WordVec = int32x4_t;
inline constexpr int kVecWords = 4;
inline WordVec wv_splat(int32_t w) { return vdupq_n_s32(w); }
inline WordVec wv_load(const int32_t *p) { return vld1q_s32(p); }
inline WordVec wv_and(WordVec a, WordVec b) { return vandq_s32(a, b); }
inline int32_t wv_reduce(WordVec v) {
  int32x2_t h = vand_s32(vget_low_s32(v), vget_high_s32(v));
  return vget_lane_s32(h, 0) & vget_lane_s32(h, 1);
}
// The AND of a pair as a register value of its own: the compiler
// otherwise reassociates a block's tree of ANDs into one chain, each AND
// waiting for the one before, which an in-order core (Cortex-A7, A53)
// issues one result latency apart.
inline WordVec wv_pair(WordVec v) {
  keep_in_register(v);
  return v;
}
#else
using WordVec = int32_t;
inline constexpr int kVecWords = 1;
inline WordVec wv_splat(int32_t w) { return w; }
inline WordVec wv_load(const int32_t *p) { return *p; }
inline WordVec wv_and(WordVec a, WordVec b) { return a & b; }
inline int32_t wv_reduce(WordVec v) { return v; }
#endif
#if !defined(BENCH_SIMD_NEON)
// Elsewhere the chain stays as the compiler makes it: x86 folds each load
// into its AND, and ARMv6's integer ANDs take one cycle each.
inline WordVec wv_pair(WordVec v) { return v; }
#endif

}  // namespace korrantis
