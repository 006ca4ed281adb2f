// Tests only: the kernel, check, speed and driver tests that brasmoor and
// velshade share, written once as type-parameterised suites over a build's
// traits.  Each test executable (one per brasmoor build, one for velshade)
// instantiates them with its own traits struct B, which holds:
//   Word                   the type of a word of x
//   x, xcalcs, runrepeats, part, opwd, runTests, check, speed, words,
//   repeats, run           the program's globals and functions
//                          (MFLOPS_SUITE_PROGRAM)
//   constants[]            {name, &constant} of the 23 kernel constants, in
//                          kConstantBits' order; lanes(c) the words a
//                          constant holds (one, or four lanes)
//   doublePrecision        whether the words are doubles
//   errorMark              the check value of a measurement whose words differ
//   checkValues()          {passes, triad, triadplus2} of 64 words
//   speeds()               {words, ops, passes, seconds, MFLOPS}
//   threadWords            a size divided by 1 and 8 threads (and the
//                          size of one thread's passes when timed)
//   noPassWords            a size for four threads
//   smallWords[3]          the driver's sizes in a small run
//   unevenWords            a first size that 8 threads do not divide
//   heading                the check table's heading line (no newline)
//   label, input           the build label, the answer at the prompt
//   resultchars            (where the program keeps it) the check table text
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "benchtest.h"
#include "mflops_common.h"
#include "mflops_expect_testing.h"
#include "mflops_testing.h"
#include "threads.h"

namespace mflops_suite {

struct Expected {
  int passes, triad, triadplus2;
};

struct SpeedCase {
  int words, ops, passes;
  double seconds;
  int mflops;
};

// The kernels' constants: each the single-precision rounding of its
// decimal, named by its letter (aval or av is 'a').
struct ConstantBits {
  char letter;
  double decimal;
  uint32_t bits;
};
inline constexpr ConstantBits kConstantBits[23] = {
    {'a', 0.000020, 0x37A7C5AC}, {'x', 0.999950, 0x3F7FFCB9}, {'b', 0.999980, 0x3F7FFEB0},
    {'c', 0.000011, 0x37388CA4}, {'d', 1.000011, 0x3F80005C}, {'e', 0.000012, 0x3749539C},
    {'f', 0.999992, 0x3F7FFF7A}, {'g', 0.000013, 0x375A1A93}, {'h', 1.000013, 0x3F80006D},
    {'j', 0.000014, 0x376AE18B}, {'k', 0.999994, 0x3F7FFF9B}, {'l', 0.000015, 0x377BA882},
    {'m', 1.000015, 0x3F80007E}, {'o', 0.000016, 0x378637BD}, {'p', 0.999996, 0x3F7FFFBD},
    {'q', 0.000017, 0x378E9B39}, {'r', 1.000017, 0x3F80008F}, {'s', 0.000018, 0x3796FEB5},
    {'t', 1.000018, 0x3F800097}, {'u', 0.000019, 0x379F6230}, {'v', 1.000019, 0x3F80009F},
    {'w', 0.000021, 0x37B02928}, {'y', 1.000021, 0x3F8000B0},
};

// One of a build's kernel constants, by its name.
template <class C>
struct ConstantRef {
  const char *name;
  const C *value;
};

template <class B>
void fill(int n) {
  for (int i = 0; i < n; i++) B::x[i] = mflops::startValue;
}

// One measurement's work without the driver: total words over T threads.
template <class B>
void run_kernel(int kernel, int total, int threads, int passes) {
  fill<B>(total);
  B::xcalcs.data = B::x;
  B::xcalcs.wordsPerThread = total / threads;
  B::runrepeats = passes;
  B::part = kernel;
  run_threads(0, threads - 1, B::runTests);
}

// One thread's passes over threadWords words, without the driver.
template <class B>
void passes_of(int kernel, int passes) {
  fill<B>(B::threadWords);
  B::xcalcs.data = B::x;
  B::xcalcs.wordsPerThread = B::threadWords;
  B::runrepeats = passes;
  B::part = kernel;
  B::runTests(nullptr);
}

template <class B>
class Constants : public ::testing::Test {};
TYPED_TEST_SUITE_P(Constants);

TYPED_TEST_P(Constants, EveryLaneHoldsTheSinglePrecisionValueOfItsDecimal) {
  using B = TypeParam;
  using Word = typename B::Word;
  static_assert(std::size(B::constants) == std::size(kConstantBits));
  for (size_t i = 0; i < std::size(kConstantBits); i++) {
    const ConstantBits &c = kConstantBits[i];
    const char *name = B::constants[i].name;
    ASSERT_EQ(name[0], c.letter) << name;
    // The bits are the single-precision rounding of the decimal, and the
    // build holds exactly that value (widened in double precision) in
    // every lane.
    EXPECT_EQ(std::bit_cast<uint32_t>(static_cast<float>(c.decimal)), c.bits) << name;
    const std::vector<Word> lanes = B::lanes(*B::constants[i].value);
    for (size_t lane = 0; lane < lanes.size(); lane++) {
      EXPECT_EQ(lanes[lane], static_cast<Word>(std::bit_cast<float>(c.bits)))
          << name << " " << lane;
      if constexpr (sizeof(Word) == sizeof(uint32_t)) {
        EXPECT_EQ(std::bit_cast<uint32_t>(lanes[lane]), c.bits) << name << " " << lane;
      }
    }
  }
  EXPECT_EQ(std::bit_cast<uint32_t>(mflops::startValue), 0x3F7FFFEFu);
  if (B::doublePrecision) {
    EXPECT_EQ(static_cast<double>(B::lanes(*B::constants[0].value)[0]), 1.9999999494757503e-05);
    EXPECT_EQ(static_cast<double>(mflops::startValue), 0.9999989867210388);
  }
}

REGISTER_TYPED_TEST_SUITE_P(Constants, EveryLaneHoldsTheSinglePrecisionValueOfItsDecimal);

template <class B>
class Kernels : public ::testing::Test {};
TYPED_TEST_SUITE_P(Kernels);

TYPED_TEST_P(Kernels, CheckValuesAfterThePublishedPassCounts) {
  using B = TypeParam;
  for (const Expected &e : B::checkValues()) {
    run_kernel<B>(0, 64, 1, e.passes);
    EXPECT_EQ(B::check(64), e.triad) << "triad, " << e.passes << " passes";
    EXPECT_EQ(B::opwd.load(), 2);
    run_kernel<B>(1, 64, 1, e.passes);
    EXPECT_EQ(B::check(64), e.triadplus2) << "triadplus2, " << e.passes << " passes";
    EXPECT_EQ(B::opwd.load(), 32);
  }
}

TYPED_TEST_P(Kernels, OneAndEightThreadsLeaveIdenticalWords) {
  using B = TypeParam;
  static typename B::Word one[B::threadWords];
  for (int kernel : {0, 1}) {
    run_kernel<B>(kernel, B::threadWords, 1, 50);
    memcpy(one, B::x, sizeof one);
    run_kernel<B>(kernel, B::threadWords, 8, 50);
    EXPECT_EQ(memcmp(one, B::x, sizeof one), 0) << "part " << kernel;
    EXPECT_NE(one[0], mflops::startValue);
  }
}

TYPED_TEST_P(Kernels, NoPassesChangeNothingAndLeaveOpwd) {
  using B = TypeParam;
  const int n = B::noPassWords;
  for (int kernel : {0, 1, 2}) {
    B::opwd = 7;
    run_kernel<B>(kernel, n, 4, 0);
    EXPECT_EQ(B::opwd.load(), 7);
    EXPECT_EQ(std::count(B::x, B::x + n, mflops::startValue), n);
  }
  // Any part but 0 and 1 runs nothing, however many passes.
  run_kernel<B>(2, n, 4, 10);
  EXPECT_EQ(B::opwd.load(), 7);
  EXPECT_EQ(std::count(B::x, B::x + n, mflops::startValue), n);
}

TYPED_TEST_P(Kernels, WorkScalesWithThePasses) {
  // If the compiler dropped or merged passes, four times the passes would
  // not take clearly longer.
  using B = TypeParam;
  for (int kernel : {0, 1}) {
    const int k = kernel == 0 ? 400 : 50;
    EXPECT_TRUE(benchtest::work_scales([&](int times) {
      return benchtest::seconds_of([&] { passes_of<B>(kernel, k * times); });
    })) << "part "
        << kernel;
  }
}

REGISTER_TYPED_TEST_SUITE_P(Kernels, CheckValuesAfterThePublishedPassCounts,
                            OneAndEightThreadsLeaveIdenticalWords,
                            NoPassesChangeNothingAndLeaveOpwd, WorkScalesWithThePasses);

template <class B>
class Check : public ::testing::Test {};
TYPED_TEST_SUITE_P(Check);

TYPED_TEST_P(Check, TheErrorMarkFlagsTheFirstWordThatDiffers) {
  using B = TypeParam;
  fill<B>(1000);
  EXPECT_EQ(B::check(1000), 99999);
  for (int at : {1, 500, 999}) {
    fill<B>(1000);
    B::x[at] = 0.5f;
    EXPECT_EQ(B::check(1000), B::errorMark) << at;
    EXPECT_EQ(B::check(at), 99999) << at;
  }
}

REGISTER_TYPED_TEST_SUITE_P(Check, TheErrorMarkFlagsTheFirstWordThatDiffers);

template <class B>
class Speed : public ::testing::Test {};
TYPED_TEST_SUITE_P(Speed);

TYPED_TEST_P(Speed, IsTruncatedMillionsOfOperationsPerSecond) {
  using B = TypeParam;
  for (const SpeedCase &s : B::speeds())
    EXPECT_EQ(B::speed(s.words, s.ops, s.passes, s.seconds), s.mflops)
        << s.words << " words, " << s.ops << " ops, " << s.passes << " passes, " << s.seconds
        << " s";
}

REGISTER_TYPED_TEST_SUITE_P(Speed, IsTruncatedMillionsOfOperationsPerSecond);

// The driver run into memory buffers, with small sizes and few passes.
// Also the fixture of a program's own driver tests.
template <class B>
class Run : public ::testing::Test {
 protected:
  int run_small(int w0 = B::smallWords[0], int w1 = B::smallWords[1], int w2 = B::smallWords[2]) {
    return mflops_testing::run_small(mem, program, w0, w1, w2);
  }
  std::vector<int> small_row() { return mflops_testing::small_row(program); }
  mflops_expect::SysInfo sysinfo() { return mflops_testing::sysinfo(); }

  const std::string tableHeading = B::heading;
  const mflops_testing::Program program = {B::words, B::repeats, B::run, run_kernel<B>, B::check};
  const mflops_testing::KeepSizes keep{program};
  mflops_testing::MemRun mem{B::input};
  const std::string &con = mem.con;
  const std::string &log = mem.log;
};
TYPED_TEST_SUITE_P(Run);

TYPED_TEST_P(Run, ConsoleAndLogHoldTheWholeRecordInOrder) {
  using B = TypeParam;
  const std::vector<int> row = this->small_row();
  ASSERT_EQ(this->run_small(), 0);
  const auto table = mflops_expect::table(this->tableHeading, row);
  EXPECT_TRUE(mflops_expect::console_ok(this->con, this->sysinfo(), B::label, table));
  EXPECT_TRUE(mflops_expect::record_ok(this->log, this->sysinfo(), B::label, table,
                                       std::string(B::input) + "\n"));
  EXPECT_TRUE(this->mem.logClosed);
  if constexpr (requires { B::resultchars; }) {
    const std::string &con = this->con;
    EXPECT_EQ(std::string(B::resultchars),
              con.substr(con.find(this->tableHeading)).substr(0, strlen(B::resultchars)));
  }
}

TYPED_TEST_P(Run, AnUnevenSizeIsMarkedOnlyWhereTheThreadsMissedWords) {
  // The first size is not divided by 8 threads, which leave a few words
  // alone; 1, 2 and 4 threads cover it.
  using B = TypeParam;
  ASSERT_EQ(this->run_small(B::unevenWords), 0);
  const auto rows = mflops_testing::check_rows(this->con, this->tableHeading);
  ASSERT_EQ(rows.size(), 4u) << this->con;
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 6; c++)
      EXPECT_EQ(rows[r][c] == B::errorMark, r == 3 && c % 3 == 0) << r << "," << c;
  // The speeds of the failed measurements are still printed.
  const std::vector<std::string> lines = benchtest::split_lines(this->con);
  auto at = std::find(lines.begin(), lines.end(), this->tableHeading + "\n");
  ASSERT_NE(at, lines.begin());
  EXPECT_TRUE(benchtest::format_matches(at[-1], " 8T " + mflops_expect::speedRow + "\n"));
}

REGISTER_TYPED_TEST_SUITE_P(Run, ConsoleAndLogHoldTheWholeRecordInOrder,
                            AnUnevenSizeIsMarkedOnlyWhereTheThreadsMissedWords);

}  // namespace mflops_suite

// The traits' members that name the program's globals and functions, for
// the program whose namespace is ns.
#define MFLOPS_SUITE_PROGRAM(ns)                      \
  static constexpr auto &x = ns::x_cpu;               \
  static constexpr auto &xcalcs = ns::xcalcs;         \
  static constexpr auto &runrepeats = ns::runrepeats; \
  static constexpr auto &part = ns::part;             \
  static constexpr auto &opwd = ns::opwd;             \
  static constexpr auto runTests = ns::runTests;      \
  static constexpr auto check = ns::check;            \
  static constexpr auto speed = ns::speed;            \
  static constexpr auto &words = ns::words;           \
  static constexpr auto &repeats = ns::repeats;       \
  static constexpr auto run = ns::run

// Instantiates every shared suite for one build's traits, as
// <Prefix>/<Suite>/0.<test> (ctest shows <Prefix>/<Suite><Traits>.<test>);
// at global scope, with the traits there too, so that the name is short.
#define MFLOPS_SUITE_INSTANTIATE(Prefix, Traits)             \
  namespace mflops_suite {                                   \
  INSTANTIATE_TYPED_TEST_SUITE_P(Prefix, Constants, Traits); \
  INSTANTIATE_TYPED_TEST_SUITE_P(Prefix, Kernels, Traits);   \
  INSTANTIATE_TYPED_TEST_SUITE_P(Prefix, Check, Traits);     \
  INSTANTIATE_TYPED_TEST_SUITE_P(Prefix, Speed, Traits);     \
  INSTANTIATE_TYPED_TEST_SUITE_P(Prefix, Run, Traits);       \
  }
