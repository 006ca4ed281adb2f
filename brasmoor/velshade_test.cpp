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
#include "mflops_testing.h"
#include "threads.h"
#include "velshade_driver.h"

namespace {

using namespace velshade;

void fill(float *x, int n) {
  for (int i = 0; i < n; i++) x[i] = mflops::startValue;
}

void run_kernel(int kernel, int total, int threads, int passes) {
  fill(x_cpu, total);
  xcalcs.data = x_cpu;
  xcalcs.wordsPerThread = total / threads;
  runrepeats = passes;
  part = kernel;
  run_threads(0, threads - 1, runTests);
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

TEST(VelshadeConstants, EveryLaneHoldsTheScalarConstant) {
  const struct {
    const char *name;
    const v4sf &vec;
    uint32_t bits;
  } table[] = {
      {"av", av, 0x37A7C5AC}, {"xv", xv, 0x3F7FFCB9}, {"bv", bv, 0x3F7FFEB0},
      {"cv", cv, 0x37388CA4}, {"dv", dv, 0x3F80005C}, {"ev", ev, 0x3749539C},
      {"fv", fv, 0x3F7FFF7A}, {"gv", gv, 0x375A1A93}, {"hv", hv, 0x3F80006D},
      {"jv", jv, 0x376AE18B}, {"kv", kv, 0x3F7FFF9B}, {"lv", lv, 0x377BA882},
      {"mv", mv, 0x3F80007E}, {"ov", ov, 0x378637BD}, {"pv", pv, 0x3F7FFFBD},
      {"qv", qv, 0x378E9B39}, {"rv", rv, 0x3F80008F}, {"sv", sv, 0x3796FEB5},
      {"tv", tv, 0x3F800097}, {"uv", uv, 0x379F6230}, {"vv", vv, 0x3F80009F},
      {"wv", wv, 0x37B02928}, {"yv", yv, 0x3F8000B0},
  };
  for (const auto &c : table)
    for (int lane = 0; lane < 4; lane++)
      EXPECT_EQ(std::bit_cast<uint32_t>(v4lane(c.vec, lane)), c.bits) << c.name << " " << lane;
}

TEST(VelshadeKernels, CheckValuesAreThoseOfStrictSinglePrecision) {
  const struct {
    int passes, triad, triadplus2;
  } table[] = {{10000, 76406, 66014}, {1000, 97075, 95363}, {10, 99969, 99951}};
  for (const auto &e : table) {
    run_kernel(0, 64, 1, e.passes);
    EXPECT_EQ(check(64), e.triad) << e.passes;
    EXPECT_EQ(opwd.load(), 2);
    run_kernel(1, 64, 1, e.passes);
    EXPECT_EQ(check(64), e.triadplus2) << e.passes;
    EXPECT_EQ(opwd.load(), 32);
  }
}

TEST(VelshadeKernels, OneAndEightThreadsLeaveIdenticalWords) {
  static float one[3072];
  for (int kernel : {0, 1}) {
    run_kernel(kernel, 3072, 1, 50);
    memcpy(one, x_cpu, sizeof one);
    run_kernel(kernel, 3072, 8, 50);
    EXPECT_EQ(memcmp(one, x_cpu, sizeof one), 0) << "part " << kernel;
    EXPECT_NE(one[0], mflops::startValue);
  }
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
  for (int n : {1, 2, 3, 4, 5, 7, 9, 383}) {
    static float x[400], want[400];
    for (int i = 0; i < 400; i++) x[i] = want[i] = 0.5f + i * 0.001f;
    for (int i = 0; i < n; i++) want[i] = scalar_triadplus2(scalar_triad(want[i]));
    triad(n, av, xv, x);
    triadplus2(n, av, bv, cv, dv, ev, fv, gv, hv, jv, kv, lv, mv, ov, pv, qv, rv, sv, tv, uv, vv,
               wv, yv, x);
    for (int i = 0; i < 400; i++) ASSERT_EQ(x[i], want[i]) << "n " << n << " word " << i;
  }
}

TEST(VelshadeKernels, NoPassesChangeNothingAndLeaveOpwd) {
  for (int kernel : {0, 1, 2}) {
    opwd = 7;
    run_kernel(kernel, 768, 4, kernel == 2 ? 10 : 0);
    EXPECT_EQ(opwd.load(), 7);
    EXPECT_EQ(std::count(x_cpu, x_cpu + 768, mflops::startValue), 768);
  }
}

TEST(VelshadeCheck, TwelveThousandThreeHundredFortyFiveMarksAWordThatDiffers) {
  fill(x_cpu, 1000);
  EXPECT_EQ(check(1000), 99999);
  for (int at : {1, 500, 999}) {
    fill(x_cpu, 1000);
    x_cpu[at] = 0.5f;
    EXPECT_EQ(check(1000), 12345) << at;
  }
}

TEST(VelshadeSpeed, ScalesByAMillionthFirstInSinglePrecision) {
  EXPECT_EQ(speed(3072, 32, 10000, 3.0), 327);
  EXPECT_EQ(speed(3072000, 2, 10, 0.25), 245);
  EXPECT_EQ(speed(3072, 32, 10000, 0.0), 2147483647);
}

// One thread's passes over the smallest size, without the driver.
void passes_of(int kernel, int passes) {
  fill(x_cpu, 3072);
  xcalcs.data = x_cpu;
  xcalcs.wordsPerThread = 3072;
  runrepeats = passes;
  part = kernel;
  runTests(nullptr);
}

TEST(VelshadeKernels, WorkScalesWithThePasses) {
  // If the compiler dropped or merged passes, four times the passes would
  // not take clearly longer.
  for (int kernel : {0, 1}) {
    const int k = kernel == 0 ? 400 : 50;
    EXPECT_TRUE(benchtest::work_scales([&](int times) {
      return benchtest::seconds_of([&] { passes_of(kernel, k * times); });
    })) << "part "
        << kernel;
  }
}

const std::string tableHeading = " Results x 100000, 12345 indicates ERRORS";

class VelshadeRun : public ::testing::Test {
 protected:
  // Sizes whose slices are whole groups of four for every thread count.
  int run_small(int w0 = 96, int w1 = 192, int w2 = 384) {
    return mflops_testing::run_small(mem, program, w0, w1, w2);
  }
  std::vector<int> small_row() { return mflops_testing::small_row(program); }
  mflops_expect::SysInfo sysinfo() { return mflops_testing::sysinfo(); }

  const mflops_testing::Program program = {words, repeats, run, run_kernel, check};
  const mflops_testing::KeepSizes keep{program};
  mflops_testing::MemRun mem{"vector run\n"};
};

TEST_F(VelshadeRun, ConsoleAndLogHoldTheWholeRecordInOrder) {
  const std::vector<int> row = small_row();
  ASSERT_EQ(run_small(), 0);
  const auto table = mflops_expect::table(tableHeading, row);
  EXPECT_TRUE(mflops_expect::console_ok(mem.con, sysinfo(), "NEON Intrinsics v1.0", table));
  EXPECT_TRUE(mflops_expect::record_ok(mem.log, sysinfo(), "NEON Intrinsics v1.0", table,
                                       "vector run\n\n"));
  EXPECT_EQ(std::string(resultchars),
            mem.con.substr(mem.con.find(tableHeading)).substr(0, strlen(resultchars)));
}

TEST_F(VelshadeRun, AnUnevenSizeIsMarkedWhereTheThreadsMissedWords) {
  // 100 words: 1, 2 and 4 threads cover them (slices of 100, 50 and 25
  // words, the last two with a scalar tail); 8 threads of 12 leave 4.
  ASSERT_EQ(run_small(100), 0);
  const auto rows = mflops_testing::check_rows(mem.con, tableHeading);
  ASSERT_EQ(rows.size(), 4u) << mem.con;
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 6; c++)
      EXPECT_EQ(rows[r][c] == 12345, r == 3 && c % 3 == 0) << r << "," << c;
}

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
