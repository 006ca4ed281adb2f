// Which vector instructions the code may use: the one place that decides,
// from the compiler's predefined macros, for every program and target.
//
//   BENCH_SIMD_AVX2   256-bit integer vectors (korrantis' word loads)
//   BENCH_SIMD_AVX    256-bit float vectors (tessivar's steps)
//   BENCH_SIMD_NEON   NEON, 32-bit ARM and AArch64 alike (arm_neon.h)
//   BENCH_SIMD_GCC4   four floats as a GCC vector extension, where there is
//                     a vector unit but no NEON (x86 without AVX included)
//   none of the last two: no vector unit for floats (ARMv6, VFPv2)
//   BENCH_MEMORY_OPERANDS  arithmetic may take an operand from memory (x86)
//   kInterleave       independent words a simple loop takes at once (interleave.h)
//
// keep_in_register(v) makes v an opaque register value at that point: the
// compiler can neither reassociate across it nor fetch v again from memory
// for a later use.  It costs no instruction.
#pragma once

#include <type_traits>

#if defined(__AVX2__)
#define BENCH_SIMD_AVX2 1
#endif
#if defined(__AVX__)
#define BENCH_SIMD_AVX 1
#endif
#if defined(__ARM_NEON)
#define BENCH_SIMD_NEON 1
#include <arm_neon.h>
#elif defined(__SSE2__)
#define BENCH_SIMD_GCC4 1
#endif
#if defined(__AVX__) || defined(__AVX2__)
#include <immintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#define BENCH_MEMORY_OPERANDS 1
#endif

// An in-order core (the Cortex-A7 and A53 class of the ARM boards) issues a
// loop of one word's load, add, multiply and store one step after the
// other, each waiting for the last one's result; four words at once fill
// those waits with each other's steps.  The x86 cores reorder by
// themselves, and there the loops stay as they are.
#if defined(__arm__) || defined(__aarch64__)
inline constexpr int kInterleave = 4;
#else
inline constexpr int kInterleave = 1;
#endif

template <class V>
[[gnu::always_inline]] inline void keep_in_register(V &v) {
  if constexpr (std::is_integral_v<V>) {
    asm("" : "+r"(v));
  } else {
#if defined(BENCH_MEMORY_OPERANDS)
    asm("" : "+x"(v));
#elif defined(BENCH_SIMD_NEON)
    asm("" : "+w"(v));
#else
    asm("" : "+t"(v));  // a VFP register
#endif
  }
}
