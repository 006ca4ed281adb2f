// Kernels, check and driver of one brasmoor build (this executable is
// compiled once per build, with that build's arithmetic).
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "benchenv.h"
#include "benchtest.h"
#include "brasmoor_driver.h"
#include "mflops_common.h"
#include "mflops_expect_testing.h"
#include "mflops_suite_testing.h"
#include "mflops_testing.h"
#include "threads.h"

using namespace brasmoor;

// The shared suites' view of this build (mflops_suite_testing.h).
struct BrasmoorBuild {
  using Word = real;
  MFLOPS_SUITE_PROGRAM(brasmoor);

  static constexpr mflops_suite::ConstantRef<real> constants[] = {
      {"aval", &aval}, {"xval", &xval}, {"bval", &bval}, {"cval", &cval}, {"dval", &dval},
      {"eval", &eval}, {"fval", &fval}, {"gval", &gval}, {"hval", &hval}, {"jval", &jval},
      {"kval", &kval}, {"lval", &lval}, {"mval", &mval}, {"oval", &oval}, {"pval", &pval},
      {"qval", &qval}, {"rval", &rval}, {"sval", &sval}, {"tval", &tval}, {"uval", &uval},
      {"vval", &vval}, {"wval", &wval}, {"yval", &yval},
  };

  static std::vector<real> lanes(const real &c) { return {c}; }
  static constexpr bool doublePrecision = std::is_same_v<real, double>;
  static constexpr int errorMark = 0;

  // First word times 100000 after the given passes, as this build's
  // arithmetic gives it: strict single precision and double precision as
  // published; the fused and extended forms as they round (deterministic).
  static std::vector<mflops_suite::Expected> checkValues() {
#if defined(BRASMOOR_DOUBLE)
    return {{10000, 76384, 66065}, {1000, 97072, 95370}, {10, 99969, 99951}};
#elif defined(BRASMOOR_EXTENDED)
    return {{5000, 86723, 79927},  {500, 98518, 97642},  {5, 99984, 99975},
            {10000, 76384, 66065}, {1000, 97072, 95370}, {10, 99969, 99951}};
#elif defined(BRASMOOR_FUSED) && defined(FP_FAST_FMAF)
    return {{10000, 76406, 66015}, {1000, 97075, 95363}, {10, 99969, 99951},
            {5000, 86735, 79897},  {500, 98519, 97639},  {5, 99984, 99975}};
#else
    return {{10000, 76406, 66014}, {1000, 97075, 95363}, {10, 99969, 99951},
            {5000, 86735, 79897},  {500, 98519, 97638},  {5, 99984, 99975}};
#endif
  }
  static std::vector<mflops_suite::SpeedCase> speeds() {
    return {{3200, 32, 10000, 3.0, 341},
            {3200000, 32, 10, 0.7, 1462},
            {3200, 2, 5, 0.25, 0},
            {32000, 2, 1000, 0.0, 2147483647}};  // saturates, never undefined
  }

  static constexpr int threadWords = 3200, noPassWords = 800;
  // Sizes divisible by 8; 60 words: 8 threads of 7 words leave 4 words
  // alone, and 1, 2 and 4 divide it.
  static constexpr int smallWords[3] = {64, 128, 256}, unevenWords = 60;
  static constexpr const char *heading = " Results x 100000, 0 indicates ERRORS";
  static constexpr const char *label = BUILD_LABEL;
  static constexpr const char *input = "small run\n";
};

namespace {

void fill(int n) { mflops_suite::fill<BrasmoorBuild>(n); }

void run_kernel(int kernel, int total, int threads, int passes) {
  mflops_suite::run_kernel<BrasmoorBuild>(kernel, total, threads, passes);
}

TEST(BrasmoorKernels, WordsNotDividedByTheThreadsLeaveTheTailAndFailTheCheck) {
  for (int kernel : {0, 1}) {
    run_kernel(kernel, 3203, 8, 10);  // 400 words per thread
    EXPECT_NE(x_cpu[3199], mflops::startValue);
    for (int i = 3200; i < 3203; i++) EXPECT_EQ(x_cpu[i], mflops::startValue) << i;
    EXPECT_EQ(check(3203), 0);
    EXPECT_GT(check(3200), 99900);
  }
}

TEST(BrasmoorKernels, EveryWordOfAnyLengthIsUpdatedOnceInItsPlace) {
  // Distinct words, so that a word out of place or taken twice shows;
  // lengths around the steps of several words and their single-word tail.
  for (int n : {0, 1, 3, 7, 8, 9, 15, 16, 17, 383}) {
    static real x[400], want[400];
    for (int i = 0; i < 400; i++) x[i] = want[i] = static_cast<real>(0.5 + i * 0.001);
    for (int i = 0; i < n; i++)
      want[i] = static_cast<real>((static_cast<calc>(want[i]) + aval) * xval);
    triad(n, x, aval, xval);
    for (int i = 0; i < 400; i++) ASSERT_EQ(x[i], want[i]) << "n " << n << " word " << i;
  }
}

TEST(BrasmoorKernels, SlicesStayInside) {
  // Thread 2 of 4 owns words 200..299; nothing else moves.
  fill(400);
  xcalcs.data = x_cpu;
  xcalcs.wordsPerThread = 100;
  runrepeats = 3;
  part = 1;
  runTests(reinterpret_cast<void *>(2));
  for (int i = 0; i < 400; i++) EXPECT_EQ(x_cpu[i] != mflops::startValue, i >= 200 && i < 300) << i;
}

TEST(BrasmoorSpeed, FollowsTheBuildsOrderOfOperations) {
  // 1024 MFLOPS exactly: the double-precision build, scaling by 0.000001
  // first, comes out just below it (0.000001 is not exact in binary) and
  // truncates to 1023; in single precision that order rounds back to 1024.
#if defined(BRASMOOR_DOUBLE)
  EXPECT_EQ(speed(3200, 32, 10000, 1.0), 1023);
#elif defined(BRASMOOR_VECTORISED)
  EXPECT_EQ(speed(3200, 32, 10000, 1.0), 1024);
#else
  EXPECT_EQ(speed(3200, 32, 10000, 1.0), 1024);
#endif
  // The extended build rounds secs to single precision first: 0.1 becomes
  // 0.100000001490116, which the other builds would not notice.
#if defined(BRASMOOR_EXTENDED)
  EXPECT_EQ(speed(3200, 32, 10000, 0.1), 10239);
#endif
}

// This build's own driver tests, on the shared suites' fixture.
using BrasmoorRun = mflops_suite::Run<BrasmoorBuild>;

TEST_F(BrasmoorRun, EverySpeedIsFlushedBeforeTheNextMeasurement) {
  mem.watch();
  ASSERT_EQ(run_small(), 0);
  ASSERT_EQ(mem.conSeen.size(), 24u);
  for (size_t m = 1; m < 24; m++) {
    // The text up to the previous speed has reached both streams.
    for (const auto &[seen, all] : {std::pair{&mem.conSeen[m], &con}, {&mem.logSeen[m], &log}}) {
      ASSERT_GE(seen->size(), 12u) << m;
      EXPECT_TRUE(benchtest::format_matches(seen->substr(seen->size() - 8), "%8d")) << m;
      EXPECT_EQ(all->compare(0, seen->size(), *seen), 0) << m;
    }
    EXPECT_GT(mem.conSeen[m].size(), mem.conSeen[m - 1].size()) << m;
  }
}

int refuse_thread_one(pthread_t *t, const pthread_attr_t *a, void *(*body)(void *), void *arg) {
  if (arg == reinterpret_cast<void *>(1)) return EAGAIN;
  return pthread_create(t, a, body, arg);
}

TEST_F(BrasmoorRun, AThreadThatCannotBeCreatedEndsTheRunWithStatusOne) {
  // The first measurement with two threads cannot start its second one.
  // (Forked, not re-executed: under an emulator the test cannot exec itself.)
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        thread_create = refuse_thread_one;
        run_small();
      },
      ::testing::ExitedWithCode(1), "thread 1 could not be created");
}

}  // namespace

MFLOPS_SUITE_INSTANTIATE(Brasmoor, BrasmoorBuild)
