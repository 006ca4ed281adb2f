#include "mirevand_driver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "benchtest.h"
#include "driver_run.h"
#include "frame_expect.h"
#include "mirevand_kernels.h"
#include "threads.h"

namespace mirevand {
namespace {

using benchtest::lines_match;

TEST(Rate, BytesOverSecondsInMillionsTruncated) {
  struct Case {
    int nThreads, loops, words;
    double secs;
    int rate;
  };
  const Case cases[] = {
      {1, 1, 3072, 0.25, 0},                 // 0.049152 MB/s
      {8, 100000, 3072, 0.5, 19660},         // 19660.8
      {4, 100, 3072000, 0.6, 8192},          // 8192.0 exactly
      {2, 300, 3072000, 0.7, 10532},         // 10532.57...: beyond 32-bit bytes
      {1, 163000, 30720, 0.5000001, 40058},  // 40058.87...
  };
  for (const Case &c : cases) {
    EXPECT_EQ(rateDivided(c.nThreads, c.loops, c.words, c.secs), c.rate) << c.loops;
    EXPECT_EQ(rateScaled(c.nThreads, c.loops, c.words, c.secs), c.rate) << c.loops;
  }
}

// The ARMv7-A build scales, and the AArch64 build, which computes as it.
TEST(Rate, TheArmV7AAndAArch64BuildsScale) {
  const std::string label = BUILD_LABEL;
#ifdef MIREVAND_SCALED_RATE
  EXPECT_TRUE(label == "Linux/ARM V7A v1.0" || label == "Linux/AArch64 v1.0") << label;
#else
  EXPECT_TRUE(label != "Linux/ARM V7A v1.0" && label != "Linux/AArch64 v1.0") << label;
#endif
  EXPECT_EQ(mbPerSecond(8, 100000, 3072, 0.5), 19660);
}

// What the driver did at each thread creation, seen from the main thread.
struct Creation {
  int words, nThreads, test, loops, index;
  bool startValue;  // result[index] was 12345
  bool freshTable;  // xi held exactly the test's fill
};
std::vector<Creation> creations;
bool (*corrupt)(const Creation &) = nullptr;  // which threads spoil their result
int failIndex = -1;                           // the thread that cannot be created

// The table that the fill of this test gives, xi left as it is.
std::vector<int> fill_of(int test) {
  std::vector<int> saved(xi, xi + memoryWords + 1), fresh;
  test <= 2 ? serialFill() : randomFill();
  fresh.assign(xi, xi + memoryWords + 1);
  std::copy(saved.begin(), saved.end(), xi);
  return fresh;
}

void *spoiling_body(void *arg) {
  runTests(arg);
  int t = static_cast<int>(reinterpret_cast<intptr_t>(arg));
  result[t] = result[t] ^ 2;  // the thread's own slot: no other thread touches it
  return nullptr;
}

int recording_create(pthread_t *th, const pthread_attr_t *attr, void *(*body)(void *), void *arg) {
  Creation c{memoryWords,
             threads,
             testToRun,
             extraLoops,
             static_cast<int>(reinterpret_cast<intptr_t>(arg)),
             false,
             false};
  c.startValue = result[c.index] == 12345;
  if (c.index == 0) {
    std::vector<int> fresh = fill_of(testToRun);
    c.freshTable = std::equal(fresh.begin(), fresh.end(), xi);
  }
  creations.push_back(c);
  if (c.index == failIndex) return EAGAIN;
  if (corrupt != nullptr && corrupt(c)) body = spoiling_body;
  return pthread_create(th, attr, body, arg);
}

using Outcome = benchtest::DriverOutput;

Outcome run_small(const char *input = "small run\n") {
  const int small[3] = {512, 1024, 2048};
  benchtest::Scoped<decltype(sizes)> smallSizes(sizes, small);
  // Long enough that most measurements need several attempts even where
  // starting eight threads takes milliseconds.
  benchtest::Scoped<double> shortRuns(runSecs, 0.02);
  creations.clear();
  benchtest::Scoped<decltype(thread_create)> recording(thread_create, recording_create);

  Outcome r = benchtest::run_driver(run, input);
  corrupt = nullptr;
  return r;
}

const std::string TIME = frame_expect::kTime;

std::vector<std::string> table_lines(const char *summary) {
  std::vector<std::string> lines = {
      "", " Mirevand " BUILD_LABEL " " + TIME,        "", "  MB/Second Using 1, 2, 4 and 8 Threads",
      "", "  KB       SerRD SerRDWR   RndRD RndRDWR", "",
  };
  for (const char *size : {" 12.3 1T", "122.9 1T", "12288 1T"}) {
    lines.push_back(std::string(size) + "%8d%8d%8d%8d");
    for (const char *n : {"      2T", "      4T", "      8T"})
      lines.push_back(std::string(n) + "%8d%8d%8d%8d");
  }
  lines.insert(lines.end(), {"", summary, ""});
  return lines;
}

TEST(Driver, ConsoleAndLogFollowTheFormats) {
  Outcome r = run_small();
  EXPECT_EQ(r.status, 0);

  // Console: frame opening, table, end line, prompt.
  const std::string opening =
      "\n ##########################################\n\nFrom File /proc/cpuinfo\n";
  ASSERT_EQ(r.con.compare(0, opening.size(), opening), 0) << r.con;
  size_t banner = r.con.find("\n\n Mirevand ");
  ASSERT_NE(banner, std::string::npos);
  std::vector<std::string> con = table_lines("     No Errors Found");
  con.push_back("   End of test " + TIME);
  con.push_back("");
  con.push_back("Type additional information to include in Mirevand.txt - Press Enter");
  EXPECT_TRUE(lines_match(r.con.substr(banner + 1), con));

  // Log: hash line, the same table, end line with four blanks and no line
  // end of its own, system information block, the typed line.
  std::vector<std::string> log = table_lines("     No Errors Found");
  log.insert(log.begin(), " #####################################################");
  log.push_back("    End of test " + TIME);
  size_t block = r.log.find("\nSYSTEM INFORMATION\n");
  ASSERT_NE(block, std::string::npos);
  EXPECT_TRUE(lines_match(r.log.substr(0, block), log));
  const std::string tail = " \n\nAdditional information - small run\n\n";
  EXPECT_EQ(r.log.compare(r.log.size() - tail.size(), tail.size(), tail), 0) << r.log;

  // The rows are the same on both, value for value.
  auto rows = [](const std::string &text) {
    std::vector<std::string> out;
    for (const std::string &l : benchtest::split_lines(text))
      if (l.size() == 41 && l[7] == 'T') out.push_back(l);
    return out;
  };
  std::vector<std::string> conRows = rows(r.con);
  std::vector<std::string> logRows = rows(r.log);
  EXPECT_EQ(conRows.size(), 12u);
  EXPECT_EQ(conRows, logRows);
}

TEST(Driver, EveryAttemptStartsAsTheTestsDescribe) {
  Outcome r = run_small();
  ASSERT_EQ(r.status, 0);
  // Group the creations into attempts (thread 0 opens each).
  int attempts = 0, firstAttempts = 0, reusedRW = 0;
  int words = -1, nThreads = -1, test = -1;
  for (size_t i = 0; i < creations.size(); i++) {
    const Creation &c = creations[i];
    EXPECT_TRUE(c.startValue) << "result[" << c.index << "] not 12345 at creation";
    if (c.index != 0) {
      EXPECT_EQ(c.index, creations[i - 1].index + 1) << "threads created in index order";
      continue;
    }
    attempts++;
    bool first = c.words != words || c.nThreads != nThreads || c.test != test;
    words = c.words;
    nThreads = c.nThreads;
    test = c.test;
    if (first) {
      firstAttempts++;
      EXPECT_EQ(c.loops, 1) << "extraLoops restarts at 1";
      EXPECT_TRUE(c.freshTable) << "filled before the test " << c.test;
    } else if (c.test == 2 || c.test == 4) {
      // Not refilled between attempts: the earlier passes' copies remain.
      if (!c.freshTable) reusedRW++;
    } else {
      EXPECT_TRUE(c.freshTable) << "the read tests leave the data unchanged";
    }
  }
  EXPECT_EQ(firstAttempts, 3 * 4 * 4);
  EXPECT_GT(attempts, firstAttempts) << "calibration made more attempts";
  EXPECT_GT(reusedRW, 0);
  // The serial read-write test changes the serial table on its first pass,
  // so no later attempt of it can see a fresh table.
  for (const Creation &c : creations) {
    if (c.index == 0 && c.test == 2 && c.loops > 1) {
      EXPECT_FALSE(c.freshTable);
    }
  }
}

TEST(Driver, DisagreeingSerialReadThreadsAreReportedOnce) {
  corrupt = [](const Creation &c) { return c.test == 1 && c.nThreads == 2 && c.index == 1; };
  Outcome r = run_small();
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> con = table_lines("     Inconsistent Results");
  size_t banner = r.con.find("\n\n Mirevand ");
  ASSERT_NE(banner, std::string::npos);
  std::string table = r.con.substr(banner + 1);
  table.resize(table.find("   End of test"));
  EXPECT_TRUE(lines_match(table, con));
  EXPECT_EQ(r.log.find("No Errors Found"), std::string::npos);
  EXPECT_EQ(r.log.find("Inconsistent Results"), r.log.rfind("Inconsistent Results"));
}

TEST(Driver, OnlyTheAcceptedAttemptIsChecked) {
  // A thread that disagrees in the first attempt only: every attempt starts
  // from 12345 again, so only a first attempt that was also accepted (a
  // machine so slow that one pass met runSecs) may show.
  corrupt = [](const Creation &c) { return c.test == 1 && c.index == 1 && c.loops == 1; };
  Outcome r = run_small();
  bool acceptedFirst = false;
  for (size_t i = 0; i < creations.size(); i++) {
    const Creation &c = creations[i];
    bool last = i + 1 == creations.size() || creations[i + 1].test != c.test ||
                creations[i + 1].nThreads != c.nThreads || creations[i + 1].words != c.words;
    if (last && c.test == 1 && c.nThreads > 1 && c.loops == 1) acceptedFirst = true;
  }
  const char *want = acceptedFirst ? "\n     Inconsistent Results\n" : "\n     No Errors Found\n";
  EXPECT_NE(r.log.find(want), std::string::npos) << r.log;

  // Other tests are not checked at all.
  corrupt = [](const Creation &c) { return c.test != 1 && c.index == 1; };
  r = run_small();
  EXPECT_NE(r.log.find("\n     No Errors Found\n"), std::string::npos) << r.log;
}

TEST(Driver, EndOfInputLogsNoAdditionalInformation) {
  Outcome r = run_small("");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.log.find("Additional information"), std::string::npos);
  EXPECT_EQ(r.log.substr(r.log.size() - 3), " \n\n");
}

TEST(Driver, ResultsLogThatCannotBeOpened) {
  std::string dir = benchtest::make_temp_dir();
  ASSERT_EQ(mkdir((dir + "/Mirevand.txt").c_str(), 0755), 0);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  benchtest::DriverOutput r = benchtest::run_driver(run, "\n", false);
  ASSERT_EQ(chdir(cwd), 0);
  const int status = r.status;
  const std::string con = r.con;
  EXPECT_EQ(status, 1);
  EXPECT_EQ(con, "Cannot open results file \n\n Press Enter\n");
}

TEST(DriverDeathTest, ThreadThatCannotBeCreatedEndsTheRunWithItsLog) {
  // The first 4-thread attempt fails at thread 2: the rows for 1 and 2
  // threads stay in the log, the threads already started are joined, and
  // the run ends with status 1.
  // Forked without a new exec (which would not pass through qemu on the
  // ARM targets); the folder is handed over in the environment all the same.
  if (getenv("MIREVAND_DEATH_DIR") == nullptr)
    setenv("MIREVAND_DEATH_DIR", benchtest::make_temp_dir().c_str(), 1);
  std::string dir = getenv("MIREVAND_DEATH_DIR");
  EXPECT_EXIT(
      {
        if (chdir(dir.c_str()) != 0) exit(9);
        sizes[0] = 512;
        runSecs = 0.02;
        failIndex = 2;
        thread_create = recording_create;
        char input[] = "\n";
        RunIO io;
        io.con = fopen("/dev/null", "w");
        io.in = fmemopen(input, 1, "r");
        run(io);
        exit(0);
      },
      ::testing::ExitedWithCode(1), "thread 2 could not be created");
  std::string log = benchtest::read_file(dir + "/Mirevand.txt");
  std::vector<std::string> lines = benchtest::split_lines(log);
  ASSERT_EQ(lines.size(), 11u) << log;
  EXPECT_TRUE(benchtest::format_matches(lines[8], " 12.3 1T%8d%8d%8d%8d\n")) << lines[8];
  EXPECT_TRUE(benchtest::format_matches(lines[9], "      2T%8d%8d%8d%8d\n")) << lines[9];
  EXPECT_EQ(lines[10], "      4T");
}

}  // namespace
}  // namespace mirevand
