// velshade's vector kernels, check and driver.
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "benchenv.h"
#include "benchtest.h"
#include "mflops_common.h"
#include "mflops_expect_testing.h"
#include "mflops_suite_testing.h"
#include "mflops_testing.h"
#include "threads.h"
#include "velshade_driver.h"

using namespace velshade;

// The shared suites' view of velshade (mflops_suite_testing.h).
struct VelshadeBuild {
  using Word = float;
  MFLOPS_SUITE_PROGRAM(velshade);
  static constexpr auto &resultchars = velshade::resultchars;

  static constexpr mflops_suite::ConstantRef<v4sf> constants[] = {
      {"av", &av}, {"xv", &xv}, {"bv", &bv}, {"cv", &cv}, {"dv", &dv}, {"ev", &ev},
      {"fv", &fv}, {"gv", &gv}, {"hv", &hv}, {"jv", &jv}, {"kv", &kv}, {"lv", &lv},
      {"mv", &mv}, {"ov", &ov}, {"pv", &pv}, {"qv", &qv}, {"rv", &rv}, {"sv", &sv},
      {"tv", &tv}, {"uv", &uv}, {"vv", &vv}, {"wv", &wv}, {"yv", &yv},
  };

  static std::vector<float> lanes(const v4sf &c) {
    return {v4lane(c, 0), v4lane(c, 1), v4lane(c, 2), v4lane(c, 3)};
  }
  static constexpr bool doublePrecision = false;
  static constexpr int errorMark = 12345;

  // Those of strict single precision.
  static std::vector<mflops_suite::Expected> checkValues() {
    return {{10000, 76406, 66014}, {1000, 97075, 95363}, {10, 99969, 99951}};
  }
  // Scaled by a millionth first, in single precision.
  static std::vector<mflops_suite::SpeedCase> speeds() {
    return {{3072, 32, 10000, 3.0, 327},
            {3072000, 2, 10, 0.25, 245},
            {3072, 32, 10000, 0.0, 2147483647}};
  }

  static constexpr int threadWords = 3072, noPassWords = 768;
  // Sizes whose slices are whole groups of four for every thread count;
  // 100 words: 1, 2 and 4 threads cover them (slices of 100, 50 and 25
  // words, the last two with a scalar tail); 8 threads of 12 leave 4.
  static constexpr int smallWords[3] = {96, 192, 384}, unevenWords = 100;
  static constexpr const char *heading = " Results x 100000, 12345 indicates ERRORS";
  static constexpr const char *label = "NEON Intrinsics v1.0";
  static constexpr const char *input = "vector run\n";
};

namespace {

void fill(float *x, int n) {
  for (int i = 0; i < n; i++) x[i] = mflops::startValue;
}

// brasmoor's scalar arithmetic, every operation rounded to single
// precision: what each lane must compute.
float scalar_triad(float X) {
  const mflops::Constants &k = mflops::constants;
  return (X + k.a) * k.x;
}
float scalar_triadplus2(float X) {
  const mflops::Constants &k = mflops::constants;
  return (X + k.a) * k.b - (X + k.c) * k.d + (X + k.e) * k.f - (X + k.g) * k.h + (X + k.j) * k.k -
         (X + k.l) * k.m + (X + k.o) * k.p - (X + k.q) * k.r + (X + k.s) * k.t - (X + k.u) * k.v +
         (X + k.w) * k.y;
}

TEST(VelshadeKernels, ASliceOf384WordsIsExactlyItsOwn) {
  // Thread 1 of 8 at the smallest size: words 384..767.
  for (int kernel : {0, 1}) {
    fill(x_cpu, 3072);
    xcalcs.data = x_cpu;
    xcalcs.wordsPerThread = 384;
    runrepeats = 1;
    part = kernel;
    runTests(reinterpret_cast<void *>(1));
    const float once =
        kernel == 0 ? scalar_triad(mflops::startValue) : scalar_triadplus2(mflops::startValue);
    for (int i = 0; i < 3072; i++) {
      const bool own = i >= 384 && i < 768;
      ASSERT_EQ(x_cpu[i], own ? once : mflops::startValue) << "part " << kernel << " word " << i;
    }
  }
}

TEST(VelshadeKernels, SlicesOfAnyLengthEndInAScalarTail) {
  // Distinct words, so that a lane or a word out of place shows.
  for (int n : {1, 2, 3, 4, 5, 7, 9, 31, 32, 33, 36, 383}) {
    static float x[400], want[400];
    for (int i = 0; i < 400; i++) x[i] = want[i] = 0.5f + i * 0.001f;
    for (int i = 0; i < n; i++) want[i] = scalar_triadplus2(scalar_triad(want[i]));
    triad(n, av, xv, x);
    triadplus2(n, av, bv, cv, dv, ev, fv, gv, hv, jv, kv, lv, mv, ov, pv, qv, rv, sv, tv, uv, vv,
               wv, yv, x);
    for (int i = 0; i < 400; i++) ASSERT_EQ(x[i], want[i]) << "n " << n << " word " << i;
  }
}

// velshade's own driver tests, on the shared suites' fixture.
using VelshadeRun = mflops_suite::Run<VelshadeBuild>;

TEST_F(VelshadeRun, RowLabelIsShownBeforeTheRowIsMeasured) {
  mem.watch();
  ASSERT_EQ(run_small(), 0);
  ASSERT_EQ(mem.conSeen.size(), 24u);
  const char *labels[4] = {" 1T ", " 2T ", " 4T ", " 8T "};
  for (size_t m = 0; m < 24; m++) {
    const std::string &seen = mem.conSeen[m];
    ASSERT_GE(seen.size(), 8u);
    if (m % 6 == 0) {
      // The console has the label; the log has every row before it.
      EXPECT_EQ(seen.substr(seen.size() - 4), labels[m / 6]) << m;
      const std::string &log = mem.logSeen[m];
      if (m > 0) {
        ASSERT_GE(log.size(), 53u) << m;
        EXPECT_EQ(log.back(), '\n') << m;
        EXPECT_EQ(log.substr(log.size() - 53, 4), labels[m / 6 - 1]) << m;
      }
    } else {
      EXPECT_TRUE(benchtest::format_matches(seen.substr(seen.size() - 8), "%8d")) << m;
    }
    EXPECT_EQ(mem.con.compare(0, seen.size(), seen), 0) << m;
  }
}

}  // namespace

MFLOPS_SUITE_INSTANTIATE(Velshade, VelshadeBuild)
