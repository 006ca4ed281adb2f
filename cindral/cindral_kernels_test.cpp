// The nine loops, their fills and the division of the work, in the build
// this executable links (one test executable per build).
#include "cindral_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "benchtest.h"
#include "fused.h"
#include "suite_name_testing.h"

#if CINDRAL_SCHEME != 0
#include <omp.h>
#endif

namespace cindral {
namespace {

// Small buffers in place of the two 64 MiB ones.
class Buffers : public ::testing::Test {
 protected:
  void SetUp() override {
    savedBytes = bufferBytes;
    bufferBytes = 1 << 20;
    xd = static_cast<double *>(malloc(bufferBytes));
    yd = static_cast<double *>(malloc(bufferBytes));
    ASSERT_NE(xd, nullptr);
    ASSERT_NE(yd, nullptr);
  }
  void TearDown() override {
    free(xd);
    free(yd);
    xd = yd = nullptr;
    bufferBytes = savedBytes;
  }
  // Element m of x or y read as bytes, whatever form the build keeps it in.
  template <class T>
  static T element(const void *buffer, int m) {
    T v;
    memcpy(&v, static_cast<const char *>(buffer) + m * sizeof(T), sizeof v);
    return v;
  }
  template <class T>
  static T xAt(int m) {
    return element<T>(xd, m);
  }
  template <class T>
  static T yAt(int m) {
    return element<T>(yd, m);
  }
  size_t savedBytes = 0;
};
using SUITE(Buffers) = Buffers;

TEST(SUITE(Counts), DoubleTestsCoverWAndTheOthersTwiceAsMany) {
  for (int test = 1; test <= kTests; test++) {
    const bool dble = test % 3 == 1;
    EXPECT_EQ(elementCount(test, 250), dble ? 250 : 500) << "test " << test;
    EXPECT_EQ(groupCount(elementCount(test, 250)), dble ? 63 : 125) << "test " << test;
    EXPECT_EQ(elementCount(test, 8192000), dble ? 8192000 : 16384000) << "test " << test;
  }
}

TEST(SUITE(Counts), BytesPerPassAreBothArraysButYAloneForCopies) {
  for (int test = 1; test <= kTests; test++)
    EXPECT_EQ(kTestTable[test - 1].bytesPerDouble, test <= 6 ? 16 : 8) << "test " << test;
}

struct ShareCase {
  int count, nthreads;
  std::vector<StaticShare> shares;  // per thread: first, count
};

TEST(SUITE(StaticShare), DividesLikeTheStaticSchedule) {
  const ShareCase cases[] = {
      // Groups of a double pass at w = 250 among four threads.
      {63, 4, {{0, 16}, {16, 16}, {32, 16}, {48, 15}}},
      // Passes of an attempt: three among four threads, the last idle.
      {3, 4, {{0, 1}, {1, 1}, {2, 1}, {3, 0}}},
      {25600, 4, {{0, 6400}, {6400, 6400}, {12800, 6400}, {19200, 6400}}},
      // The first attempt at the two largest sizes: thread 0 alone.
      {1, 4, {{0, 1}, {1, 0}, {1, 0}, {1, 0}}},
      // More threads than groups: the ones beyond take none.
      {2, 8, {{0, 1}, {1, 1}, {2, 0}, {2, 0}, {2, 0}, {2, 0}, {2, 0}, {2, 0}}},
      {125, 1, {{0, 125}}},
      {10, 3, {{0, 4}, {4, 3}, {7, 3}}},
  };
  for (const auto &c : cases)
    for (int t = 0; t < c.nthreads; t++) {
      StaticShare s = static_schedule(c.count, c.nthreads, t);
      EXPECT_EQ(s.first, c.shares[t].first)
          << c.count << " among " << c.nthreads << ", thread " << t;
      EXPECT_EQ(s.count, c.shares[t].count)
          << c.count << " among " << c.nthreads << ", thread " << t;
    }
}

TEST(SUITE(StaticShare), BlocksFollowOneAnotherAndCoverEverything) {
  for (int nthreads = 1; nthreads <= 16; nthreads++)
    for (int count = 0; count <= 100; count++) {
      int next = 0;
      for (int t = 0; t < nthreads; t++) {
        StaticShare s = static_schedule(count, nthreads, t);
        ASSERT_EQ(s.first, next) << count << " among " << nthreads << ", thread " << t;
        ASSERT_TRUE(s.count == count / nthreads || s.count == count / nthreads + 1);
        next += s.count;
      }
      ASSERT_EQ(next, count) << count << " among " << nthreads;
    }
}

TEST_F(SUITE(Buffers), FillsPutTheStartingValues) {
  const int w = 250;
  fillTest(3, w);
  for (int m = 0; m < 500; m++) {
    ASSERT_EQ(xAt<int32_t>(m), 0) << m;
    ASSERT_EQ(yAt<int32_t>(m), m == 499 ? 1 : 0) << m;
  }
  fillTest(7, w);
  for (int m = 0; m < 254; m++) {
    ASSERT_EQ(xAt<double>(m), 0.0) << m;
    ASSERT_EQ(yAt<double>(m), double(m)) << m;
  }
  fillTest(8, w);
  for (int m = 0; m < 504; m++) ASSERT_EQ(yAt<float>(m), float(m)) << m;
  fillTest(9, w);
  for (int m = 0; m < 504; m++) ASSERT_EQ(yAt<int32_t>(m), m) << m;
  // The double tests at w = 250 read elements 250 and 251 too: defined.
  fillTest(4, w);
  for (int m = 0; m < 252; m++) {
    ASSERT_EQ(xAt<double>(m), 0.0) << m;
    ASSERT_EQ(yAt<double>(m), 1.0) << m;
  }
}

// What x holds after n passes of a test when each element is handled
// exactly once per pass.
double expectedX(int test, int m, int elements, int n) {
  switch (test) {
    case 1: {
      double x = 1.0;
      for (int p = 0; p < n; p++) x = madd(kScaleDble, 1.0, x);
      return x;
    }
    case 2: {
      float x = 1.0f;
      for (int p = 0; p < n; p++) x = madd(kScaleSngl, 1.0f, x);
      return x;
    }
    case 3:
      return m == elements - 1 ? n : 0;
    case 4:
    case 5:
    case 6:
      return n;
    default:
      return m;
  }
}

double xValue(int test, int m) {
  switch (kTestTable[test - 1].elem) {
    case Elem::Dble: {
      double v;
      memcpy(&v, reinterpret_cast<const char *>(xd) + 8 * m, 8);
      return v;
    }
    case Elem::Sngl: {
      float v;
      memcpy(&v, reinterpret_cast<const char *>(xd) + 4 * m, 4);
      return v;
    }
    default: {
      int32_t v;
      memcpy(&v, reinterpret_cast<const char *>(xd) + 4 * m, 4);
      return v;
    }
  }
}

// Every element of every group gets the operation once per pass: at
// w = 250 that includes the double elements 250 and 251 beyond w, and the
// copy leaves the fill's extra elements beyond the last group alone.
void checkFinalState(int w, int n) {
  for (int test = 1; test <= kTests; test++) {
    fillTest(test, w);
    runPasses(test, w, n);
    const int c = elementCount(test, w);
    const int covered = 4 * groupCount(c);
    for (int m = 0; m < covered; m++)
      ASSERT_EQ(xValue(test, m), expectedX(test, m, c, n)) << "test " << test << " element " << m;
    if (test >= 7) {
      for (int m = covered; m < c + 4; m++)
        ASSERT_EQ(xValue(test, m), 0.0) << "test " << test << " element " << m;
    }
  }
}

#if CINDRAL_SCHEME != 2
TEST_F(SUITE(Buffers), EveryPassHandlesEveryElementOnce) {
  checkFinalState(250, 7);
  checkFinalState(1000, 3);
}
#else
// Passes of different threads meet in x, so only one thread gives exact
// final values; the copies are exact with any team.
TEST_F(SUITE(Buffers), EveryPassHandlesEveryElementOnceWithOneThread) {
  const int team = omp_get_max_threads();
  omp_set_num_threads(1);
  checkFinalState(250, 7);
  checkFinalState(1000, 3);
  omp_set_num_threads(team);
}

TEST_F(SUITE(Buffers), ConcurrentPassesStayInRange) {
  const int w = 1000, n = 50;
  for (int test : {4, 5, 6}) {
    fillTest(test, w);
    runPasses(test, w, n);
    for (int m = 0; m < elementCount(test, w); m++) {
      ASSERT_GE(xValue(test, m), 1.0) << "test " << test << " element " << m;
      ASSERT_LE(xValue(test, m), n) << "test " << test << " element " << m;
    }
  }
  for (int test : {7, 8, 9}) {
    fillTest(test, w);
    runPasses(test, w, n);
    for (int m = 0; m < elementCount(test, w); m++)
      ASSERT_EQ(xValue(test, m), m) << "test " << test << " element " << m;
  }
}
#endif

#if CINDRAL_SCHEME == 0
TEST_F(SUITE(Buffers), IntegerMultiplyTestChangesOnlyTheLastElement) {
  const int w = 250;
  for (int n : {1, 2, 5}) {
    fillTest(3, w);
    runPasses(3, w, n);
    for (int m = 0; m < 499; m++) ASSERT_EQ(xAt<int32_t>(m), 0) << m;
    EXPECT_EQ(xAt<int32_t>(499), n);
  }
}
#endif

// The work must not disappear: four times the passes take clearly longer.
// The OpenMP builds run it with a team of one: what is checked is the
// compiled pass loop, and a loaded machine makes the start of a larger
// team cost more than the passes.
TEST_F(SUITE(Buffers), FourTimesThePassesTakeMoreThanTwiceAsLong) {
#ifdef BENCH_SANITIZED
  GTEST_SKIP() << "timing is not measured under a sanitizer";
#endif
#if CINDRAL_SCHEME != 0
  const int team = omp_get_max_threads();
  omp_set_num_threads(1);
#endif
  const int w = 16000;
  for (int test = 1; test <= kTests; test++) {
    EXPECT_TRUE(benchtest::work_scales([&](int times) {
      fillTest(test, w);
      return benchtest::seconds_of([&] { runPasses(test, w, 100 * times); });
    })) << "test "
        << test;
  }
#if CINDRAL_SCHEME != 0
  omp_set_num_threads(team);
#endif
}

}  // namespace
}  // namespace cindral
