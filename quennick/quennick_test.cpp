// The driver: calibration arithmetic, the verdict, and a whole run at a
// tiny size into memory, texts compared line by line.
#include "quennick.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "benchenv.h"
#include "benchtest.h"
#include "driver_run.h"
#include "frame.h"
#include "quennick_texts_testing.h"
#include "threads.h"
#include "whetstone.h"

namespace quennick {
namespace {

using benchtest::lines_match;
using benchtest::split_lines;
using quennick_texts::kFirstConsoleRow;
using quennick_texts::kFirstRecordRow;
using quennick_texts::kGood;
using quennick_texts::kIncorrect;
using quennick_texts::kLogOrder;
using quennick_texts::numbers;

TEST(CalibratedPasses, ScalesToRunSecondsTruncatedAtLeastOne) {
  struct Case {
    int passes;
    double secs;
    int expected;
  };
  const Case cases[] = {
      {1, 0.3, 16},         // 5 / 0.3 = 16.67
      {1, 0.25, 20},        //
      {1, 4.9, 1},          // 1.02
      {1, 6.0, 1},          // 0.83 truncates to 0, then at least 1
      {1, 100.0, 1},        //
      {625, 0.5, 6250},     //
      {7, 0.0, 7},          // no time measured: unchanged
      {7, -1.0, 7},         //
      {1, 1e-12, INT_MAX},  // far too short an attempt does not overflow
  };
  for (const Case &c : cases)
    EXPECT_EQ(calibrated_passes(c.passes, c.secs), c.expected) << c.passes << " " << c.secs;
}

// 5 x 3355445 = 16777225 is not a single-precision number: the ARM builds
// round it to 16777224 before the division, the Intel build does not.
TEST(CalibratedPasses, ProductRoundingOfTheBuild) {
#ifdef QUENNICK_SINGLE_CALIBRATION
  EXPECT_EQ(calibrated_passes(3355445, 1.0), 16777224);
#else
  EXPECT_EQ(calibrated_passes(3355445, 1.0), 16777225);
#endif
}

// Saves and restores the globals a driver test changes.
class Driver : public ::testing::Test {
 protected:
  // The globals, and below their values as SetUp found them.
  static auto globals() {
    return std::tie(x100, repeatPasses, calibrateSecs, runSecs, thread_create);
  }
  void SetUp() override { saved = globals(); }
  void TearDown() override {
    globals() = saved;
    set_loop_counts();
  }
  std::tuple<int, int, double, double, decltype(thread_create)> saved;
  auto savedCreate() const { return std::get<4>(saved); }
};

TEST_F(Driver, FirstAttemptLongEnoughEndsTheCalibration) {
  x100 = 1;
  set_loop_counts();
  repeatPasses = 1;
  calibrateSecs = 0.0;  // any attempt is long enough
  EXPECT_EQ(calibrate(), 1);
  EXPECT_GT(secs, 0.0);
  EXPECT_EQ(repeatPasses, calibrated_passes(1, secs));
}

TEST_F(Driver, AtMostTenAttemptsEachFiveTimesLonger) {
  x100 = 0;  // empty modules: no attempt ever lasts long enough
  set_loop_counts();
  repeatPasses = 1;
  calibrateSecs = 1e9;
  EXPECT_EQ(calibrate(), 10);
  EXPECT_EQ(repeatPasses, calibrated_passes(9765625, secs));  // 5^10
}

TEST_F(Driver, AttemptsGrowUntilLongerThanTheLimit) {
  x100 = 1;
  set_loop_counts();
  repeatPasses = 1;
  calibrateSecs = 0.01;
  int attempts = calibrate();
  EXPECT_GE(attempts, 1);
  EXPECT_LE(attempts, 10);
  EXPECT_GT(secs, 0.01);
  int lastPasses = 1;
  for (int i = 1; i < attempts; i++) lastPasses *= 5;
  EXPECT_EQ(repeatPasses, calibrated_passes(lastPasses, secs));
}

class Verdict : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 65; i++)
      for (int c = 0; c < 9; c++) results[i][c] = 0.25f * c;
  }
};

TEST_F(Verdict, MismatchOrNaNMakesItIncorrect) {
  EXPECT_TRUE(results_consistent(1));
  EXPECT_TRUE(results_consistent(8));
  results[9][3] = 5.0f;  // beyond the threads of the row
  EXPECT_TRUE(results_consistent(8));
  results[0][3] = 5.0f;  // the calibration row is not compared
  EXPECT_TRUE(results_consistent(8));
  results[8][8] = 2.0000002f;
  EXPECT_TRUE(results_consistent(4));
  EXPECT_FALSE(results_consistent(8));
  SetUp();
  results[1][5] = NAN;  // even with one thread, and against itself
  EXPECT_FALSE(results_consistent(1));
  SetUp();
  results[2][1] = NAN;
  EXPECT_FALSE(results_consistent(2));
  SetUp();
  results[3][0] = 9.0f;  // column 0 holds nothing
  EXPECT_TRUE(results_consistent(4));
}

// One whole run into memory streams.
using DriverRun = benchtest::DriverOutput;

DriverRun run_driver(const std::string &input) { return benchtest::run_driver(run, input); }

// The console text after the system information display.
std::string after_display(const std::string &con) {
  std::string head = "\n" + frame_expect::kConsoleHash + "\n" +
                     frame_expect::display(config_text(0), config_text(1));
  EXPECT_EQ(con.substr(0, head.size()), head);
  return con.substr(head.size());
}

std::vector<std::string> log_lines(const std::string &verdict, bool typed) {
  std::vector<std::string> lines = quennick_texts::record_lines(BUILD_LABEL, verdict);
  if (typed) {
    lines.push_back("Additional information - quick run");
    lines.push_back("");
  }
  return lines;
}

std::vector<std::string> console_lines(const std::string &verdict) {
  return quennick_texts::console_lines(BUILD_LABEL, verdict);
}

// The log without its system information block (compared on its own).
std::string without_block(const std::string &log, bool *blockOk) {
  std::string block = std::string("\n").append(frame_expect::block(config_text(0), config_text(1)));
  size_t at = log.find("\nSYSTEM INFORMATION\n");
  *blockOk = at != std::string::npos && log.compare(at, block.size(), block) == 0;
  if (at == std::string::npos) return log;
  return log.substr(0, at) + log.substr(std::min(log.size(), at + block.size()));
}

void quick_sizes() {
  x100 = 1;
  repeatPasses = 1;
  calibrateSecs = 0.002;
  runSecs = 0.02;
}

TEST_F(Driver, WholeRunTextsInOrder) {
  quick_sizes();
  DriverRun r = run_driver("quick run\n");
  EXPECT_EQ(r.status, 0);
  std::string con = after_display(r.con);
  EXPECT_TRUE(lines_match(con, console_lines(kGood))) << con;
  bool blockOk = false;
  std::string log = without_block(r.log, &blockOk);
  EXPECT_TRUE(blockOk) << r.log;
  EXPECT_TRUE(lines_match(log, log_lines(kGood, true))) << log;

  // Row labels and the log's column order: MWIPS, MFLOPS 1, 2, 3, Cos,
  // Exp, Fixpt, If, Equal of the console row.
  std::vector<std::string> conLines = split_lines(con), logLines = split_lines(log);
  const char *labels[] = {" 1T ", " 2T ", " 4T ", " 8T "};
  for (int row = 0; row < 4; row++) {
    const std::string &c = conLines[kFirstConsoleRow + row], &l = logLines[kFirstRecordRow + row];
    EXPECT_EQ(c.substr(0, 4), labels[row]);
    EXPECT_EQ(l.substr(0, 4), labels[row]);
    std::vector<double> cv = numbers(c), lv = numbers(l);
    ASSERT_EQ(cv.size(), 9u) << c;
    ASSERT_EQ(lv.size(), 9u) << l;
    for (int i = 0; i < 9; i++) {
      EXPECT_NEAR(lv[i], cv[kLogOrder[i]], 0.051) << "row " << row << " log column " << i;
    }
  }
  // The per-thread MWIPS and the totals of the last row (8 threads).
  double mwips = 0;
  for (int i = 1; i <= 8; i++) {
    for (int m = 1; m <= 8; m++) EXPECT_GT(score[i][m], 0.0) << "thread " << i << " module " << m;
    EXPECT_DOUBLE_EQ(score[i][9], repeatPasses * 1.0 / (timec[i][9] * 10.0)) << i;
    mwips += score[i][9];
  }
  EXPECT_NEAR(numbers(conLines[kFirstConsoleRow + 3])[8], mwips, 0.051);
}

TEST_F(Driver, EndOfInputLogsNoAdditionalInformation) {
  quick_sizes();
  DriverRun r = run_driver("");
  EXPECT_EQ(r.status, 0);
  bool blockOk = false;
  std::string log = without_block(r.log, &blockOk);
  EXPECT_TRUE(blockOk);
  EXPECT_TRUE(lines_match(log, log_lines(kGood, false))) << log;
}

// A thread whose final value differs from thread 1's, in one row only.
struct Fault {
  int threadCount;  // the row: the first run of thread `thread` in it
  int thread, module;
  bool nan;
};
Fault fault;
int faultRuns;  // creations of the faulty thread seen so far, module `module`

void *faulty_whetstones(void *arg) {
  whetstones(arg);
  int i = static_cast<int>(reinterpret_cast<intptr_t>(arg));
  results[i][fault.module] = fault.nan ? NAN : results[i][fault.module] + 1.0f;
  return nullptr;
}

int create_with_fault(pthread_t *t, const pthread_attr_t *a, void *(*body)(void *), void *arg) {
  int i = static_cast<int>(reinterpret_cast<intptr_t>(arg));
  if (i == fault.thread && test == fault.module) {
    // Rows run 1, 2, 4, 8 threads: thread i first appears in the row of
    // the smallest count >= i.
    int row = 0;
    for (int n : {1, 2, 4, 8})
      if (n >= fault.thread) {
        row = n;
        break;
      }
    int wantedRun = 0;
    for (int n = row; n < fault.threadCount; n *= 2) wantedRun++;
    if (faultRuns++ == wantedRun) body = faulty_whetstones;
  }
  return pthread_create(t, a, body, arg);
}

TEST_F(Driver, AnyMismatchGivesTheIncorrectVerdict) {
  const Fault faults[] = {
      {2, 2, 4, false},  // at 2 threads only: still incorrect at the end
      {4, 3, 7, false},  // at 4 threads only
      {8, 8, 1, false},  // at 8 threads
      {1, 1, 8, true},   // a NaN with one thread
      {4, 1, 5, true},   // a NaN in thread 1, which the others are compared with
  };
  for (const Fault &f : faults) {
    fault = f;
    faultRuns = 0;
    quick_sizes();
    thread_create = create_with_fault;
    DriverRun r = run_driver("quick run\n");
    thread_create = savedCreate();
    EXPECT_EQ(r.status, 0);
    std::string con = after_display(r.con);
    EXPECT_TRUE(lines_match(con, console_lines(kIncorrect)))
        << f.threadCount << " threads: " << con;
    bool blockOk = false;
    std::string log = without_block(r.log, &blockOk);
    EXPECT_TRUE(lines_match(log, log_lines(kIncorrect, true))) << log;
    EXPECT_GT(faultRuns, 0);
  }
}

}  // namespace
}  // namespace quennick

namespace quennick {
namespace {

int refuse_thread_3(pthread_t *t, const pthread_attr_t *a, void *(*body)(void *), void *arg) {
  if (reinterpret_cast<intptr_t>(arg) == 3) return EAGAIN;
  return pthread_create(t, a, body, arg);
}

// A thread that cannot be created ends the run with status 1, and the log
// keeps the rows measured before (1 and 2 threads).
TEST_F(Driver, ThreadThatCannotBeCreatedEndsTheRunWithTheLogKept) {
  std::string dir = benchtest::make_temp_dir();
  EXPECT_EXIT(
      {
        if (chdir(dir.c_str()) != 0) exit(99);
        quick_sizes();
        thread_create = refuse_thread_3;
        RunIO io;
        io.con = fopen("/dev/null", "w");
        io.in = fopen("/dev/null", "r");
        exit(run(io) == 0 ? 98 : 97);
      },
      ::testing::ExitedWithCode(1), "thread 3 could not be created");
  // The record as far as the label of the 4-thread row, which has no
  // newline yet.
  std::string log = benchtest::read_file(dir + "/Quennick.txt");
  std::vector<std::string> formats = quennick_texts::record_lines(BUILD_LABEL, kGood);
  formats.resize(kFirstRecordRow + 2);
  formats.push_back(" 4T ");
  ASSERT_EQ(log.substr(std::max<size_t>(log.size(), 5) - 5), "\n 4T ");
  EXPECT_TRUE(lines_match(log + "\n", formats)) << log;
}

}  // namespace
}  // namespace quennick
