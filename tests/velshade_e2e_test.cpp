// velshade at full size in fresh folders: exit status, every line of
// console and log, the check table, appending to brasmoor's log (the log's
// failure paths: log_failures_e2e_test.cpp).  Under an emulator a full run
// takes more than a minute, so there it runs once.
#include <string>
#include <vector>

#include "benchtest.h"
#include "mflops_expect_testing.h"
#include "shared_runs.h"

namespace {

using benchtest::run_binary;
using benchtest::RunRequest;
using benchtest::RunResult;

const std::string label = "NEON Intrinsics v1.0";
const shared_runs::Plan &shared = *shared_runs::plan_of("velshade");
const std::string input = shared.input;
// The vector kernels round like strict single precision on every target.
const std::vector<std::string> table = mflops_expect::table(
    " Results x 100000, 12345 indicates ERRORS", {76406, 97075, 99969, 66014, 95363, 99951});

TEST(VelshadeE2E, RunsIntoBrasmoorsLog) {
  // A record of brasmoor already in the log stays as it was (the shared
  // run is made into such a log).
  const std::string &earlier = shared.seed;
  RunResult r = shared_runs::run("velshade", "velshade", label);
  mflops_expect::expect_good_run(r, label, table, earlier, input);
  if (mflops_expect::emulated()) return;
  // A second run leaves the first record byte for byte as it was.
  const std::string first = r.file("Brasmoor.txt");
  RunResult again =
      run_binary(RunRequest{"velshade", {}, input, benchtest::seeded_dir("Brasmoor.txt", first)});
  mflops_expect::expect_good_run(again, label, table, first, input);
}

}  // namespace
