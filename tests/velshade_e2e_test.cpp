// velshade at full size in fresh folders: exit status, every line of
// console and log, the check table, appending to brasmoor's log (the log's
// failure paths: log_failures_e2e_test.cpp).  Under an emulator a full run
// takes more than a minute, so there it runs once.
#include <string>
#include <vector>

#include "benchtest.h"
#include "mflops_expect_testing.h"

namespace {

using benchtest::run_binary;
using benchtest::RunResult;
using benchtest::RunSpec;

const std::string label = "NEON Intrinsics v1.0";
const std::string input = "vector e2e\n";
// The vector kernels round like strict single precision on every target.
const std::vector<std::string> table = mflops_expect::table(
    " Results x 100000, 12345 indicates ERRORS", {76406, 97075, 99969, 66014, 95363, 99951});

TEST(VelshadeE2E, RunsIntoBrasmoorsLog) {
  // A record of brasmoor already in the log stays as it was.
  const std::string earlier = " #####\n Brasmoor Linux/ARM v1.0 earlier\n";
  const std::string dir = benchtest::make_temp_dir();
  benchtest::write_file(dir + "/Brasmoor.txt", earlier);
  RunResult r = run_binary(RunSpec{"velshade", {}, input, dir});
  mflops_expect::expect_good_run(r, label, table, earlier, input);
  if (mflops_expect::emulated()) return;
  // A second run leaves the first record byte for byte as it was.
  const std::string first = r.file("Brasmoor.txt");
  RunResult again = run_binary(RunSpec{"velshade", {}, input, dir});
  mflops_expect::expect_good_run(again, label, table, first, input);
}

}  // namespace
