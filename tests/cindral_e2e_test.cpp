// cindral's three builds run whole, at full size, in fresh folders: exit
// status, every line of console and log, appending to an existing log, and
// a memory limit (the log's failure paths: log_failures_e2e_test.cpp).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "benchtest.h"
#include "frame_expect.h"
#include "shared_runs.h"

namespace {

using benchtest::bin_path;
using benchtest::lines_match;
using benchtest::make_temp_dir;
using benchtest::read_file;
using benchtest::run_binary;
using benchtest::RunRequest;
using benchtest::RunResult;
using benchtest::split_lines;

struct Build : benchtest::BuildRow {
  bool twoHashLines;  // "OpenMP Version 1" logs its hash line twice
};

const Build kBuilds[] = {
    {{"cindral", "OpenMP Version 2"}, false},
    {{"cindral-omp1", "OpenMP Version 1"}, true},
    {{"cindral-serial", "Not OpenMP Version 2"}, false},
};

const std::string kConsoleHash = frame_expect::kConsoleHash;
const std::string kLogHash = frame_expect::kLogHash;
const char *const kRow = "%8d %7d%7d%7d%7d%7d%7d%7d%7d%7d";
const char *const kHeadings[] = {
    "  KBytes    Dble   Sngl  Int32   Dble   Sngl  Int32   Dble   Sngl  Int32",
    "    Used    MB/S   MB/S   MB/S   MB/S   MB/S   MB/S   MB/S   MB/S   MB/S",
};

// The first 1024 bytes of a /proc file, as the program captures them.
std::string procText(const char *path) {
  std::string text = read_file(path);
  if (text.size() > 1024) text.resize(1024);
  return text;
}

class Cindral : public benchtest::BuildTest<Build> {
 protected:
  // The runs this file makes itself (the shared run has its own team,
  // shared_runs.h): the OpenMP runtime's idle threads sleep instead of
  // spinning, since on a loaded machine spinning threads of one region keep
  // the others from running; and a team of two unless the caller chose a
  // size, since with the default team, one thread per processor, every
  // region waits for descheduled members (measured: a run of cindral-omp1
  // past 11 minutes at load 30, its team of 11 pinned one a processor).
  static void SetUpTestSuite() {
    setenv("OMP_WAIT_POLICY", "passive", 1);
    setenv("OMP_NUM_THREADS", "2", 0);
  }
  std::string label() const { return GetParam().label; }
  std::string logHashes() const {
    std::string one = kLogHash + "\n\n";
    return GetParam().twoHashLines ? one + one : one;
  }
  RunResult run(const std::string &dir, const std::string &input, long vmemKiB = 0) {
    RunRequest req;
    req.binary = GetParam().binary;
    req.input = input;
    req.dir = dir;
    req.vmemKiB = vmemKiB;
    return run_binary(req);
  }
};

// One full run into a log that already holds a record: the record is kept
// byte for byte and the new one follows it.
TEST_P(Cindral, FullRunAppendsItsRecord) {
  const std::string earlier = logHashes() + "     Memory Reading Speed Test " + label() +
                              " by Halvorne\n\n               Start of test an earlier run\n";
  ASSERT_EQ(shared_runs::seed_of(*shared_runs::plan_of("cindral"), label()), earlier);

  // The build's shared run (shared_runs.h) is this run.
  RunResult r = shared_runs::run(GetParam().binary, "cindral", label());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  std::vector<std::string> console = {
      "",
      kConsoleHash,
      "",
      "   Memory Reading Speed Test " + label() + " %s",
      "",
      "  Memory   x[m]=x[m]+s*y[m] Int  x[m]=x[m]+y[m]         x[m]=y[m]",
      kHeadings[0],
      kHeadings[1],
      ""};
  for (int k = 0; k < 16; k++) console.push_back(kRow);
  for (const char *line : {"", "  End of test %s", "", "  Press Enter"}) console.push_back(line);
  ASSERT_TRUE(lines_match(r.out, console));
  std::vector<std::string> out = split_lines(r.out);
  EXPECT_TRUE(benchtest::is_timeday(
      out[3].substr(("   Memory Reading Speed Test " + label() + " ").size())));
  EXPECT_TRUE(benchtest::is_timeday(out[26].substr(strlen("  End of test "))));

  const std::string log = r.file("Cindral.txt");
  ASSERT_EQ(log.substr(0, earlier.size()), earlier);
  const std::string record = log.substr(earlier.size());

  // The system information block closes the record.
  const std::string blockStart = "\nSYSTEM INFORMATION\n\nFrom File /proc/cpuinfo\n";
  const size_t block = record.rfind(blockStart);
  ASSERT_NE(block, std::string::npos);
  const std::string tail = record.substr(block + blockStart.size());
  const size_t versionAt = tail.find(" \n\nFrom File /proc/version\n");
  ASSERT_NE(versionAt, std::string::npos);
  ASSERT_GE(tail.size(), 3u);
  EXPECT_EQ(tail.substr(tail.size() - 3), " \n\n");
  if (std::string(BENCH_EMULATOR).empty()) {
    EXPECT_EQ(tail.substr(0, versionAt), procText("/proc/cpuinfo"));
    EXPECT_EQ(tail.substr(versionAt + strlen(" \n\nFrom File /proc/version\n")),
              procText("/proc/version") + " \n\n");
  }

  std::vector<std::string> logLines;
  logLines.push_back(kLogHash);
  logLines.push_back("");
  if (GetParam().twoHashLines) {
    logLines.push_back(kLogHash);
    logLines.push_back("");
  }
  for (const std::string &line :
       {"     Memory Reading Speed Test " + label() + " by Halvorne", std::string(),
        std::string("               Start of test %s"), std::string(),
        std::string("  Memory   x[m]=x[m]+s*y[m] Int+   x[m]=x[m]+y[m]         x[m]=y[m]"),
        std::string(kHeadings[0]), std::string(kHeadings[1]), std::string()})
    logLines.push_back(line);
  const size_t firstRow = logLines.size();
  for (int k = 0; k < 16; k++) logLines.push_back(kRow);
  logLines.push_back("");
  logLines.push_back("                End of test %s");
  ASSERT_TRUE(lines_match(record.substr(0, block), logLines));

  // The ladder in the first column; the same rows on console and log.
  std::vector<std::string> rec = split_lines(record.substr(0, block));
  EXPECT_TRUE(
      benchtest::is_timeday(rec[firstRow - 6].substr(strlen("               Start of test "))));
  EXPECT_TRUE(benchtest::is_timeday(rec.back().substr(strlen("                End of test "))));
  for (int k = 0; k < 16; k++) {
    const std::string &row = rec[firstRow + k];
    EXPECT_EQ(row, out[9 + k]);
    int kb = 0, v[9] = {};
    ASSERT_EQ(sscanf(row.c_str(), "%d %d%d%d%d%d%d%d%d%d", &kb, &v[0], &v[1], &v[2], &v[3], &v[4],
                     &v[5], &v[6], &v[7], &v[8]),
              10)
        << row;
    EXPECT_EQ(kb, 4 << k);
    for (int t = 0; t < 9; t++) EXPECT_GT(v[t], 0) << row;
  }
}

// With the address space limited the buffers cannot be allocated: below
// 64 MiB neither fits, between 64 and 128 MiB (plus the program) only the
// first does.  Under qemu-user the limit would apply to the emulator, which
// reserves the guest's whole 4 GiB address space when it starts: a limit
// either stops the emulator or leaves the guest's allocations alone.  The
// unit tests cover the failure path in-process on every target.
TEST_P(Cindral, AllocationFailureExitsWithStatusOne) {
  if (!std::string(BENCH_EMULATOR).empty())
    GTEST_SKIP() << "an address-space limit cannot reach a program under qemu-user";
  for (long limit : {40L * 1024, 100L * 1024}) {
    SCOPED_TRACE("limit " + std::to_string(limit) + " KiB");
    RunResult r = run(make_temp_dir(), "\n", limit);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "\n" + kConsoleHash + "\n ERROR WILL EXIT\n Press Enter\n");
    EXPECT_EQ(r.file("Cindral.txt"), logHashes());
  }
}

TEST(CindralBuilds, EveryListedBuildIsTested) {
  EXPECT_TRUE(benchtest::covers(kBuilds, "cindral"));
}

INSTANTIATE_TEST_SUITE_P(Builds, Cindral, ::testing::ValuesIn(benchtest::listed_builds(kBuilds)),
                         benchtest::ByBinary());

}  // namespace
