// The driver of cindral: sizes, pass calibration, rates, and a whole run
// at tiny sizes into memory streams.
#include "cindral_driver.h"

#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "benchenv.h"
#include "benchtest.h"
#include "cindral_kernels.h"
#include "driver_run.h"
#include "frame_expect.h"
#include "interrupt.h"
#include "suite_name_testing.h"

namespace cindral {
namespace {

using benchtest::lines_match;
using benchtest::split_lines;

TEST(SUITE(Ladder), KBytesUsedAndStartPasses) {
  for (int k = 0; k < 16; k++) {
    const int w = 250 << k;
    EXPECT_EQ(kbytesUsed(w), 4 << k) << "w " << w;
    EXPECT_EQ(startPasses(w), std::max(6400000 / w, 1)) << "w " << w;
  }
  EXPECT_EQ(kbytesUsed(8192000), 131072);
  EXPECT_EQ(startPasses(250), 25600);
  EXPECT_EQ(startPasses(512000), 12);
  EXPECT_EQ(startPasses(2048000), 3);
  EXPECT_EQ(startPasses(4096000), 1);
  EXPECT_EQ(startPasses(8192000), 1);
}

struct CalibrationCase {
  double secs;
  int before;
  bool accepted;
  int after;
};

TEST(SUITE(CheckTime), AcceptsRescalesOrGrowsTenfold) {
  const CalibrationCase cases[] = {
      {0.1, 100, true, 100},       // exactly runSecs: accepted
      {0.25, 7, true, 7},          //
      {0.05, 100, false, 251},     // 0.125 / 0.05 x 100 + 1
      {0.0125, 100, false, 1001},  // an eighth of runSecs is rescaled
      {0.03, 12, false, 51},       // 50.0 + 1
      {0.07, 3, false, 6},         // 5.357... + 1, truncated
      {0.01, 100, false, 1000},    // under an eighth: tenfold
      {0.0124, 25600, false, 256000},
      {0.0, 1, false, 10},
  };
  const double savedSecs = secs;
  for (const auto &c : cases) {
    runSecs = 0.1;
    secs = c.secs;
    n1 = c.before;
    EXPECT_EQ(checkTime(), c.accepted) << c.secs << " s";
    EXPECT_EQ(n1, c.after) << c.secs << " s";
  }
  secs = savedSecs;
}

TEST(SUITE(Rates), BytesCountedPerPassOverSecondsTruncated) {
  // 16w bytes per pass for tests 1 to 6, 8w for the copies.
  EXPECT_EQ(mbps(1, 250, 25600, 0.15), 682);  // 102.4 MB / 0.15 s = 682.67
  EXPECT_EQ(mbps(6, 250, 25600, 0.15), 682);
  EXPECT_EQ(mbps(7, 250, 25600, 0.15), 341);   // 51.2 MB / 0.15 s = 341.33
  EXPECT_EQ(mbps(9, 8192000, 3, 0.3), 655);    // 196.608 MB / 0.3 s = 655.36
  EXPECT_EQ(mbps(4, 8192000, 3, 0.11), 3574);  // 393.216 MB / 0.11 s = 3574.69
}

const char *const kConsoleHash = " ##########################################";
const std::string kLogHash = frame_expect::kLogHash;

// A run at tiny sizes into memory streams, with the buffer allocation
// observable.
class Run : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = {runSecs, firstW, sizeCount, bufferBytes, allocate, release};
    // Twenty and ten passes to start with, so that the OpenMP builds stay
    // quick on a loaded machine.
    runSecs = 0.002;
    firstW = 320000;
    sizeCount = 2;
    bufferBytes = 6 << 20;
    allocated.clear();
    released.clear();
    failOnCall = 0;
    allocate = [](size_t n) -> void * {
      if (static_cast<int>(allocated.size()) + 1 == failOnCall) return nullptr;
      void *p = malloc(n);
      allocated.push_back(p);
      allocatedBytes = n;
      return p;
    };
    release = [](void *p) {
      released.push_back(p);
      xAddress = reinterpret_cast<uintptr_t>(xd);
      yAddress = reinterpret_cast<uintptr_t>(yd);
      free(p);
    };
  }
  void TearDown() override {
    runSecs = saved.runSecs;
    firstW = saved.firstW;
    sizeCount = saved.sizeCount;
    bufferBytes = saved.bufferBytes;
    allocate = saved.allocate;
    release = saved.release;
  }

  // Runs the driver; console and log end up in con and log.
  int run(const std::string &input) {
    benchtest::DriverOutput r = benchtest::run_driver(cindral::run, input);
    EXPECT_TRUE(r.logClosed) << "the log is closed";
    con = r.con;
    log = r.log;
    return r.status;
  }

  struct {
    double runSecs;
    int firstW, sizeCount;
    size_t bufferBytes;
    void *(*allocate)(size_t);
    void (*release)(void *);
  } saved;
  static inline std::vector<void *> allocated, released;
  static inline int failOnCall = 0;
  static inline size_t allocatedBytes = 0;
  static inline uintptr_t xAddress = 0, yAddress = 0;  // the buffers when released
  std::string con, log;
};
using SUITE(Run) = Run;

const char *const kRow = "%8d %7d%7d%7d%7d%7d%7d%7d%7d%7d";

TEST_F(SUITE(Run), ConsoleAndLogHoldTheTitlesRowsAndEnd) {
  ASSERT_EQ(run("\n"), 0);

  // Console: no system information display, no additional-information
  // prompt; two spaces before "Press Enter".
  const std::string label = BUILD_LABEL;
  ASSERT_TRUE(lines_match(
      con, {
               "",
               kConsoleHash,
               "",
               "   Memory Reading Speed Test " + label + " %s",
               "",
               "  Memory   x[m]=x[m]+s*y[m] Int  x[m]=x[m]+y[m]         x[m]=y[m]",
               "  KBytes    Dble   Sngl  Int32   Dble   Sngl  Int32   Dble   Sngl  Int32",
               "    Used    MB/S   MB/S   MB/S   MB/S   MB/S   MB/S   MB/S   MB/S   MB/S",
               "",
               kRow,
               kRow,
               "",
               "  End of test %s",
               "",
               "  Press Enter",
           }));
  std::vector<std::string> conLines = split_lines(con);
  EXPECT_TRUE(benchtest::is_timeday(
      conLines[3].substr(("   Memory Reading Speed Test " + label + " ").size())));
  EXPECT_TRUE(benchtest::is_timeday(conLines[12].substr(strlen("  End of test "))));

  // Log: the record up to the end line, then the system information block.
  std::vector<std::string> head = {kLogHash, ""};
  if (CINDRAL_SCHEME == 1) head = {kLogHash, "", kLogHash, ""};
  const std::vector<std::string> rest = {
      "     Memory Reading Speed Test " + label + " by Halvorne",
      "",
      "               Start of test %s",
      "",
      "  Memory   x[m]=x[m]+s*y[m] Int+   x[m]=x[m]+y[m]         x[m]=y[m]",
      "  KBytes    Dble   Sngl  Int32   Dble   Sngl  Int32   Dble   Sngl  Int32",
      "    Used    MB/S   MB/S   MB/S   MB/S   MB/S   MB/S   MB/S   MB/S   MB/S",
      "",
      kRow,
      kRow,
      "",
      "                End of test %s",
  };
  head.insert(head.end(), rest.begin(), rest.end());
  const std::string block = "\nSYSTEM INFORMATION\n\nFrom File /proc/cpuinfo\n" +
                            std::string(config_text(0)) + " \n" + "\nFrom File /proc/version\n" +
                            std::string(config_text(1)) + " \n\n";
  ASSERT_GT(log.size(), block.size());
  const std::string record = log.substr(0, log.size() - block.size());
  EXPECT_EQ(log.substr(record.size()), block);
  ASSERT_TRUE(lines_match(record, head));
  std::vector<std::string> logLines = split_lines(record);
  const size_t rows = head.size() - 4;
  EXPECT_TRUE(
      benchtest::is_timeday(logLines[rows - 6].substr(strlen("               Start of test "))));
  EXPECT_EQ(log.find("Additional information"), std::string::npos);

  // The same rows on both, the ladder in the first column, every rate
  // positive.
  for (int r = 0; r < 2; r++) {
    const std::string &row = logLines[rows + r];
    EXPECT_EQ(row, conLines[9 + r]);
    int kb;
    int v[9];
    ASSERT_EQ(sscanf(row.c_str(), "%d %d%d%d%d%d%d%d%d%d", &kb, &v[0], &v[1], &v[2], &v[3], &v[4],
                     &v[5], &v[6], &v[7], &v[8]),
              10);
    EXPECT_EQ(kb, 5120 << r);
    for (int t = 0; t < 9; t++) EXPECT_GT(v[t], 0) << "row " << r << " test " << t + 1;
  }

  // One block for both buffers, released at the end: x on a cache line
  // boundary, y 64 KiB past the end of x.
  ASSERT_EQ(allocated.size(), 1u);
  EXPECT_EQ(released, allocated);
  EXPECT_EQ(allocatedBytes, 2 * bufferBytes + 65536 + 64);
  EXPECT_EQ(xAddress % 64, 0u);
  EXPECT_GE(xAddress, reinterpret_cast<uintptr_t>(allocated[0]));
  EXPECT_EQ(yAddress - xAddress, bufferBytes + 65536);
}

TEST_F(SUITE(Run), EndOfInputAtThePromptStillEndsNormally) { EXPECT_EQ(run(""), 0); }

// A signal that came before the first measurement ended: that measurement
// is finished and logged in the row's format, then the run ends with the
// interrupted line, its buffers released, and no wait.
TEST_F(SUITE(Run), SignalEndsTheRunAfterTheMeasurementInProgress) {
  interruptSignal = SIGINT;
  const int status = run("\n");
  interruptSignal = 0;
  EXPECT_EQ(status, 128 + SIGINT);
  const std::string line =
      " Run interrupted by signal 2, figures above are those measured before it\n";
  ASSERT_GT(log.size(), line.size());
  EXPECT_EQ(log.substr(log.size() - line.size()), line);
  const std::string lastRow = log.substr(0, log.size() - line.size());
  const std::string row = lastRow.substr(lastRow.rfind("\n\n") + 2);
  EXPECT_TRUE(benchtest::format_matches(row, "%8d %7d\n")) << row;
  EXPECT_EQ(log.find("End of test"), std::string::npos);
  EXPECT_EQ(log.find("SYSTEM INFORMATION"), std::string::npos);
  ASSERT_GT(con.size(), line.size());
  const std::string conRow = con.substr(con.rfind("\n\n") + 2);
  EXPECT_TRUE(benchtest::format_matches(conRow, "%8d %7d\n" + line)) << conRow;
  ASSERT_EQ(allocated.size(), 1u);
  EXPECT_EQ(released, std::vector<void *>({allocated[0]}));
}

// Both buffers come from one block: when it cannot be allocated nothing
// was, and nothing is released.
TEST_F(SUITE(Run), AllocationFailureEndsWithStatusOne) {
  failOnCall = 1;
  EXPECT_EQ(run("\n"), 1);
  EXPECT_EQ(con, std::string("\n") + kConsoleHash + "\n ERROR WILL EXIT\n Press Enter\n");
  std::string hash = std::string(kLogHash) + "\n\n";
  EXPECT_EQ(log, CINDRAL_SCHEME == 1 ? hash + hash : hash);
  EXPECT_TRUE(allocated.empty());
  EXPECT_TRUE(released.empty());
}

}  // namespace
}  // namespace cindral
