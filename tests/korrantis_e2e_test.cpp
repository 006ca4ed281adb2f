// korrantis and korrantis2 run as built, at full size, in a fresh folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "benchtest.h"
#include "korrantis_testing.h"

namespace {

using benchtest::RunResult;
using benchtest::RunSpec;

struct Build {
  const char *binary;
  const char *label;
  bool staggered;
};

void PrintTo(const Build &b, std::ostream *os) { *os << b.binary; }

class Korrantis : public ::testing::TestWithParam<Build> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(benchtest::binary_exists(GetParam().binary))
        << GetParam().binary << " is listed in programs.txt but was not built";
  }
};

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

TEST_P(Korrantis, RunsTwelveRowsAndAppendsOneRecordPerRun) {
  const Build b = GetParam();
  RunResult first = benchtest::run_binary(RunSpec{b.binary, {}, "first run\n", "", 0});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, "");

  const std::string &out = first.out;
  size_t banner = out.find("\n Korrantis ");
  ASSERT_NE(banner, std::string::npos) << out;
  EXPECT_TRUE(benchtest::format_matches(out.substr(0, banner), korrantis_expect::kConsoleHead));
  EXPECT_TRUE(benchtest::lines_match(out.substr(banner),
                                     korrantis_expect::record_lines(b.label, b.staggered, true)));

  const std::string log1 = first.file("Korrantis.txt");
  EXPECT_TRUE(recordMatches(log1, b, "first run\n"));

  RunResult second = benchtest::run_binary(RunSpec{b.binary, {}, "second run\n", first.dir, 0});
  EXPECT_EQ(second.status, 0) << second.err;
  const std::string log2 = second.file("Korrantis.txt");
  ASSERT_GT(log2.size(), log1.size());
  EXPECT_EQ(log2.substr(0, log1.size()), log1);
  EXPECT_TRUE(recordMatches(log2.substr(log1.size()), b, "second run\n"));
}

INSTANTIATE_TEST_SUITE_P(Builds, Korrantis,
                         ::testing::ValuesIn(benchtest::listed_builds(std::vector<Build>{
                             {"korrantis-intel", "Linux/Intel v1.0", false},
                             {"korrantis-armv7a", "Linux/ARM V7A v1.0", false},
                             {"korrantis-aarch64", "Linux/AArch64 v1.0", false},
                             {"korrantis-armv6", "Linux/ARM v1.0", false},
                             {"korrantis2", "ARM V7A v2", true}})),
                         benchtest::ByBinary());

}  // namespace
