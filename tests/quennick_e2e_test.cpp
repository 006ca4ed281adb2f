// quennick end to end: each build made for this target, run at full size
// into a log that holds an earlier record (through qemu for the ARM builds).  A run calibrates
// itself to about 5 seconds per thread count, so each run takes 20 seconds
// or more.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "benchtest.h"
#include "frame_expect.h"
#include "quennick_texts_testing.h"
#include "shared_runs.h"

namespace {

using benchtest::lines_match;
using benchtest::read_file;
using benchtest::RunResult;
using benchtest::split_lines;
using quennick_texts::kGood;
using quennick_texts::numbers;

using Build = benchtest::BuildRow;

const Build kBuilds[] = {
    {"quennick-intel", "Linux/Intel v1.0"},
    {"quennick-armv7a", "Linux/ARM V7A v1.0"},
    {"quennick-aarch64", "Linux/AArch64 v1.0"},
    {"quennick-armv6", "Linux/ARM v1.0"},
};

using Console = frame_expect::Console;

// One run's console, taken apart; the version text it showed is not empty.
::testing::AssertionResult parse_console(const std::string &out, Console &c) {
  ::testing::AssertionResult split = frame_expect::split_console(out, "  Quennick Benchmark ", c);
  if (!split) return split;
  if (c.version.empty()) return ::testing::AssertionFailure() << "no version text";
  return ::testing::AssertionSuccess();
}

class QuennickE2E : public benchtest::BuildTest<Build> {
 protected:
  // Checks one good run: console, and its record (the log's bytes from
  // `from`, which must end the log).
  void check_run(const RunResult &r, const std::string &log, size_t from,
                 const std::string &typed) {
    const Build &b = GetParam();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    Console c;
    ASSERT_TRUE(parse_console(r.out, c));
    EXPECT_FALSE(c.cpu.empty());
    std::string procVersion = read_file("/proc/version").substr(0, 1024);
    EXPECT_EQ(c.version, procVersion);
    ASSERT_TRUE(lines_match(c.rest, quennick_texts::console_lines(b.label, kGood))) << c.rest;

    std::string block = "\nSYSTEM INFORMATION\n\nFrom File /proc/cpuinfo\n" + c.cpu +
                        " \n\nFrom File /proc/version\n" + c.version + " \n\n";
    std::string tail = block + "Additional information - " + typed + "\n\n";
    std::string record = log.substr(from);
    ASSERT_GT(record.size(), tail.size());
    EXPECT_EQ(record.substr(record.size() - tail.size()), tail);
    std::string head = record.substr(0, record.size() - tail.size());
    ASSERT_TRUE(lines_match(head, quennick_texts::record_lines(b.label, kGood))) << head;

    // The same figures in both, the log in its own column order; every
    // rate positive; the integer modules within a hundred times MFLOPS 1
    // (a folded loop gives thousands).
    std::vector<std::string> con = split_lines(c.rest), rec = split_lines(head);
    for (int row = 0; row < 4; row++) {
      std::vector<double> cv = numbers(con[quennick_texts::kFirstConsoleRow + row]),
                          lv = numbers(rec[quennick_texts::kFirstRecordRow + row]);
      ASSERT_EQ(cv.size(), 9u) << con[quennick_texts::kFirstConsoleRow + row];
      ASSERT_EQ(lv.size(), 9u) << rec[quennick_texts::kFirstRecordRow + row];
      EXPECT_EQ(con[quennick_texts::kFirstConsoleRow + row].substr(0, 4),
                rec[quennick_texts::kFirstRecordRow + row].substr(0, 4));
      for (int i = 0; i < 9; i++) {
        EXPECT_EQ(lv[i], cv[quennick_texts::kLogOrder[i]]) << "row " << row << " log column " << i;
        EXPECT_GT(cv[i], 0.0) << "row " << row << " column " << i;
      }
      for (int i : {2, 3, 6})  // If, Fixpt, Equal
        EXPECT_LT(cv[i], 100.0 * cv[0]) << "row " << row << " column " << i;
    }
    // Calibrated to about 5 seconds; under qemu the first attempt also pays
    // for translating the code, and a loaded machine stretches any row, so
    // only a band that neither can break.
    double overall1T = 0;
    ASSERT_EQ(
        sscanf(con[quennick_texts::kOverallLine].c_str(), "   Overall Seconds %lf", &overall1T), 1);
    EXPECT_GT(overall1T, 0.1);
    EXPECT_LT(overall1T, 120.0);
  }
};

// One full run (the build's shared one) into a log that holds an earlier
// record of the build: that record stays byte for byte, and the run's own
// follows it, whole.
TEST_P(QuennickE2E, RunAppendsItsRecordAfterTheEarlierOne) {
  const std::string earlier =
      shared_runs::seed_of(*shared_runs::plan_of("quennick"), GetParam().label);
  RunResult r = shared_runs::run(GetParam().binary, "quennick", GetParam().label);
  std::string log = r.file("Quennick.txt");
  ASSERT_GT(log.size(), earlier.size());
  EXPECT_EQ(log.substr(0, earlier.size()), earlier);
  check_run(r, log, earlier.size(), "first run");
}

TEST(QuennickBuilds, EveryListedBuildIsTested) {
  EXPECT_TRUE(benchtest::covers(kBuilds, "quennick"));
}

INSTANTIATE_TEST_SUITE_P(Builds, QuennickE2E,
                         ::testing::ValuesIn(benchtest::listed_builds(kBuilds)),
                         [](const ::testing::TestParamInfo<Build> &info) {
                           std::string name = info.param.binary + 9;  // after "quennick-"
                           return name;
                         });

}  // namespace
