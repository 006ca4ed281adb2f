// dravolt's whole run: exit status, every line of console and log, the
// appended second record (the log's failure paths:
// log_failures_e2e_test.cpp).  The
// runs are made with dravolt-small, the program's own sources at orders 40,
// 64 and 100 with one solve per measurement: a full run's length follows
// how fast the machine starts threads (some 50,000), this one's does not.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "benchtest.h"
#include "report_testing.h"

namespace {

using benchtest::lines_match;
using benchtest::split_lines;

std::string join(const std::vector<std::string> &lines, size_t from, size_t to) {
  std::string s;
  for (size_t i = from; i < to && i < lines.size(); i++) s += lines[i];
  return s;
}

// Checks the lines of one console or log text that come from the
// program's own formats; returns how many lines that was.
const int orders[3] = {40, 64, 100};  // dravolt-small's

size_t check_report(const std::string &text, bool console) {
  std::vector<std::string> fmts = dravolt_lines::report(console, orders);
  std::vector<std::string> lines = split_lines(text);
  size_t first = console ? 1 : 0;  // the console starts with an empty line
  if (console) {
    EXPECT_EQ(lines.at(0), "\n");
  }
  EXPECT_TRUE(lines_match(join(lines, first, first + fmts.size()), fmts));
  const std::regex status(
      " 0 - 4 (Same Results|Errors Found)    (Same Results|Errors Found)    "
      "(Same Results|Errors Found)\n");
  EXPECT_TRUE(std::regex_match(lines.at(first + fmts.size() - 1), status));
  // Every figure is a number.  Its sign is not the test's: here each
  // timing is one solve of a few milliseconds, and the generation time
  // subtracted from it is timed apart, so on a busy machine a pre-emption
  // during that short second timing can make the difference negative, as
  // it would in the full program on a machine that busy.  That all twelve
  // timings are hit so is beyond any load: one figure at least is positive.
  int positive = 0;
  for (size_t row = 0; row < 3; row++) {
    int order = 0;
    float v[4] = {0, 0, 0, 0};
    const std::string &line = lines.at(first + 9 + row);
    EXPECT_EQ(sscanf(line.c_str(), " N %d %f %f %f %f", &order, &v[0], &v[1], &v[2], &v[3]), 5)
        << line;
    EXPECT_EQ(order, orders[row]) << line;
    for (float f : v) {
      EXPECT_TRUE(std::isfinite(f)) << line;
      if (f > 0) positive++;
    }
  }
  EXPECT_GT(positive, 0) << text;
  return first + fmts.size();
}

std::string proc_version() {
  std::string v = benchtest::read_file("/proc/version");
  return v.substr(0, 1024);
}

// One record of the log: report, empty line, system information block.
void check_record(const std::string &record) {
  SCOPED_TRACE("log record");
  size_t n = check_report(record, false);
  std::vector<std::string> lines = split_lines(record);
  ASSERT_GT(lines.size(), n + 3);
  EXPECT_EQ(lines[n], "\n");
  std::string rest = join(lines, n + 1, lines.size());
  const std::string head = "SYSTEM INFORMATION\n\nFrom File /proc/cpuinfo\n";
  EXPECT_EQ(rest.substr(0, head.size()), head);
  const std::string tail = " \n\nFrom File /proc/version\n" + proc_version() + " \n\n";
  ASSERT_GE(rest.size(), head.size() + tail.size());
  EXPECT_EQ(rest.substr(rest.size() - tail.size()), tail);
  EXPECT_LE(rest.size() - head.size() - tail.size(), 1024u) << "processor text";
}

const std::string small = benchtest::test_program("dravolt-small");

// One run checks both the texts and the appending: the log holds an
// earlier record beforehand.
TEST(DravoltE2E, RunAppendsOneCompleteRecordAndLeavesTheEarlierOneAlone) {
  std::string dir = benchtest::make_temp_dir();
  const std::string earlier =
      " ########################################################\n\n"
      " Linpack Single Precision MultiThreaded Benchmark\n"
      " an earlier record, its last line without a newline";
  benchtest::write_file(dir + "/Dravolt.txt", earlier);
  benchtest::RunResult r = benchtest::run_binary({small, {}, "", dir, 0});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  size_t n = check_report(r.out, true);
  std::vector<std::string> lines = split_lines(r.out);
  ASSERT_EQ(lines.size(), n + 1) << "after the table the console has one empty line";
  EXPECT_EQ(lines[n], "\n");
  printf("%s", r.out.c_str());

  std::string log = r.file("Dravolt.txt");
  ASSERT_GT(log.size(), earlier.size());
  EXPECT_EQ(log.substr(0, earlier.size()), earlier) << "the earlier record changed";
  // The earlier record's cut line is ended, so the new one starts on its own.
  EXPECT_EQ(log.substr(earlier.size(), 1), "\n");
  check_record(log.substr(earlier.size() + 1));
}

}  // namespace
