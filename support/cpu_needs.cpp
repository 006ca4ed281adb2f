// What this build's code may use beyond its target's baseline, from the
// compiler's predefined macros under the build's flags (on the native
// target -march=native).  Data only: nothing here runs.  What the
// features are named for a package is in the table of targets
// (targets.tsv, "needs"); cpu_check_test holds this list to it.
#include "bench_target.h"
#include "cpu_check.h"

namespace cpu_check {

const char *const needed[] = {
#if defined(__x86_64__)
#if defined(__SSE3__)
    "sse3",
#endif
#if defined(__SSSE3__)
    "ssse3",
#endif
#if defined(__SSE4_1__)
    "sse4.1",
#endif
#if defined(__SSE4_2__)
    "sse4.2",
#endif
#if defined(__POPCNT__)
    "popcnt",
#endif
#if defined(__AES__)
    "aes",
#endif
#if defined(__PCLMUL__)
    "pclmul",
#endif
#if defined(__AVX__)
    "avx",
#endif
#if defined(__AVX2__)
    "avx2",
#endif
#if defined(__FMA__)
    "fma",
#endif
#if defined(__FMA4__)
    "fma4",
#endif
#if defined(__BMI__)
    "bmi",
#endif
#if defined(__BMI2__)
    "bmi2",
#endif
#if defined(__AVX512F__)
    "avx512f",
#endif
#if defined(__AVX512VL__)
    "avx512vl",
#endif
#if defined(__AVX512BW__)
    "avx512bw",
#endif
#if defined(__AVX512DQ__)
    "avx512dq",
#endif
#if defined(__AVX512CD__)
    "avx512cd",
#endif
#if defined(__AVX512VNNI__)
    "avx512vnni",
#endif
#if defined(__AVX512IFMA__)
    "avx512ifma",
#endif
#if defined(__AVX512VBMI__)
    "avx512vbmi",
#endif
#if defined(__AVX512VBMI2__)
    "avx512vbmi2",
#endif
#if defined(__AVX512BITALG__)
    "avx512bitalg",
#endif
#if defined(__AVX512VPOPCNTDQ__)
    "avx512vpopcntdq",
#endif
#if defined(__AVX512BF16__)
    "avx512bf16",
#endif
#if defined(__GFNI__)
    "gfni",
#endif
#if defined(__VPCLMULQDQ__)
    "vpclmulqdq",
#endif
#elif defined(__aarch64__)
#if defined(__ARM_FP)
    "fp",
#endif
#if defined(__ARM_NEON)
    "asimd",
#endif
#if defined(__ARM_FEATURE_CRC32)
    "crc32",
#endif
#if defined(__ARM_FEATURE_ATOMICS)
    "atomics",
#endif
#if defined(__ARM_FEATURE_FP16_VECTOR_ARITHMETIC)
    "asimdhp",
#endif
#if defined(__ARM_FEATURE_DOTPROD)
    "asimddp",
#endif
#if defined(__ARM_FEATURE_SVE)
    "sve",
#endif
#elif defined(__arm__)
#if __ARM_ARCH >= 7
    "armv7",
#elif __ARM_ARCH >= 6
    "armv6",
#endif
#if defined(__ARM_FP) && !defined(__SOFTFP__)
    "vfp",
#endif
#if defined(__ARM_NEON)
    "neon",
#endif
#if defined(__ARM_FEATURE_FMA)
    "vfpv4",
#endif
#if defined(__ARM_FEATURE_IDIV)
    "idiva",
#endif
#endif
    nullptr,
};

// From this build's row of the table of targets (targets.tsv).
const char *const instead = BENCH_PACKAGE_REFUSAL;

}  // namespace cpu_check
