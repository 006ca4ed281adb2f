// The modules: final values, the factor t, thread rows, the closing
// section's arithmetic, and that every module really does its work.
#include "whetstone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "benchenv.h"
#include "benchtest.h"
#include "quennick.h"
#include "threads.h"

namespace quennick {
namespace {

void *as_arg(int thread) { return reinterpret_cast<void *>(static_cast<intptr_t>(thread)); }

// Keeps the loop-count globals of one test from leaking into the next.
class Modules : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = {x100, n1mult, n3mult, n7mult, repeatPasses, test};
    x100 = 100;
    set_loop_counts();
    memset(results, 0, sizeof results);
    memset(score, 0, sizeof score);
    memset(timec, 0, sizeof timec);
  }
  void TearDown() override {
    x100 = saved[0], n1mult = saved[1], n3mult = saved[2], n7mult = saved[3];
    repeatPasses = saved[4], test = saved[5];
    set_loop_counts();
  }
  // Module m on the calling thread as thread number `thread`.
  void run_module(int m, int passes, int thread = 0) {
    test = m;
    repeatPasses = passes;
    start_time();
    whetstones(as_arg(thread));
  }
  std::array<int, 6> saved;
};

TEST(Constants, StoredFormsAndComplement) {
  EXPECT_EQ(std::bit_cast<uint32_t>(t0), 0x3EFFFFF8u);
  EXPECT_EQ(std::bit_cast<uint32_t>(t1), 0x3F000004u);
  EXPECT_EQ(t0, 0.49999975f);
  EXPECT_EQ(t1, 0.50000025f);
  EXPECT_EQ(1.0f - t0, t1);
  EXPECT_EQ(1.0f - t1, t0);
}

// The integer modules end on the same values whatever the passes.
TEST_F(Modules, IfFixptAndEqualValuesForAnyPasses) {
  for (int passes : {1, 2, 3, 7}) {
    for (int m : {3, 4, 7}) run_module(m, passes);
    EXPECT_EQ(results[0][3], 1.0f) << passes;
    EXPECT_EQ(results[0][4], 12.0f) << passes;
    EXPECT_EQ(results[0][7], 3.0f) << passes;
  }
}

// One pass of modules 1, 2 and 5 uses t0; the next pass 1 - t0 = t1.
TEST_F(Modules, FactorIsT0InTheFirstPassThenAlternates) {
  auto module1 = [](float t, float w[4]) {
    for (int i = 0; i < 12 * 100 * 10; i++) {
      w[0] = (w[0] + w[1] + w[2] - w[3]) * t;
      w[1] = (w[0] + w[1] - w[2] + w[3]) * t;
      w[2] = (w[0] - w[1] + w[2] + w[3]) * t;
      w[3] = (-w[0] + w[1] + w[2] + w[3]) * t;
    }
  };
  float w[4] = {1.0f, -1.0f, -1.0f, -1.0f};
  module1(t0, w);
  float afterOne = w[3];
  module1(t1, w);
  float afterTwo = w[3];
  float other[4] = {1.0f, -1.0f, -1.0f, -1.0f};
  module1(t1, other);
  ASSERT_NE(other[3], afterOne);  // the two factors are told apart

  run_module(1, 1);
  EXPECT_EQ(results[0][1], afterOne);
  run_module(1, 2);
  EXPECT_EQ(results[0][1], afterTwo);

  // Module 5 with one iteration: x and y from 0.5 with the factor t0.
  n5 = 2;
  run_module(5, 1);
  float x = 0.5f, y = 0.5f;
  x = t0 * atan(t2 * sin(x) * cos(x) / (cos(x + y) + cos(x - y) - 1.0));
  y = t0 * atan(t2 * sin(y) * cos(y) / (cos(x + y) + cos(x - y) - 1.0));
  EXPECT_EQ(results[0][5], y);
  float yWithT1 = t1 * atan(t2 * sin(0.5f) * cos(0.5f) / (cos(x + 0.5f) + cos(x - 0.5f) - 1.0));
  EXPECT_NE(results[0][5], yWithT1);
}

TEST_F(Modules, CosWithoutIterationsKeepsItsStartValue) {
  for (int count : {1, 0, -3}) {
    n5 = count;
    results[0][5] = -1.0f;
    run_module(5, 3);
    EXPECT_EQ(results[0][5], 0.5f) << count;
  }
}

// Final values the modules reach with the standard counts and one pass:
// bounded, finite and of the known sign, so a module computing garbage or
// nothing shows.
TEST_F(Modules, FloatingPointModulesStayBounded) {
  for (int m = 1; m <= 8; m++) run_module(m, 1);
  for (int m = 1; m <= 8; m++) EXPECT_TRUE(std::isfinite(results[0][m])) << m;
  EXPECT_GT(results[0][6], 0.5f);  // MFLOPS 3 converges near 1
  EXPECT_LT(results[0][6], 1.0f);
  EXPECT_GT(results[0][8], 0.75f);  // x^(1/(2 t1)) creeps from 0.75 towards 1
  EXPECT_LT(results[0][8], 1.0f);
  EXPECT_GT(std::fabs(results[0][1]), 0.0f);
  EXPECT_LT(std::fabs(results[0][1]), 2.0f);
  EXPECT_LT(std::fabs(results[0][2]), 2.0f);
  EXPECT_LT(std::fabs(results[0][5]), 1.0f);
}

// Threads 1..8 at once leave rows identical to one another and to the
// calibration thread's row, and touch no other row.
TEST_F(Modules, EveryThreadLeavesTheSameRow) {
  const float sentinel = -7.0f;
  for (int m = 1; m <= 8; m++) {
    for (int r = 0; r < 65; r++) results[r][m] = sentinel;
    run_module(m, 3, 0);
    test = m;
    start_time();
    run_threads(1, 8, whetstones);
    for (int i = 1; i <= 8; i++)
      EXPECT_EQ(std::bit_cast<uint32_t>(results[i][m]), std::bit_cast<uint32_t>(results[0][m]))
          << "module " << m << " thread " << i;
    for (int r = 9; r < 65; r++) ASSERT_EQ(results[r][m], sentinel) << r;
    EXPECT_TRUE(results_consistent(8));
  }
}

TEST_F(Modules, CalibrationThreadWritesRowZeroOnly) {
  for (int r = 1; r < 65; r++) std::fill(results[r], results[r] + 9, -7.0f);
  for (int r = 1; r < 66; r++) std::fill(score[r], score[r] + 10, -7.0);
  for (int r = 1; r < 66; r++) std::fill(timec[r], timec[r] + 10, -7.0);
  start_time();
  repeatPasses = 1;
  for (test = 1; test <= 8; test++) run_threads(0, 0, whetstones);
  for (int m = 1; m <= 8; m++) {
    EXPECT_NE(results[0][m], 0.0f) << m;
    EXPECT_GT(timec[0][m], 0.0) << m;
    EXPECT_GT(score[0][m], 0.0) << m;
  }
  for (int r = 1; r < 65; r++)
    for (int c = 0; c < 9; c++) ASSERT_EQ(results[r][c], -7.0f) << r << "," << c;
  for (int r = 1; r < 66; r++)
    for (int c = 0; c < 10; c++) {
      ASSERT_EQ(score[r][c], -7.0) << r << "," << c;
      ASSERT_EQ(timec[r][c], -7.0) << r << "," << c;
    }
}

// The closing section: secs of modules 1, 3 and 7 divided by their extra
// factor, the time and rate stored, column 9 reset by module 1 and summed.
TEST_F(Modules, ClosingSectionTimesAndRates) {
  struct Case {
    int m;
    double ops;  // per pass at the base count
    int divisor;
  };
  const Case cases[] = {{1, 16.0 * n1, n1mult}, {2, 96.0 * n2, 1}, {3, 3.0 * n3, n3mult},
                        {4, 15.0 * n4, 1},      {5, 26.0 * n5, 1}, {6, 6.0 * n6, 1},
                        {7, 3.0 * n7, n7mult},  {8, 4.0 * n8, 1}};
  timec[2][9] = 99.0;
  double sum = 0;
  for (const Case &c : cases) {
    run_module(c.m, 3, 2);
    double elapsed = theseSecs - startSecs;
    EXPECT_DOUBLE_EQ(secs * c.divisor, elapsed) << c.m;
    EXPECT_EQ(timec[2][c.m], secs) << c.m;
    EXPECT_DOUBLE_EQ(score[2][c.m], c.ops * 3 / (secs * 1000000.0)) << c.m;
    sum += secs;
    EXPECT_DOUBLE_EQ(timec[2][9], sum) << c.m;
  }
}

// A rate needs the operations counted to be done.  A module run with four
// times the iterations, or four times the passes, must take clearly longer;
// a loop the compiler folded or hoisted takes no longer.
using Clock = std::chrono::steady_clock;

double seconds_of(int m, int passes) {
  test = m;
  repeatPasses = passes;
  auto begin = Clock::now();
  start_time();
  whetstones(as_arg(1));
  return std::chrono::duration<double>(Clock::now() - begin).count();
}

// Passes enough for some 20 ms; a folded loop never gets there.
int passes_for_20ms(int m) {
  int passes = 1;
  while (seconds_of(m, passes) < 0.02) {
    passes *= 2;
    if (passes >= 1 << 18) return 0;
  }
  return passes;
}

int *count_of(int m) {
  int *counts[9] = {nullptr, &n1, &n2, &n3, &n4, &n5, &n6, &n7, &n8};
  return counts[m];
}

class WorkScales : public Modules, public ::testing::WithParamInterface<int> {};

TEST_P(WorkScales, FourTimesTheIterationsTakesLonger) {
  const int m = GetParam();
  int *count = count_of(m);
  const int base = *count;
  const int passes = passes_for_20ms(m);
  ASSERT_GT(passes, 0) << "module " << m << " takes no time: its loop is gone";
  EXPECT_TRUE(benchtest::work_scales([&](int times) {
    *count = base * times;
    double s = seconds_of(m, passes);
    *count = base;
    return s;
  })) << "module "
      << m;
}

TEST_P(WorkScales, FourTimesThePassesTakesLonger) {
  const int m = GetParam();
  const int passes = passes_for_20ms(m);
  ASSERT_GT(passes, 0) << "module " << m << " takes no time: its loop is gone";
  EXPECT_TRUE(benchtest::work_scales([&](int times) { return seconds_of(m, passes * times); }))
      << "module " << m;
}

INSTANTIATE_TEST_SUITE_P(EachModule, WorkScales, ::testing::Range(1, 9));

}  // namespace
}  // namespace quennick
