// The built mirevand binaries at full size: the whole record on console and
// in the results log, and appending (the log's failure paths:
// log_failures_e2e_test.cpp).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "benchtest.h"
#include "frame_expect.h"
#include "shared_runs.h"

namespace {

using benchtest::lines_match;
using benchtest::RunResult;

using Build = benchtest::BuildRow;
using Mirevand = benchtest::BuildTest<Build>;

const Build kBuilds[] = {{"mirevand-intel", "Linux/Intel v1.0"},
                         {"mirevand-armv7a", "Linux/ARM V7A v1.0"},
                         {"mirevand-aarch64", "Linux/AArch64 v1.0"},
                         {"mirevand-armv6", "Linux/ARM v1.0"}};

const std::string TIME = frame_expect::kTime;
const std::string ROW = "%8d%8d%8d%8d";

// Banner, headings, the twelve rows and the summary.
std::vector<std::string> table_lines(const Build &b) {
  std::vector<std::string> lines = {
      "", std::string(" Mirevand ") + b.label + " " + TIME,
      "", "  MB/Second Using 1, 2, 4 and 8 Threads",
      "", "  KB       SerRD SerRDWR   RndRD RndRDWR",
      "",
  };
  for (const char *size : {" 12.3 1T", "122.9 1T", "12288 1T"}) {
    lines.push_back(size + ROW);
    for (const char *n : {"      2T", "      4T", "      8T"}) lines.push_back(n + ROW);
  }
  lines.insert(lines.end(), {"", "     No Errors Found", ""});
  return lines;
}

// The system texts as the console showed them at start-up.
struct Shown {
  std::string cpu, version;
  size_t banner = std::string::npos;  // where the banner's line end starts
};

Shown parse_console(const std::string &out) {
  Shown s;
  frame_expect::Console c;
  ::testing::AssertionResult split = frame_expect::split_console(out, " Mirevand ", c);
  if (!split) {
    ADD_FAILURE() << split.message();
    return s;
  }
  s.cpu = c.cpu;
  s.version = c.version;
  s.banner = out.size() - c.rest.size() - 1;
  return s;
}

void expect_console(const RunResult &r, const Build &b) {
  Shown s = parse_console(r.out);
  if (s.banner == std::string::npos) return;
  std::vector<std::string> lines = table_lines(b);
  lines.push_back("   End of test " + TIME);
  lines.push_back("");
  lines.push_back("Type additional information to include in Mirevand.txt - Press Enter");
  EXPECT_TRUE(lines_match(r.out.substr(s.banner + 1), lines));
}

// One record of the log; returns its length.
size_t expect_record(const std::string &log, size_t from, const Build &b, const Shown &s,
                     const std::string &typed) {
  size_t block = log.find("\nSYSTEM INFORMATION\n", from);
  if (block == std::string::npos) {
    ADD_FAILURE() << "no system information block";
    return log.size() - from;
  }
  std::vector<std::string> lines = table_lines(b);
  lines.insert(lines.begin(), " #####################################################");
  lines.push_back("    End of test " + TIME);
  EXPECT_TRUE(lines_match(log.substr(from, block - from), lines));

  std::string rest = "\nSYSTEM INFORMATION\n\nFrom File /proc/cpuinfo\n" + s.cpu +
                     " \n\nFrom File /proc/version\n" + s.version + " \n\n" +
                     "Additional information - " + typed + "\n";
  EXPECT_EQ(log.compare(block, rest.size(), rest), 0) << log.substr(block);

  // Every figure is a measured speed: none may be zero.
  for (const std::string &l : benchtest::split_lines(log.substr(from, block - from))) {
    int v[4];
    char label[9];
    if (l.size() == 41 &&
        sscanf(l.c_str(), "%8c%8d%8d%8d%8d", label, &v[0], &v[1], &v[2], &v[3]) == 5) {
      for (int x : v) EXPECT_GT(x, 0) << l;
    }
  }
  return block + rest.size() - from;
}

// One full run (the build's shared one) into a log that holds an earlier
// record of the build: that record stays byte for byte, and the run's own
// follows it, whole.
TEST_P(Mirevand, RunAppendsOneRecordAfterTheEarlierOne) {
  const Build &b = GetParam();
  const std::string earlier = shared_runs::seed_of(*shared_runs::plan_of("mirevand"), b.label);
  RunResult r = shared_runs::run(b.binary, "mirevand", b.label);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  expect_console(r, b);
  std::string log = r.file("Mirevand.txt");
  ASSERT_GT(log.size(), earlier.size());
  EXPECT_EQ(log.compare(0, earlier.size(), earlier), 0) << "the earlier record changed";
  Shown s = parse_console(r.out);
  EXPECT_EQ(expect_record(log, earlier.size(), b, s, "first run\n"), log.size() - earlier.size());
}

TEST(MirevandBuilds, EveryListedBuildIsTested) {
  EXPECT_TRUE(benchtest::covers(kBuilds, "mirevand"));
}

INSTANTIATE_TEST_SUITE_P(Builds, Mirevand, ::testing::ValuesIn(benchtest::listed_builds(kBuilds)),
                         [](const auto &info) {
                           std::string n = info.param.binary;
                           return n.substr(n.find('-') + 1);
                         });

}  // namespace
