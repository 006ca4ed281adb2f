// korrantis and korrantis2 run as built, at full size, into a log that
// holds an earlier record.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "benchtest.h"
#include "korrantis_testing.h"
#include "shared_runs.h"

namespace {

using benchtest::RunResult;

struct Build : benchtest::BuildRow {
  bool staggered;
};

using Korrantis = benchtest::BuildTest<Build>;

const Build kBuilds[] = {{{"korrantis-intel", "Linux/Intel v1.0"}, false},
                         {{"korrantis-armv7a", "Linux/ARM V7A v1.0"}, false},
                         {{"korrantis-aarch64", "Linux/AArch64 v1.0"}, false},
                         {{"korrantis-armv6", "Linux/ARM v1.0"}, false},
                         {{"korrantis2", "ARM V7A v2"}, true}};

std::vector<std::string> logLines(const Build &b) {
  std::vector<std::string> l = {korrantis_expect::kLogHash};
  for (const std::string &f : korrantis_expect::record_lines(b.label, b.staggered, false))
    l.push_back(f);
  return l;
}

// One record of the log: its lines up to the system information, then the
// block and the additional information line.
::testing::AssertionResult recordMatches(const std::string &record, const Build &b,
                                         const std::string &note) {
  size_t tail = record.find("\nSYSTEM INFORMATION\n");
  if (tail == std::string::npos) return ::testing::AssertionFailure() << "no system information";
  ::testing::AssertionResult head = benchtest::lines_match(record.substr(0, tail), logLines(b));
  if (!head) return head;
  if (!benchtest::format_matches(record.substr(tail), korrantis_expect::log_tail(note)))
    return ::testing::AssertionFailure() << "system information or note differs";
  return ::testing::AssertionSuccess();
}

// One full run (the build's shared one) into a log that holds an earlier
// record of the build: that record stays byte for byte, and the run's own
// follows it, whole.
TEST_P(Korrantis, RunsTwelveRowsAndAppendsOneRecord) {
  const Build b = GetParam();
  const char *program = b.staggered ? "korrantis2" : "korrantis";
  const std::string earlier = shared_runs::seed_of(*shared_runs::plan_of(program), b.label);
  RunResult r = shared_runs::run(b.binary, program, b.label);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  const std::string &out = r.out;
  size_t banner = out.find("\n Korrantis ");
  ASSERT_NE(banner, std::string::npos) << out;
  EXPECT_TRUE(benchtest::format_matches(out.substr(0, banner), korrantis_expect::kConsoleHead));
  EXPECT_TRUE(benchtest::lines_match(out.substr(banner),
                                     korrantis_expect::record_lines(b.label, b.staggered, true)));

  const std::string log = r.file("Korrantis.txt");
  ASSERT_GT(log.size(), earlier.size());
  EXPECT_EQ(log.substr(0, earlier.size()), earlier);
  EXPECT_TRUE(recordMatches(log.substr(earlier.size()), b, "first run\n"));
}

TEST(KorrantisBuilds, EveryListedBuildIsTested) {
  EXPECT_TRUE(benchtest::covers(kBuilds, "korrantis"));
  EXPECT_TRUE(benchtest::covers(kBuilds, "korrantis2"));
}

INSTANTIATE_TEST_SUITE_P(Builds, Korrantis, ::testing::ValuesIn(benchtest::listed_builds(kBuilds)),
                         benchtest::ByBinary());

}  // namespace
