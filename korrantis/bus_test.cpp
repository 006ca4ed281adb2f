// Tests that hold for both versions: the calibration step, the kernel
// selector, the sum check, the work each kernel does, and the driver's
// record.  Linked once against each version's library.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "benchenv.h"
#include "benchtest.h"
#include "driver_run.h"
#include "interrupt.h"
#include "korrantis_driver.h"
#include "korrantis_testing.h"
#include "sweep.h"
#include "threads.h"

using namespace korrantis;

namespace {

#ifdef STAGGERED
constexpr bool kStaggered = true;
#else
constexpr bool kStaggered = false;
#endif

// Stride of the kernel testToRun selects: the kernels' own table, whose
// values StridesAreTheSixOfTheProgram pins.
constexpr const auto &kStride = kernelStride;

void fill(int n) {
  for (int i = 0; i < n; i++) array[i] = andsumx;
}

// Sets the globals for a direct call of one kernel by thread t of n.
void prepare(int nWords, int nThreads, int passes) {
  fill(nWords);
  wordsToTest = nWords;
  threads = nThreads;
  passCount = passes;
  for (int t = 0; t < 10; t++) andsum1[t] = andsumx;
}

void runTest(int test, int t) {
  testToRun = test;
  runAll(reinterpret_cast<void *>(static_cast<intptr_t>(t)));
}

TEST(CheckTime, ScalesThePassCount) {
  struct Case {
    double secs;
    int before, after;
  } cases[] = {
      {0.05, 1, 3},      // 0.125 / 0.05 + 1 = 3.5, truncated
      {0.0124, 1, 10},   // under runSecs / 8: times ten
      {0.001, 70, 700},  //
      {0.0125, 1, 11},   // at runSecs / 8: scaled, 0.125 / 0.0125 + 1
      {0.08, 100, 157},  // 156.25 + 1, truncated
      {0.0999, 4, 6},    // just short of runSecs is not accepted
      {0.1, 7, 7},       // accepted as it is
      {2.5, 1, 1},       //
  };
  runSecs = 0.1;
  for (const Case &c : cases) {
    secs = c.secs;
    passCount = c.before;
    checkTime();
    EXPECT_EQ(passCount, c.after) << "secs " << c.secs << ", passCount " << c.before;
  }
}

// Inc32, Inc16, Inc8, Inc4, Inc2 and RdAll read every 32nd, 16th, 8th,
// 4th, 2nd and every word; the rates are divided by the same strides.
TEST(RunAll, StridesAreTheSixOfTheProgram) {
  const int expected[7] = {0, 32, 16, 8, 4, 2, 1};
  for (int t = 0; t < 7; t++) EXPECT_EQ(kStride[t], expected[t]) << "test " << t;
}

TEST(RunAll, SelectsTheKernelByItsStride) {
  // A bad word at offset w is read by the kernels whose stride divides w.
  for (int test = 1; test <= 6; test++) {
    for (int w : {1, 2, 4, 8, 16, 32}) {
      prepare(3072, 1, 1);
      array[w] = 0;
      runTest(test, 0);
      EXPECT_EQ(andsum1[0] == 0, w % kStride[test] == 0) << "test " << test << ", word " << w;
    }
  }
}

TEST(RunAll, OtherSelectorsReadNothing) {
  for (int test : {0, 7, -1, 100}) {
    prepare(3072, 1, 1);
    array[0] = 0;  // read by every kernel
    andsum1[0] = 0x12345678;
    runTest(test, 0);
    EXPECT_EQ(andsum1[0], 0x12345678) << "test " << test;
  }
}

// The check words are stored while the threads read: one line per thread,
// so that at 12.3 KB the stores do not set the speed.
TEST(SumCheck, EachThreadsCheckWordIsOnItsOwnCacheLine) {
  for (int t = 1; t < 10; t++)
    EXPECT_GE(
        reinterpret_cast<uintptr_t>(&andsum1[t]) - reinterpret_cast<uintptr_t>(&andsum1[t - 1]),
        static_cast<uintptr_t>(cacheLineBytes));
}

TEST(SumCheck, IntactDataLeavesEveryCheckWordAtTheFillValue) {
  for (int size : {3072, 30720, 3072000}) {
    for (int n : {1, 2, 4, 8}) {
      prepare(size, n, 2);
      for (testToRun = 1; testToRun <= 6; testToRun++) {
        run_threads(0, n - 1, runAll);
        for (int t = 0; t < n; t++)
          ASSERT_EQ(andsum1[t], 0x55555555)
              << "size " << size << ", threads " << n << ", test " << testToRun << ", t " << t;
      }
    }
  }
}

// Every word a kernel lists is read by every thread; any other is not.
// A missing bit shows in the check word, extra bits do not.
struct Coverage {
  int threads, t;
};
void PrintTo(const Coverage &c, std::ostream *os) { *os << c.threads << " threads, t " << c.t; }

class SumCheckCoverage : public ::testing::TestWithParam<Coverage> {};

TEST_P(SumCheckCoverage, MissingBitIsFoundExactlyWhereTheKernelReads) {
  const Coverage c = GetParam();
  const int n = 3072;
  prepare(n, c.threads, 1);
  for (int test = 1; test <= 6; test++) {
    for (int w = 0; w < n; w++) {
      const int32_t bad = andsumx & ~(1 << (w % 31));
      array[w] = bad;
      andsum1[c.t] = andsumx;
      runTest(test, c.t);
      const int32_t expected = w % kStride[test] == 0 ? bad : andsumx;
      array[w] = andsumx;
      ASSERT_EQ(andsum1[c.t], expected) << "test " << test << ", word " << w;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, SumCheckCoverage,
                         ::testing::Values(Coverage{1, 0}, Coverage{8, 0}, Coverage{8, 7},
                                           Coverage{2, 1}),
                         [](const ::testing::TestParamInfo<Coverage> &i) {
                           return "of" + std::to_string(i.param.threads) + "_t" +
                                  std::to_string(i.param.t);
                         });

TEST(SumCheck, ExtraBitsAreNotFound) {
  for (int test = 1; test <= 6; test++) {
    prepare(3072, 1, 1);
    array[0] = -1;
    array[3072 - 64] = 0x7fffffff;
    runTest(test, 0);
    EXPECT_EQ(andsum1[0], 0x55555555) << "test " << test;
  }
}

// The work does not vanish: four times the passes take clearly longer.
double fastest(int test, int passes) {
  double best = 1e9;
  for (int i = 0; i < 3; i++) {
    passCount = passes;
    auto t0 = std::chrono::steady_clock::now();
    runTest(test, 0);
    std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
    best = std::min(best, d.count());
  }
  return best;
}

TEST(Work, FourTimesThePassesTakeMoreThanTwiceAsLong) {
  for (int test = 1; test <= 6; test++) {
    prepare(30720, 4, 1);
    int k = 1;
    while (k < (1 << 24) && fastest(test, k) < 0.002) k *= 2;
    // A busy machine may stretch one side; the work that is really done
    // shows the ratio in at least one of three rounds.
    double once = 0, four = 0;
    for (int round = 0; round < 3 && four <= 2 * once; round++) {
      once = fastest(test, k);
      four = fastest(test, 4 * k);
    }
    EXPECT_GT(four, 2 * once) << "test " << test << ", " << k << " passes: " << once << " s, "
                              << 4 * k << " passes: " << four << " s";
    EXPECT_EQ(andsum1[0], 0x55555555);
  }
}

// ---- The driver, in-process at small sizes ----

struct Captured {
  int status = -1;
  std::string console, log;
};

// What the driver has flushed to the console so far (valid during a run).
std::string flushedConsole() { return benchtest::flushed_console(); }

Captured runDriver(const char *input) {
  benchtest::DriverOutput r = benchtest::run_driver(run, input);
  return {r.status, r.con, r.log};
}

class Driver : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = {words[0], words[1], words[2]};
    words[0] = 3072;
    words[1] = 3072;
    words[2] = 6144;
    runSecs = 0.002;
  }
  void TearDown() override {
    for (int s = 0; s < 3; s++) words[s] = saved[s];
    runSecs = 0.1;
    thread_create = pthread_create;
  }
  std::vector<int> saved;
};

// The record's text from the banner on, and its values in order.
std::string fromBanner(const std::string &text) {
  size_t at = text.find("\n Korrantis ");
  return at == std::string::npos ? std::string() : text.substr(at);
}

std::vector<int> values(const std::string &record) {
  std::vector<int> v;
  for (const std::string &line : benchtest::split_lines(record)) {
    if (line.size() != 8 + 6 * 7 + 1 || line[6] == ' ' || line[7] != 'T') continue;
    for (int i = 0; i < 6; i++) v.push_back(std::stoi(line.substr(8 + 7 * i, 7)));
  }
  return v;
}

TEST_F(Driver, PrintsAndLogsTheWholeRecord) {
  Captured c = runDriver("unit note\n");
  EXPECT_EQ(c.status, 0);
  EXPECT_TRUE(benchtest::format_matches(c.console.substr(0, c.console.find("\n Korrantis ")),
                                        korrantis_expect::kConsoleHead));
  EXPECT_TRUE(benchtest::lines_match(
      fromBanner(c.console), korrantis_expect::record_lines(BUILD_LABEL, kStaggered, true)));

  size_t tail = c.log.find("\nSYSTEM INFORMATION\n");
  ASSERT_NE(tail, std::string::npos);
  EXPECT_TRUE(benchtest::lines_match(c.log.substr(0, tail), [] {
    std::vector<std::string> l = {korrantis_expect::kLogHash};
    for (const std::string &f : korrantis_expect::record_lines(BUILD_LABEL, kStaggered, false))
      l.push_back(f);
    return l;
  }()));
  EXPECT_TRUE(
      benchtest::format_matches(c.log.substr(tail), korrantis_expect::log_tail("unit note\n")));
  EXPECT_EQ(c.log.substr(tail, 20), "\nSYSTEM INFORMATION\n");

  // The same figures on the console and in the log.
  std::vector<int> con = values(c.console), log = values(c.log);
  EXPECT_EQ(con.size(), 72u);
  EXPECT_EQ(con, log);
}

// A signal in the first measurement: it ends, and the row's figure so far
// goes to the log too (which otherwise takes a row at its end); then the
// interrupted line, no summary, no prompt.
int interrupt_first(pthread_t *t, const pthread_attr_t *a, void *(*body)(void *), void *arg) {
  interruptSignal = SIGINT;
  return pthread_create(t, a, body, arg);
}

TEST_F(Driver, SignalLogsTheFiguresOfTheRowInProgress) {
  thread_create = interrupt_first;
  Captured c = runDriver("unit note\n");
  interruptSignal = 0;
  EXPECT_EQ(c.status, 128 + SIGINT);
  const std::string line =
      " Run interrupted by signal 2, figures above are those measured before it\n";
  const std::string end = " 12.3 1T%7d\n" + line;
  for (const std::string *text : {&c.console, &c.log}) {
    const size_t at = text->rfind(" 12.3 1T");
    ASSERT_NE(at, std::string::npos) << *text;
    EXPECT_TRUE(benchtest::format_matches(text->substr(at), end)) << text->substr(at);
  }
  EXPECT_EQ(c.console.find("Type additional"), std::string::npos);
  EXPECT_EQ(c.log.find("SYSTEM INFORMATION"), std::string::npos);
}

TEST_F(Driver, EndOfInputAtThePromptLogsNoAdditionalLine) {
  Captured c = runDriver("");
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(c.log.find("Additional information"), std::string::npos);
  EXPECT_EQ(c.log.substr(c.log.size() - 3), " \n\n");
}

// Watches every attempt from its first thread creation: the passes, the
// threads and what the previous attempt measured.
struct Attempt {
  int test, words, passes, threads;
  double secsBefore;    // secs of the attempt before this one
  std::string console;  // the console as flushed when it started
};
std::vector<Attempt> attempts;
int32_t corruptWith = 0;  // 0: leave the data alone

int watchingCreate(pthread_t *h, const pthread_attr_t *a, void *(*body)(void *), void *arg) {
  if (arg == nullptr) {  // thread 0: no kernel thread is running now
    attempts.push_back({testToRun, wordsToTest, passCount, 0, secs, flushedConsole()});
    if (corruptWith != 0) array[0] = corruptWith;
  }
  attempts.back().threads++;
  return pthread_create(h, a, body, arg);
}

TEST_F(Driver, EveryTestStartsAtOnePassAndReportsItsAcceptedAttempt) {
  attempts.clear();
  corruptWith = 0;
  runSecs = 0.005;
  thread_create = watchingCreate;
  Captured c = runDriver("\n");
  thread_create = pthread_create;
  EXPECT_EQ(c.status, 0);
  std::vector<int> shown = values(c.console);
  ASSERT_EQ(shown.size(), 72u);

  // The accepted attempt of a test is its last; the next attempt's
  // secsBefore is its time.  The last test of the run has no next attempt.
  int test = 0;
  for (size_t i = 0; i < attempts.size(); i++) {
    const Attempt &a = attempts[i];
    if (i == 0 || a.test != attempts[i - 1].test) {
      EXPECT_EQ(a.passes, 1) << "attempt " << i;
      test++;
    } else {
      EXPECT_GT(a.passes, attempts[i - 1].passes);
      EXPECT_LT(a.secsBefore, runSecs);
    }
    const bool last = i + 1 == attempts.size() || attempts[i + 1].test != a.test;
    if (!last || i + 1 == attempts.size()) continue;
    const double secsTaken = attempts[i + 1].secsBefore;
    EXPECT_GE(secsTaken, runSecs);
    const double divisor = kStride[a.test];
    const int expected = static_cast<int>(a.threads * static_cast<double>(a.passes) * a.words * 4 /
                                          secsTaken / divisor / 1000000);
    EXPECT_EQ(shown[test - 1], expected) << "test " << test;
  }
  EXPECT_EQ(test, 72);
}

TEST_F(Driver, RunsTheSixTestsForOneTwoFourAndEightThreadsPerSize) {
  attempts.clear();
  corruptWith = 0;
  runSecs = 0.0005;
  thread_create = watchingCreate;
  runDriver("\n");
  thread_create = pthread_create;
  std::vector<Attempt> firsts;
  for (size_t i = 0; i < attempts.size(); i++)
    if (i == 0 || attempts[i].test != attempts[i - 1].test) firsts.push_back(attempts[i]);
  ASSERT_EQ(firsts.size(), 72u);
  for (int i = 0; i < 72; i++) {
    const int row = i / 6;
    EXPECT_EQ(firsts[i].test, i % 6 + 1) << i;
    EXPECT_EQ(firsts[i].threads, 1 << (row % 4)) << i;
    EXPECT_EQ(firsts[i].words, words[row / 4]) << i;
  }
  // Each value reaches the console as soon as it is measured: when a test
  // starts, its row so far (label and earlier values) has been flushed.
  for (int i = 1; i < 72; i++) {
    const std::string &con = firsts[i].console;
    const std::string row = con.substr(con.rfind('\n') + 1);
    const char *label[12] = {" 12.3 1T", "      2T", "      4T", "      8T",
                             "122.9 1T", "      2T", "      4T", "      8T",
                             "12288 1T", "      2T", "      4T", "      8T"};
    std::string fmt = i % 6 == 0 ? "" : label[i / 6];
    for (int k = 0; k < i % 6; k++) fmt += "%7d";
    EXPECT_TRUE(benchtest::format_matches(row, fmt)) << "test " << i + 1 << ": \"" << row << "\"";
  }
}

TEST_F(Driver, SummaryReportsAMissingBitOnceAndIgnoresExtraBits) {
  struct Case {
    int32_t bad;
    const std::string &summary;
  } cases[] = {{0x55555554, korrantis_expect::kErrors}, {-1, korrantis_expect::kNoErrors}};
  for (const Case &k : cases) {
    corruptWith = k.bad;
    attempts.clear();
    thread_create = watchingCreate;
    Captured c = runDriver("\n");
    thread_create = pthread_create;
    corruptWith = 0;
    EXPECT_EQ(c.status, 0);
    EXPECT_TRUE(benchtest::lines_match(
        fromBanner(c.console),
        korrantis_expect::record_lines(BUILD_LABEL, kStaggered, true, k.summary)));
    for (const std::string *text : {&c.console, &c.log}) {
      EXPECT_EQ(text->find("ERRORS found") != std::string::npos, k.bad == 0x55555554);
      size_t first = text->find(k.summary + "\n");
      ASSERT_NE(first, std::string::npos);
      EXPECT_EQ(text->find(k.summary + "\n", first + 1), std::string::npos);
    }
  }
}

TEST_F(Driver, LogThatCannotBeOpenedEndsWithStatusOneAndRunsNothing) {
  std::string dir = benchtest::make_temp_dir();
  std::string cwd(4096, '\0');
  ASSERT_NE(getcwd(cwd.data(), cwd.size()), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  ASSERT_EQ(mkdir("Korrantis.txt", 0755), 0);
  attempts.clear();
  thread_create = watchingCreate;
  benchtest::DriverOutput r = benchtest::run_driver(run, "\n", false);
  thread_create = pthread_create;
  const int status = r.status;
  const std::string console = r.con;
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(console, "Cannot open results file \n\n Press Enter\n");
  EXPECT_TRUE(attempts.empty());
}

}  // namespace
