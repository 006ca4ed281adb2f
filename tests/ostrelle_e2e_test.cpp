// ostrelle end to end: each build this target made, at full size, into a
// log that holds an earlier record (through qemu for the ARM builds).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "benchtest.h"
#include "frame_expect.h"
#include "ostrelle_transcript_testing.h"
#include "shared_runs.h"

namespace {

using benchtest::lines_match;
using benchtest::RunRequest;
using benchtest::RunResult;

using Build = benchtest::BuildRow;

const Build builds[] = {
    {"ostrelle-intel", "Linux/Intel v1.0"},
    {"ostrelle-armv7a", "Linux/ARM V7A v1.0"},
    {"ostrelle-aarch64", "Linux/AArch64 v1.0"},
    {"ostrelle-armv6", "Linux/ARM v1.0"},
};

const char *logName = "Ostrelle.txt";
const std::string verdict = " Internal pass count correct all threads";

class Ostrelle : public benchtest::BuildTest<Build> {
 protected:
  RunResult run(const std::string &input, const std::string &dir = "") {
    return benchtest::run_binary(RunRequest{GetParam().binary, {}, input, dir});
  }
};

using frame_expect::Record;
using frame_expect::split_record;

// Checks one complete run: console, log record, and the figures agreeing
// with each other.
void expect_run(const RunResult &r, const std::string &record, const std::string &label,
                const std::string &note) {
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  Record rec;
  ASSERT_TRUE(split_record(record, rec)) << record;
  EXPECT_LE(rec.cpu.size(), 1024u);
  EXPECT_LE(rec.version.size(), 1024u);
  EXPECT_EQ(rec.tail, "Additional information - " + note + "\n\n");
  EXPECT_TRUE(lines_match(rec.head, ostrelle_transcript::log_lines(label, verdict)));

  const std::string sys =
      "\n ##########################################\n\nFrom File /proc/cpuinfo\n" + rec.cpu +
      "\n\nFrom File /proc/version\n" + rec.version + "\n";
  ASSERT_EQ(r.out.substr(0, sys.size()), sys);
  EXPECT_TRUE(
      lines_match(r.out.substr(sys.size()), ostrelle_transcript::console_lines(label, verdict)));

  // The figures: the one-thread measurement lasted more than 0.5 s, every
  // rate is runs x threads / seconds with the same runs, and the rating is
  // the rate / 1757.  The rates come from the console: in the log a rate of
  // nine digits fills its "%9.0lf" field and touches its neighbour.
  double rate[4], mips[4], secs[4], logMips[4];
  std::vector<std::string> con = benchtest::split_lines(r.out);
  size_t row = 0;
  while (row < con.size() && con[row] != "     Threads  Dhrys/sec   VAX MIPS\n") row++;
  ASSERT_LT(row + 4, con.size());
  for (int k = 0; k < 4; k++) {
    int n = 0;
    ASSERT_EQ(sscanf(con[row + 1 + k].c_str(), "%d%lf%lf", &n, &rate[k], &mips[k]), 3);
    EXPECT_EQ(n, 1 << k);
  }
  char line[200];
  snprintf(line, sizeof line, "\n Dhrystones per Second  %9.0lf%9.0lf%9.0lf%9.0lf\n", rate[0],
           rate[1], rate[2], rate[3]);
  EXPECT_NE(rec.head.find(line), std::string::npos) << line;
  size_t s = rec.head.find(" Seconds                ");
  size_t m = rec.head.find(" VAX MIPS rating        ");
  ASSERT_TRUE(s != std::string::npos && m != std::string::npos);
  ASSERT_EQ(
      sscanf(rec.head.c_str() + s + 24, "%lf%lf%lf%lf", &secs[0], &secs[1], &secs[2], &secs[3]), 4);
  ASSERT_EQ(sscanf(rec.head.c_str() + m + 24, "%lf%lf%lf%lf", &logMips[0], &logMips[1], &logMips[2],
                   &logMips[3]),
            4);
  EXPECT_GE(secs[0], 0.5);
  // The seconds are shown to 0.005 s and the rates to whole numbers, so
  // each thread count bounds the runs to an interval; the four must meet.
  double fewest = 0, most = 1e300;
  for (int k = 0; k < 4; k++) {
    const int n = 1 << k;
    EXPECT_GT(rate[k], 0) << n;
    fewest = std::max(fewest, (rate[k] - 1) * (secs[k] - 0.005) / n);
    most = std::min(most, (rate[k] + 1) * (secs[k] + 0.005) / n);
    EXPECT_LE(std::fabs(mips[k] - rate[k] / 1757), 0.006) << n << " threads";
    EXPECT_LE(std::fabs(logMips[k] - mips[k]), 0.505) << n << " threads";
  }
  EXPECT_LE(fewest, most) << "no run count fits all four rates and times";
}

// One full run (the build's shared one) into a log that holds an earlier
// record of the build: that record stays byte for byte, and the run's own
// follows it, whole.
TEST_P(Ostrelle, RunAppendsToItsLog) {
  const std::string label = GetParam().label;
  const std::string earlier = shared_runs::seed_of(*shared_runs::plan_of("ostrelle"), label);
  RunResult r = shared_runs::run(GetParam().binary, "ostrelle", label);
  const std::string log = r.file(logName);
  ASSERT_GT(log.size(), earlier.size());
  EXPECT_EQ(log.substr(0, earlier.size()), earlier);
  expect_run(r, log.substr(earlier.size()), label, "first note");
}

// The address space is limited so that the process starts but cannot give
// a thread its stack: the run ends with status 1 and a message, and the log
// keeps what it held (the banner; the table is written after all runs).
TEST_P(Ostrelle, ThreadThatCannotBeCreated) {
  if (std::string(BENCH_EMULATOR) != "")
    GTEST_SKIP() << "qemu-user itself cannot start under such a limit";
  RunResult r = benchtest::run_binary(RunRequest{GetParam().binary, {}, "\n", "", 3500});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("could not be created"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("     Threads  Dhrys/sec   VAX MIPS\n         1"), std::string::npos);
  std::vector<std::string> banner = ostrelle_transcript::log_lines(GetParam().label, verdict);
  banner.resize(6);
  EXPECT_TRUE(lines_match(r.file(logName), banner));
}

TEST(OstrelleBuilds, EveryListedBuildIsTested) {
  EXPECT_TRUE(benchtest::covers(builds, "ostrelle"));
}

INSTANTIATE_TEST_SUITE_P(Builds, Ostrelle, ::testing::ValuesIn(benchtest::listed_builds(builds)),
                         benchtest::ByBinary());

}  // namespace
