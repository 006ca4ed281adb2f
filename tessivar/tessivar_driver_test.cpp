// The driver in-process at small sizes: texts, order, checks, failures.
#include "tessivar_driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "benchenv.h"
#include "benchtest.h"
#include "driver_run.h"
#include "frame_expect.h"
#include "interrupt.h"
#include "tessivar_kernels.h"

namespace tessivar {
namespace {

using benchtest::lines_match;
using benchtest::split_lines;

#ifdef _OPENMP
const std::string heading = "OpenMP MFLOPS Benchmark 1";
#else
const std::string heading = "Not OpenMP MFLOPS Benchmark 1";
#endif

// One run of the driver into memory buffers.
struct DriverRun {
  std::string input;  // what was typed
  benchtest::DriverOutput r;
  int status;
  long inputLeft;

  explicit DriverRun(const std::string &typed = "\nmore\n")
      : input(typed),
        r(benchtest::run_driver(tessivar::run, typed)),
        status(r.status),
        inputLeft(r.inputLeft) {}
  std::string console() const { return r.con; }
  std::string logText() const { return r.log; }
};

// Ten words and one pass to start with; the program's sizes and its
// allocation and timing hooks come back after each test.
class Driver : public ::testing::Test {
 protected:
  benchtest::Scoped<int> fewWords{words, 10};
  benchtest::Scoped<int> onePass{repeats, 1};
  benchtest::Scoped<decltype(allocate_words)> allocation{allocate_words, alloc_words};
  benchtest::Scoped<decltype(timed_run)> timing{timed_run, runTests};
};

// "%15s %9d %5d %8d " with the row's fixed numbers, then holes for the
// seconds and MFLOPS, then the row's end.
std::string row(int w, int ops, int passes, const std::string &end) {
  char start[64];
  snprintf(start, sizeof start, "%15s %9d %5d %8d ", "Data in & out ", w, ops, passes);
  return std::string(start) + "%10.6f %8.0f " + end;
}

std::string yes(float first) {
  char buf[32];
  snprintf(buf, sizeof buf, " %10.6f   Yes", first);
  return buf;
}

// The value every word reaches: the kernels on a few words of their own.
float reached(int p, int passes) {
  std::vector<float> x(5, 0.999999f);
  float *saved = x_cpu;
  int savedWords = words, savedRepeats = repeats, savedPart = part;
  x_cpu = x.data();
  words = 5;
  repeats = passes;
  part = p;
  runTests();
  x_cpu = saved;
  words = savedWords;
  repeats = savedRepeats;
  part = savedPart;
  return x[0];
}

std::vector<std::string> table(int w, int passes, const std::vector<std::string> &ends) {
  std::vector<std::string> lines;
  const int ops[3] = {2, 8, 32};
  for (int p = 0; p < 3; p++) {
    int size = w, r = passes;
    for (int s = 0; s < 3; s++) {
      lines.push_back(row(size, ops[p], r, ends[p * 3 + s]));
      size *= 10;
      r = r / 10 > 0 ? r / 10 : 1;
    }
    lines.push_back("");
  }
  return lines;
}

std::vector<std::string> all_yes(int passes) {
  std::vector<std::string> ends;
  for (int p = 0; p < 3; p++) {
    int r = passes;
    for (int s = 0; s < 3; s++) {
      ends.push_back(yes(reached(p, r)));
      r = r / 10 > 0 ? r / 10 : 1;
    }
  }
  return ends;
}

std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<std::string> consoleHead = {
    "",
    "            " + heading + " %s",
    "",
    "",
    "  Test             4 Byte  Ops/   Repeat    Seconds   MFLOPS       First   All",
    "                    Words  Word   Passes                         Results  Same",
    "",
};
const std::vector<std::string> logHead = {
    "",
    "##############################################",
    "",
    "            " + heading + " %s",
    "",
    "  Test             4 Byte  Ops/   Repeat    Seconds   MFLOPS       First   All",
    "                    Words  Word   Passes                         Results  Same",
    "",
};
const std::vector<std::string> consoleEnd = {"                    End of test %s", "",
                                             " Press Enter"};

// The log from its end line on: the end line, then the system information
// block exactly as captured.
void expect_log_end(const std::string &log) {
  size_t at = log.find("                End of test ");
  ASSERT_NE(at, std::string::npos);
  std::string tail = log.substr(at);
  size_t nl = tail.find('\n');
  ASSERT_NE(nl, std::string::npos);
  EXPECT_TRUE(lines_match(tail.substr(0, nl + 1), {"                End of test %s"}));
  EXPECT_EQ(tail.substr(nl + 1),
            "\nSYSTEM INFORMATION\n\nFrom File /proc/cpuinfo\n" + std::string(config_text(0)) +
                " \n\nFrom File /proc/version\n" + std::string(config_text(1)) + " \n\n");
}

std::string before_end(const std::string &log) {
  return log.substr(0, log.find("                End of test "));
}

TEST_F(Driver, ConsoleAndLogTranscripts) {
  words = 10;
  repeats = 3;
  DriverRun r;
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> rows = table(10, 3, all_yes(3));
  EXPECT_TRUE(lines_match(r.console(), join(join(consoleHead, rows), consoleEnd)));
  EXPECT_TRUE(lines_match(before_end(r.logText()), join(logHead, rows)));
  expect_log_end(r.logText());
  // The Press Enter wait reads one character and no more.
  EXPECT_EQ(r.inputLeft, 5);
}

TEST_F(Driver, BannerCarriesTheLocalTime) {
  DriverRun r;
  std::vector<std::string> con = split_lines(r.console());
  std::vector<std::string> log = split_lines(r.logText());
  ASSERT_GT(con.size(), 2u);
  ASSERT_GT(log.size(), 4u);
  EXPECT_TRUE(benchtest::format_matches(
      con[1], "            " + heading + " " + frame_expect::kTime + "\n"));
  EXPECT_EQ(con[2], "\n");
  EXPECT_EQ(log[3], con[1]);
  // The end line takes the time afresh.
  EXPECT_NE(r.console().find("                    End of test " + std::string(timeday)),
            std::string::npos);
}

TEST_F(Driver, OnePassOfTriadShowsItsFirstResult) {
  DriverRun r;
  std::vector<std::string> con = split_lines(r.console());
  ASSERT_GT(con.size(), 7u);
  EXPECT_TRUE(lines_match(con[7], {row(10, 2, 1, "   0.999969   Yes")})) << con[7];
}

// W 1000 R 5: 1000, 10000 and 100000 words with 5, 1 and 1 passes, from
// the start values again for every kernel.
TEST_F(Driver, SizesGrowTenfoldAndPassesShrinkToAtLeastOne) {
  words = 1000;
  repeats = 5;
  DriverRun r;
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(lines_match(before_end(r.logText()), join(logHead, table(1000, 5, all_yes(5)))));
}

// A kernel that computes nothing: every first result is the start value.
TEST_F(Driver, NoCalculationsAreReported) {
  timed_run = [] {
    static const int ops[3] = {2, 8, 32};
    opwd = ops[part];
  };
  DriverRun r;
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> later(9, "   See later   No"), log(9, "   See log     No");
  EXPECT_TRUE(lines_match(
      r.console(),
      join(join(join(consoleHead, table(10, 1, log)),
                {" ERROR - At least one first result of 0.999999 - no calculations?", ""}),
           consoleEnd)));
  // All words are still equal: no unexpected results.
  EXPECT_TRUE(lines_match(
      before_end(r.logText()),
      join(join(logHead, table(10, 1, later)),
           {"", " ERROR - At least one first result of 0.999999 - no calculations?", ""})));
  expect_log_end(r.logText());
}

// Words from index 3 on come out different: the rows fail and the log
// lists the first ten, however many there are.
TEST_F(Driver, UnexpectedResultsListAtMostTen) {
  timed_run = [] {
    runTests();
    for (int i = 3; i < words; i++) x_cpu[i] += 1.0f;
  };
  DriverRun r;
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> later(9, "   See later   No"), log(9, "   See log     No");
  EXPECT_TRUE(lines_match(r.console(), join(join(consoleHead, table(10, 1, log)), consoleEnd)));

  std::vector<std::string> list = {" First Unexpected Results"};
  float first = reached(0, 1);
  char line[160];
  for (int i = 3; i < 10; i++) {  // the 10-word test: words 3..9
    snprintf(line, sizeof line, "%15s %9d %5d %8d word %9d was %10.6f not %10.6f", "Data in & out ",
             10, 2, 1, i, first + 1.0f, first);
    list.push_back(line);
  }
  for (int i = 3; i < 6; i++) {  // then the 100-word test's first three
    snprintf(line, sizeof line, "%15s %9d %5d %8d word %9d was %10.6f not %10.6f", "Data in & out ",
             100, 2, 1, i, first + 1.0f, first);
    list.push_back(line);
  }
  list.push_back("");
  EXPECT_TRUE(lines_match(before_end(r.logText()), join(join(logHead, table(10, 1, later)), list)));
}

// A signal in the second test: it ends, the log gets the rows so far and
// the list of their unexpected results, then the interrupted line; no end
// line, no system information, no wait for Enter.
TEST_F(Driver, SignalKeepsTheRowsAndTheirUnexpectedResults) {
  static int calls;
  calls = 0;
  timed_run = [] {
    runTests();
    for (int i = 3; i < words; i++) x_cpu[i] += 1.0f;
    if (++calls == 2) interruptSignal = SIGTERM;
  };
  DriverRun r;
  interruptSignal = 0;
  EXPECT_EQ(r.status, 128 + SIGTERM);
  EXPECT_EQ(r.inputLeft, static_cast<long>(r.input.size()));
  const std::string line =
      " Run interrupted by signal 15, figures above are those measured before it";
  EXPECT_TRUE(
      lines_match(r.console(), join(consoleHead, {row(10, 2, 1, "   See log     No"),
                                                  row(100, 2, 1, "   See log     No"), line})));
  std::vector<std::string> list = {row(10, 2, 1, "   See later   No"),
                                   row(100, 2, 1, "   See later   No"),
                                   " First Unexpected Results"};
  float first = reached(0, 1);
  char text[160];
  for (int w : {10, 100})
    for (int i = 3; i < (w == 10 ? 10 : 6); i++) {
      snprintf(text, sizeof text, "%15s %9d %5d %8d word %9d was %10.6f not %10.6f",
               "Data in & out ", w, 2, 1, i, first + 1.0f, first);
      list.push_back(text);
    }
  list.push_back("");
  list.push_back(line);
  EXPECT_TRUE(lines_match(r.logText(), join(logHead, list)));
}

// With one word there is nothing to compare: only the start-value check.
TEST_F(Driver, OneWordHasNothingToCompare) {
  words = 1;
  timed_run = [] {
    runTests();
    for (int i = 1; i < words; i++) x_cpu[i] = -1.0f;
  };
  DriverRun r;
  std::vector<std::string> log = split_lines(r.logText());
  ASSERT_GT(log.size(), 18u);
  EXPECT_TRUE(lines_match(log[8], {row(1, 2, 1, "   0.999969   Yes")}));
  EXPECT_TRUE(lines_match(log[9], {row(10, 2, 1, "   See later   No")}));
  EXPECT_TRUE(lines_match(log[12], {row(1, 8, 1, yes(reached(1, 1)))}));
  EXPECT_TRUE(lines_match(log[16], {row(1, 32, 1, yes(reached(2, 1)))}));
}

TEST_F(Driver, OneWordThatIsNotComputedFails) {
  words = 1;
  timed_run = [] { opwd = 2; };
  DriverRun r;
  std::vector<std::string> log = split_lines(r.logText());
  ASSERT_GT(log.size(), 8u);
  EXPECT_TRUE(lines_match(log[8], {row(1, 2, 1, "   See later   No")}));
  EXPECT_NE(r.logText().find(" ERROR - At least one first result of 0.999999"), std::string::npos);
  EXPECT_EQ(r.logText().find("First Unexpected Results"), std::string::npos);
}

int allocations = 0;
float *third_fails(int n) { return ++allocations == 3 ? nullptr : alloc_words(n); }

TEST_F(Driver, FailedAllocationEndsWithStatusOneAndKeepsTheRows) {
  allocations = 0;
  allocate_words = third_fails;
  DriverRun r("xyz");
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> rows = table(10, 1, all_yes(1));
  EXPECT_TRUE(lines_match(r.console(), join(join(consoleHead, {rows[0], rows[1]}),
                                            {" ERROR WILL EXIT", " Press Enter"})));
  EXPECT_TRUE(lines_match(r.logText(), join(logHead, {rows[0], rows[1]})));
  EXPECT_EQ(r.inputLeft, 2);
}

TEST(AllocWords, RefusesCountsItCannotHold) {
  EXPECT_EQ(alloc_words(0), nullptr);
  EXPECT_EQ(alloc_words(-1), nullptr);
  if (sizeof(size_t) == 4) {
    // 1,100,000,000 words are 4.4 GB: wrapped, that would be 105 MB.
    EXPECT_EQ(alloc_words(1100000000), nullptr);
  }
  float *p = alloc_words(1000);
  ASSERT_NE(p, nullptr);
  p[999] = 1;
  free(p);
}

// Every array starts on a cache line, whatever size came before it.
TEST(AllocWords, ArraysStartOnA64ByteBoundary) {
  for (int n : {1, 7, 1000, 100000, 1000000}) {
    float *p = alloc_words(n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u) << n;
    p[n - 1] = 1;
    free(p);
  }
}

TEST(Mflops, SinglePrecisionInOrder) {
  EXPECT_FLOAT_EQ(mflops(10000000, 32, 25, 0.5), 16000.0f);
  EXPECT_FLOAT_EQ(mflops(100000, 2, 2500, 0.25), 2000.0f);
  // The largest size: words * opwd would overflow as integers.
  float big = mflops(2147483600, 32, 1, 1.0);
  EXPECT_FLOAT_EQ(big, 2147483600.0f * 32.0f * 0.000001f);
  EXPECT_GT(big, 68000.0f);
  // A very short time still gives a figure; no time at all gives inf.
  EXPECT_FLOAT_EQ(mflops(1, 1, 1, 0.5e-6), 2.0f);
  EXPECT_TRUE(std::isinf(mflops(1, 1, 1, 0.0)));
}

}  // namespace
}  // namespace tessivar
