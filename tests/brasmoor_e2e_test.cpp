// brasmoor's builds run at full size in fresh folders: exit status, every
// line of console and log, the check table, appending (the log's failure
// paths: log_failures_e2e_test.cpp).
//
// Under an emulator a full run takes up to a minute or more, so there the
// second run is made with one build only, the quickest (it tests the frame,
// which every build shares); natively every build does all.
#include <string>
#include <vector>

#include "benchtest.h"
#include "mflops_expect_testing.h"
#include "shared_runs.h"

namespace {

using benchtest::run_binary;
using benchtest::RunRequest;
using benchtest::RunResult;

struct Build : benchtest::BuildRow {
  std::vector<int> row;  // every row of the check table
};

// The rows as each build's arithmetic gives them: strict single precision
// (ARMv6 passes 5000/500/5; NEON 10000/1000/10), the fused multiply-adds of
// ARMv7-A and AArch64 (triadplus2 at 10000 passes ends one unit higher), extended
// precision with 5000/500/5, and double precision.
const std::vector<Build> allBuilds = {
    {{"brasmoor-intel", "Linux/Intel v1.0"}, {86723, 98518, 99984, 79927, 97642, 99975}},
    {{"brasmoor-armv7a", "Linux/ARM V7A v1.0"}, {76406, 97075, 99969, 66015, 95363, 99951}},
    {{"brasmoor-aarch64", "Linux/AArch64 v1.0"}, {76406, 97075, 99969, 66015, 95363, 99951}},
    {{"brasmoor-armv6", "Linux/ARM v1.0"}, {86735, 98519, 99984, 79897, 97638, 99975}},
    {{"brasmoor-neon", "Compiled NEON v1.0"}, {76406, 97075, 99969, 66014, 95363, 99951}},
    {{"brasmoor-dp", "Double Precision v1.0"}, {76384, 97072, 99969, 66065, 95370, 99951}},
};

// The builds made for this target, as its programs.txt lists them.
std::vector<Build> built() { return benchtest::listed_builds(allBuilds); }

const std::string heading = " Results x 100000, 0 indicates ERRORS";
// The shared run's (shared_runs.h): into a log that holds lines of another
// build and an earlier record of the same build.
const shared_runs::Plan &shared = *shared_runs::plan_of("brasmoor");
const std::string input = shared.input;

class BrasmoorE2E : public benchtest::BuildTest<Build> {
 protected:
  std::vector<std::string> table() const { return mflops_expect::table(heading, GetParam().row); }
};

TEST_P(BrasmoorE2E, FullRunAppendsOneRecord) {
  const Build &b = GetParam();
  RunResult r = shared_runs::run(b.binary, "brasmoor", b.label);
  mflops_expect::expect_good_run(r, b.label, table(), shared_runs::seed_of(shared, b.label), input);
  // A second run leaves the first record byte for byte as it was: natively,
  // where a run is cheap, also after a whole record of the build with its
  // table.  Under the emulator the shared run above shows it, its log
  // having held an earlier record of the build.
  if (mflops_expect::emulated()) return;
  const std::string first = r.file("Brasmoor.txt");
  RunResult again =
      run_binary(RunRequest{b.binary, {}, input, benchtest::seeded_dir("Brasmoor.txt", first)});
  mflops_expect::expect_good_run(again, b.label, table(), first, input);
}

TEST(BrasmoorBuilds, EveryListedBuildIsTested) {
  EXPECT_TRUE(benchtest::covers(allBuilds, "brasmoor"));
}

INSTANTIATE_TEST_SUITE_P(Builds, BrasmoorE2E, ::testing::ValuesIn(built()), benchtest::ByBinary());

}  // namespace
