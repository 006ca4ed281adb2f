// tessivar and tessivar-serial as built: whole runs, the log record, the
// memory limits (the log's failure paths: log_failures_e2e_test.cpp).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "benchtest.h"
#include "frame_expect.h"

namespace {

using benchtest::lines_match;
using benchtest::RunRequest;
using benchtest::RunResult;

using Build = benchtest::BuildRow;  // the label is the table's heading

const Build builds[] = {
    {"tessivar", "OpenMP MFLOPS Benchmark 1"},
    {"tessivar-serial", "Not OpenMP MFLOPS Benchmark 1"},
};

bool emulated() { return std::string(BENCH_EMULATOR).size() > 0; }

class Tessivar : public benchtest::BuildTest<Build> {
 protected:
  void SetUp() override {
    // The runtime's default team is one thread per processor; on a shared,
    // busy machine every one of the 2500 parallel regions of a test then
    // waits for descheduled threads (measured: 394 s instead of 1 s for a
    // run with 15 threads at load 47).  The run is checked with a team of
    // two unless the caller chose a size.
    setenv("OMP_NUM_THREADS", "2", 0);
    BuildTest::SetUp();
  }
  std::string heading() const { return GetParam().label; }
  RunResult run(std::vector<std::string> args, const std::string &dir = "", long vmemKiB = 0) {
    RunRequest req;
    req.binary = GetParam().binary;
    req.args = std::move(args);
    req.input = "\n";
    req.dir = dir;
    req.vmemKiB = vmemKiB;
    return benchtest::run_binary(req);
  }
};

// The table's rows for start size w and start passes r: exact counts, the
// seconds and MFLOPS as holes, every check passed.
std::vector<std::string> rows(int w, int r) {
  std::vector<std::string> lines;
  const int ops[3] = {2, 8, 32};
  for (int p = 0; p < 3; p++) {
    int size = w, passes = r;
    for (int s = 0; s < 3; s++) {
      char start[64];
      snprintf(start, sizeof start, "%15s %9d %5d %8d ", "Data in & out ", size, ops[p], passes);
      lines.push_back(std::string(start) + "%10.6f %8.0f  %10.6f   Yes");
      size *= 10;
      passes = passes / 10 > 0 ? passes / 10 : 1;
    }
    lines.push_back("");
  }
  return lines;
}

const std::string timeFormat = frame_expect::kTime;

std::vector<std::string> console_lines(const std::string &heading, std::vector<std::string> table) {
  std::vector<std::string> lines = {
      "",
      "            " + heading + " " + timeFormat,
      "",
      "",
      "  Test             4 Byte  Ops/   Repeat    Seconds   MFLOPS       First   All",
      "                    Words  Word   Passes                         Results  Same",
      "",
  };
  lines.insert(lines.end(), table.begin(), table.end());
  lines.insert(lines.end(), {"                    End of test " + timeFormat, "", " Press Enter"});
  return lines;
}

std::vector<std::string> log_lines(const std::string &heading, std::vector<std::string> table) {
  std::vector<std::string> lines = {
      "",
      "##############################################",
      "",
      "            " + heading + " " + timeFormat,
      "",
      "  Test             4 Byte  Ops/   Repeat    Seconds   MFLOPS       First   All",
      "                    Words  Word   Passes                         Results  Same",
      "",
  };
  lines.insert(lines.end(), table.begin(), table.end());
  return lines;
}

// Without lines that change from one read to the next.
std::string steady(const std::string &text) {
  std::string kept;
  for (const std::string &line : benchtest::split_lines(text))
    if (line.rfind("cpu MHz", 0) != 0) kept += line;
  return kept;
}

std::string first_1024(const char *path) { return benchtest::read_file(path).substr(0, 1024); }

// One whole record: banner, table, end line, system information block.
void expect_record(const std::string &record, const std::string &heading, int w, int r) {
  const std::string info = "\nSYSTEM INFORMATION\n\nFrom File /proc/cpuinfo\n";
  size_t at = record.find(info);
  ASSERT_NE(at, std::string::npos) << record;
  std::vector<std::string> lines = log_lines(heading, rows(w, r));
  lines.push_back("                End of test " + timeFormat);
  EXPECT_TRUE(lines_match(record.substr(0, at), lines));

  std::string block = record.substr(at + info.size());
  const std::string version = " \n\nFrom File /proc/version\n";
  size_t v = block.find(version);
  ASSERT_NE(v, std::string::npos);
  std::string cpu = block.substr(0, v), ver = block.substr(v + version.size());
  EXPECT_LE(cpu.size(), 1024u);
  EXPECT_EQ(steady(cpu), steady(first_1024("/proc/cpuinfo")));
  EXPECT_EQ(ver, first_1024("/proc/version") + " \n\n");
}

// The full size: 100000, 1000000 and 10000000 words, 2500, 250, 25 passes.
TEST_P(Tessivar, FullSizeRun) {
  if (emulated()) GTEST_SKIP() << "the full size takes minutes under emulation";
  RunResult r = run({});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(lines_match(r.out, console_lines(heading(), rows(100000, 2500)))) << r.out;
  expect_record(r.file("Tessivar.txt"), heading(), 100000, 2500);
}

// W 1000 R 5, twice in one folder: the second record is appended and the
// first stays byte for byte.
TEST_P(Tessivar, SmallRunTwiceAppends) {
  RunResult first = run({"W", "1000", "R", "5"});
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  EXPECT_TRUE(lines_match(first.out, console_lines(heading(), rows(1000, 5)))) << first.out;
  std::string log1 = first.file("Tessivar.txt");
  expect_record(log1, heading(), 1000, 5);

  RunResult second = run({"w", "1000", "r", "5"}, first.dir);
  ASSERT_EQ(second.status, 0) << second.err;
  std::string log2 = second.file("Tessivar.txt");
  ASSERT_GT(log2.size(), log1.size());
  EXPECT_EQ(log2.substr(0, log1.size()), log1);
  expect_record(log2.substr(log1.size()), heading(), 1000, 5);
}

// The first kernel's third array cannot be had: " ERROR WILL EXIT", one
// character read, status 1, and the two rows already written stay logged.
void expect_failed_allocation(const RunResult &r, const std::string &heading, int w) {
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  std::vector<std::string> table = rows(w, 1);
  std::vector<std::string> con = console_lines(heading, {table[0], table[1]});
  con.resize(con.size() - 3);
  con.push_back(" ERROR WILL EXIT");
  con.push_back(" Press Enter");
  EXPECT_TRUE(lines_match(r.out, con)) << r.out;
  EXPECT_TRUE(lines_match(r.file("Tessivar.txt"), log_lines(heading, {table[0], table[1]})));
}

// 4, 40 and 400 MB arrays under a 200 MB address-space limit.  Under qemu
// the limit would apply to the emulator, which reserves the whole 4 GB
// guest space at start and cannot start under any limit below that.
TEST_P(Tessivar, MemoryLimited) {
  if (emulated()) GTEST_SKIP() << "an address-space limit binds the emulator, not the program";
  RunResult r = run({"W", "1000000", "R", "1"}, "", 200000);
  expect_failed_allocation(r, heading(), 1000000);
}

// On the 32-bit targets 1,100,000,000 words (4.4 GB) do not fit size_t:
// refused, where a wrapped size would be a 105 MB array overrun by the
// fill.  (On 64-bit machines this size would really be allocated.)
TEST_P(Tessivar, SizeBeyondTheAddressSpace) {
  if (sizeof(void *) != 4) GTEST_SKIP() << "only the 32-bit targets cannot hold 4.4 GB";
  RunResult r = run({"W", "11000000", "R", "1"});
  expect_failed_allocation(r, heading(), 11000000);
}

TEST(TessivarBuilds, EveryListedBuildIsTested) {
  EXPECT_TRUE(benchtest::covers(builds, "tessivar"));
}

INSTANTIATE_TEST_SUITE_P(Builds, Tessivar, ::testing::ValuesIn(benchtest::listed_builds(builds)),
                         benchtest::ByBinary());

}  // namespace
