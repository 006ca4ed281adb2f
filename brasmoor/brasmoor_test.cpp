// Kernels, check and driver of one brasmoor build (this executable is
// compiled once per build, with that build's arithmetic).
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "benchenv.h"
#include "benchtest.h"
#include "brasmoor_driver.h"
#include "mflops_common.h"
#include "mflops_expect_testing.h"
#include "mflops_testing.h"
#include "threads.h"

namespace {

using namespace brasmoor;

// What this build's arithmetic is, for the expectations below.
#if defined(BRASMOOR_DOUBLE)
constexpr bool doublePrecision = true;
#else
constexpr bool doublePrecision = false;
#endif

void fill(int n) {
  for (int i = 0; i < n; i++) x_cpu[i] = mflops::startValue;
}

// One measurement's work without the driver: total words over T threads.
void run_kernel(int kernel, int total, int threads, int passes) {
  fill(total);
  xcalcs.data = x_cpu;
  xcalcs.wordsPerThread = total / threads;
  runrepeats = passes;
  part = kernel;
  run_threads(0, threads - 1, runTests);
}

struct Constant {
  const char *name;
  real value;
  double decimal;
  uint32_t bits;
};

TEST(BrasmoorConstants, AreTheSinglePrecisionValuesOfTheirDecimals) {
  const Constant table[] = {
      {"aval", aval, 0.000020, 0x37A7C5AC}, {"xval", xval, 0.999950, 0x3F7FFCB9},
      {"bval", bval, 0.999980, 0x3F7FFEB0}, {"cval", cval, 0.000011, 0x37388CA4},
      {"dval", dval, 1.000011, 0x3F80005C}, {"eval", eval, 0.000012, 0x3749539C},
      {"fval", fval, 0.999992, 0x3F7FFF7A}, {"gval", gval, 0.000013, 0x375A1A93},
      {"hval", hval, 1.000013, 0x3F80006D}, {"jval", jval, 0.000014, 0x376AE18B},
      {"kval", kval, 0.999994, 0x3F7FFF9B}, {"lval", lval, 0.000015, 0x377BA882},
      {"mval", mval, 1.000015, 0x3F80007E}, {"oval", oval, 0.000016, 0x378637BD},
      {"pval", pval, 0.999996, 0x3F7FFFBD}, {"qval", qval, 0.000017, 0x378E9B39},
      {"rval", rval, 1.000017, 0x3F80008F}, {"sval", sval, 0.000018, 0x3796FEB5},
      {"tval", tval, 1.000018, 0x3F800097}, {"uval", uval, 0.000019, 0x379F6230},
      {"vval", vval, 1.000019, 0x3F80009F}, {"wval", wval, 0.000021, 0x37B02928},
      {"yval", yval, 1.000021, 0x3F8000B0},
  };
  for (const Constant &c : table) {
    // The bits are the single-precision rounding of the decimal, and the
    // build holds exactly that value (widened in double precision).
    EXPECT_EQ(std::bit_cast<uint32_t>(static_cast<float>(c.decimal)), c.bits) << c.name;
    EXPECT_EQ(c.value, static_cast<real>(std::bit_cast<float>(c.bits))) << c.name;
  }
  EXPECT_EQ(std::bit_cast<uint32_t>(mflops::startValue), 0x3F7FFFEFu);
  if (doublePrecision) {
    EXPECT_EQ(static_cast<double>(aval), 1.9999999494757503e-05);
    EXPECT_EQ(static_cast<double>(mflops::startValue), 0.9999989867210388);
  }
}

// First word times 100000 after the given passes, as this build's
// arithmetic gives it: strict single precision and double precision as
// published; the fused and extended forms as they round (deterministic).
struct Expected {
  int passes, triad, triadplus2;
};

std::vector<Expected> expected_values() {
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

TEST(BrasmoorKernels, CheckValuesAfterThePublishedPassCounts) {
  for (const Expected &e : expected_values()) {
    run_kernel(0, 64, 1, e.passes);
    EXPECT_EQ(check(64), e.triad) << "triad, " << e.passes << " passes";
    EXPECT_EQ(opwd.load(), 2);
    run_kernel(1, 64, 1, e.passes);
    EXPECT_EQ(check(64), e.triadplus2) << "triadplus2, " << e.passes << " passes";
    EXPECT_EQ(opwd.load(), 32);
  }
}

TEST(BrasmoorKernels, OneAndEightThreadsLeaveIdenticalWords) {
  static real one[3200];
  for (int kernel : {0, 1}) {
    run_kernel(kernel, 3200, 1, 50);
    memcpy(one, x_cpu, sizeof one);
    run_kernel(kernel, 3200, 8, 50);
    EXPECT_EQ(memcmp(one, x_cpu, sizeof one), 0) << "part " << kernel;
    EXPECT_NE(one[0], mflops::startValue);
  }
}

TEST(BrasmoorKernels, NoPassesChangeNothingAndLeaveOpwd) {
  for (int kernel : {0, 1, 2}) {
    opwd = 7;
    run_kernel(kernel, 800, 4, 0);
    EXPECT_EQ(opwd.load(), 7);
    EXPECT_EQ(std::count(x_cpu, x_cpu + 800, mflops::startValue), 800);
  }
  // Any part but 0 and 1 runs nothing, however many passes.
  run_kernel(2, 800, 4, 10);
  EXPECT_EQ(opwd.load(), 7);
  EXPECT_EQ(std::count(x_cpu, x_cpu + 800, mflops::startValue), 800);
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

TEST(BrasmoorCheck, ZeroMarksTheFirstWordThatDiffers) {
  fill(1000);
  EXPECT_EQ(check(1000), 99999);
  for (int at : {1, 500, 999}) {
    fill(1000);
    x_cpu[at] = 0.5f;
    EXPECT_EQ(check(1000), 0) << at;
    EXPECT_EQ(check(at), 99999) << at;
  }
}

TEST(BrasmoorSpeed, IsTruncatedMillionsOfOperationsPerSecond) {
  EXPECT_EQ(speed(3200, 32, 10000, 3.0), 341);
  EXPECT_EQ(speed(3200000, 32, 10, 0.7), 1462);
  EXPECT_EQ(speed(3200, 2, 5, 0.25), 0);
  EXPECT_EQ(speed(32000, 2, 1000, 0.0), 2147483647);  // saturates, never undefined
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

// One thread's passes over the smallest size, without the driver.
void passes_of(int kernel, int passes) {
  fill(3200);
  xcalcs.data = x_cpu;
  xcalcs.wordsPerThread = 3200;
  runrepeats = passes;
  part = kernel;
  runTests(nullptr);
}

TEST(BrasmoorKernels, WorkScalesWithThePasses) {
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

// The driver run into memory buffers, with sizes divisible by 8 and few
// passes.
class BrasmoorRun : public ::testing::Test {
 protected:
  int run_small(int w0 = 64, int w1 = 128, int w2 = 256) {
    return mflops_testing::run_small(mem, program, w0, w1, w2);
  }
  std::vector<int> small_row() { return mflops_testing::small_row(program); }
  mflops_expect::SysInfo sysinfo() { return mflops_testing::sysinfo(); }

  const mflops_testing::Program program = {words, repeats, run, run_kernel, check};
  const mflops_testing::KeepSizes keep{program};
  mflops_testing::MemRun mem{"small run\n"};
  const std::string &con = mem.con;
  const std::string &log = mem.log;
};

const std::string tableHeading = " Results x 100000, 0 indicates ERRORS";

TEST_F(BrasmoorRun, ConsoleAndLogHoldTheWholeRecordInOrder) {
  const std::vector<int> row = small_row();
  ASSERT_EQ(run_small(), 0);
  const auto table = mflops_expect::table(tableHeading, row);
  EXPECT_TRUE(mflops_expect::console_ok(con, sysinfo(), BUILD_LABEL, table));
  EXPECT_TRUE(mflops_expect::record_ok(log, sysinfo(), BUILD_LABEL, table, "small run\n\n"));
  EXPECT_TRUE(mem.logClosed);
}

TEST_F(BrasmoorRun, AnUnevenSizeShowsZeroOnlyWhereTheThreadsMissedWords) {
  // 60 words: 8 threads of 7 words leave 4 words alone; 1, 2 and 4 divide it.
  ASSERT_EQ(run_small(60), 0);
  const auto rows = mflops_testing::check_rows(con, tableHeading);
  ASSERT_EQ(rows.size(), 4u) << con;
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 6; c++) EXPECT_EQ(rows[r][c] == 0, r == 3 && c % 3 == 0) << r << "," << c;
  // The speeds of the failed measurements are still printed.
  const std::vector<std::string> lines = benchtest::split_lines(con);
  auto at = std::find(lines.begin(), lines.end(), tableHeading + "\n");
  ASSERT_NE(at, lines.begin());
  EXPECT_TRUE(benchtest::format_matches(at[-1], " 8T " + mflops_expect::speedRow + "\n"));
}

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
