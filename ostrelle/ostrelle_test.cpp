// The calibration rule and the driver's report, run in-process into
// memory buffers.
#include "ostrelle.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "benchenv.h"
#include "benchtest.h"
#include "driver_run.h"
#include "interrupt.h"
#include "ostrelle_transcript_testing.h"

namespace ostrelle {
namespace {

// A fake clock for the calibration: each attempt notes the runs it was
// asked for and "lasts" the next scripted time.
std::vector<double> attemptTimes;
std::vector<uint32_t> attemptRuns;
double scripted_attempt() {
  attemptRuns.push_back(Number_Of_Runs);
  return attemptTimes.at(attemptRuns.size() - 1);
}

TEST(Calibration, AttemptSequences) {
  struct Case {
    const char *what;
    std::vector<double> times;
    std::vector<uint32_t> runs;  // of each attempt
  };
  const std::vector<double> tenOfPoint1(10, 0.1);
  std::vector<double> nineThenShort(9, 0.1);
  nineThenShort.push_back(0.01);
  const Case cases[] = {
      {"first attempt long enough", {0.6}, {10000}},
      {"0.5 s is not more than 0.5 s", {0.5, 0.6}, {10000, 20000}},
      {"0.05 s doubles", {0.05, 0.51}, {10000, 20000}},
      {"below 0.05 s: ten times", {0.049, 0.6}, {10000, 100000}},
      {"short, short, middle, long", {0.01, 0.01, 0.2, 0.6}, {10000, 100000, 1000000, 2000000}},
      {"ten attempts at most",
       tenOfPoint1,
       {10000, 20000, 40000, 80000, 160000, 320000, 640000, 1280000, 2560000, 5120000}},
      {"short then doubling to the tenth",
       {0.01, 0.01, 0.01, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1},
       {10000, 100000, 1000000, 10000000, 20000000, 40000000, 80000000, 160000000, 320000000,
        640000000}},
      // The rate of the last attempt uses the runs it made: no factor 5
      // after it.
      {"last attempt short",
       nineThenShort,
       {10000, 20000, 40000, 80000, 160000, 320000, 640000, 1280000, 2560000, 5120000}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    attemptTimes = c.times;
    attemptRuns.clear();
    Number_Of_Runs = 5000;
    count = 10;
    runSecs = 0.5;
    double last = calibrate(scripted_attempt);
    EXPECT_EQ(attemptRuns, c.runs);
    EXPECT_EQ(Number_Of_Runs, c.runs.back());
    EXPECT_EQ(last, c.times[c.runs.size() - 1]);
    EXPECT_EQ(count, 0);
  }
}

TEST(Calibration, RealAttemptLastsLongerThanRunSecs) {
  Number_Of_Runs = 5000;
  count = 10;
  runSecs = 0.02;
  errors = 0;
  double s = calibrate([] { return measure(1); });
  EXPECT_GT(s, 0.02);
  EXPECT_GE(Number_Of_Runs, 10000u);
  EXPECT_EQ(errors.load(), 0);
  runSecs = 0.5;
}

// Runs the whole program into memory buffers with a short calibration.
using DriverRun = benchtest::DriverOutput;

DriverRun run_driver(const char *input) {
  runSecs = 0.005;
  DriverRun r = benchtest::run_driver(run, input);
  runSecs = 0.5;
  return r;
}

const std::string label = BUILD_LABEL;

std::string console_sysinfo() {
  return "\n ##########################################\n\nFrom File /proc/cpuinfo\n" +
         std::string(config_text(0)) + "\n\nFrom File /proc/version\n" +
         std::string(config_text(1)) + "\n";
}

std::string log_sysinfo() {
  return "\nSYSTEM INFORMATION\n\nFrom File /proc/cpuinfo\n" + std::string(config_text(0)) +
         " \n\nFrom File /proc/version\n" + std::string(config_text(1)) + " \n\n";
}

void expect_report(const DriverRun &r, const std::string &verdict) {
  EXPECT_EQ(r.status, 0);
  const std::string sys = console_sysinfo();
  ASSERT_EQ(r.con.substr(0, sys.size()), sys);
  EXPECT_TRUE(benchtest::lines_match(r.con.substr(sys.size()),
                                     ostrelle_transcript::console_lines(label, verdict)));

  const std::string block = log_sysinfo();
  const std::string info = "Additional information - a note\n\n";
  size_t at = r.log.rfind(block);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(r.log.substr(at + block.size()), info);
  EXPECT_TRUE(
      benchtest::lines_match(r.log.substr(0, at), ostrelle_transcript::log_lines(label, verdict)));
}

// The figures agree: console and log show the same rates, and the rating
// is the rate / 1757.
void expect_consistent_figures(const DriverRun &r) {
  std::vector<std::string> con = benchtest::split_lines(r.con);
  size_t row = 0;
  while (row < con.size() && con[row] != "     Threads  Dhrys/sec   VAX MIPS\n") row++;
  ASSERT_LT(row + 4, con.size());
  double rate[4], mips[4];
  for (int k = 0; k < 4; k++) {
    int n = 0;
    ASSERT_EQ(sscanf(con[row + 1 + k].c_str(), "%d%lf%lf", &n, &rate[k], &mips[k]), 3);
    EXPECT_EQ(n, 1 << k);
    EXPECT_GT(rate[k], 0);
    EXPECT_NEAR(mips[k], rate[k] / 1757, 0.006);
  }
  // In the log a rate of nine digits fills its field and touches the next.
  char line[200];
  snprintf(line, sizeof line, "\n Dhrystones per Second  %9.0lf%9.0lf%9.0lf%9.0lf\n", rate[0],
           rate[1], rate[2], rate[3]);
  EXPECT_NE(r.log.find(line), std::string::npos) << line;
}

TEST(Driver, ReportTexts) {
  DriverRun r = run_driver("a note\n");
  expect_report(r, " Internal pass count correct all threads");
  expect_consistent_figures(r);
  EXPECT_GE(Number_Of_Runs, 10000u);
  EXPECT_EQ(errors.load(), 0);
}

std::atomic<int> allocations{0};
void *fail_first(size_t n) { return allocations.fetch_add(1) == 0 ? nullptr : malloc(n); }

// One record that cannot be allocated (in the first calibration attempt)
// is one thread's error.
TEST(Driver, OneThreadErrorInTheVerdict) {
  allocations = 0;
  record_alloc = fail_first;
  DriverRun r = run_driver("a note\n");
  record_alloc = malloc;
  expect_report(r, " Internal pass count 1 ERRORS");
  EXPECT_EQ(errors.load(), 1);
}

TEST(Driver, EndOfInputAtThePrompt) {
  DriverRun r = run_driver("");
  EXPECT_EQ(r.status, 0);
  const std::string block = log_sysinfo();
  ASSERT_GE(r.log.size(), block.size());
  EXPECT_EQ(r.log.substr(r.log.size() - block.size()), block);
}

// An interrupted run's log table: the complete table's rows, with the
// columns measured.
TEST(Driver, LogTableOfTheColumnsMeasured) {
  const int threads[4] = {1, 2, 4, 8};
  const double seconds[4] = {0.61, 0.62, 1.3, 2.61},
               dhrys[4] = {27000000, 53500000, 99000000, 123456789};
  const double mips[4] = {15367, 30449, 56346, 70266};
  const std::vector<std::string> full = ostrelle_transcript::log_lines(label, "x");
  for (int columns = 1; columns <= 4; columns++) {
    char *buf = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    log_table_columns(f, columns, threads, seconds, dhrys, mips);
    fclose(f);
    std::vector<std::string> rows;
    const char *heads[4] = {" Threads                ", " Seconds                ",
                            " Dhrystones per Second  ", " VAX MIPS rating        "};
    const char *holes[4] = {"%9d", "%9.2lf", "%9.0lf", "%9.0lf"};
    for (int r = 0; r < 4; r++) {
      std::string row = heads[r];
      for (int k = 0; k < columns; k++) row += holes[r];
      rows.push_back(row);
    }
    rows.push_back("");
    EXPECT_TRUE(benchtest::lines_match(buf, rows)) << columns;
    if (columns == 4) {
      // The same rows as the complete table's.
      for (int r = 1; r < 4; r++) EXPECT_EQ(rows[r], full[6 + r]);
      EXPECT_NE(
          std::string(buf).find(" Threads                        1        2        4        8\n"),
          std::string::npos);
    }
    free(buf);
  }
}

// A signal in the third measurement (the first records of the 4-thread
// run): that measurement ends, the log gets the table of the three
// columns, then the interrupted line; no verdict, no prompt.
std::atomic<int> afterCalibration{0};
void *interrupt_in_third(size_t n) {
  // Each thread takes two records; 2 threads take 4 after the calibration.
  if (count == 0 && afterCalibration.fetch_add(1) == 4) kill(getpid(), SIGINT);
  return malloc(n);
}

TEST(Driver, SignalInTheThirdMeasurementLogsThreeColumns) {
  afterCalibration = 0;
  record_alloc = interrupt_in_third;
  catch_interrupts();
  DriverRun r = run_driver("a note\n");
  release_interrupts();
  record_alloc = malloc;
  interruptSignal = 0;
  EXPECT_EQ(r.status, 130);
  const std::string line =
      " Run interrupted by signal 2, figures above are those measured before it\n";
  std::vector<std::string> log = ostrelle_transcript::log_lines(label, "x");
  log.resize(6);
  for (const char *row :
       {" Threads                        1        2        4",
        " Seconds                %9.2lf%9.2lf%9.2lf", " Dhrystones per Second  %9.0lf%9.0lf%9.0lf",
        " VAX MIPS rating        %9.0lf%9.0lf%9.0lf", ""})
    log.push_back(row);
  log.push_back(line.substr(0, line.size() - 1));
  EXPECT_TRUE(benchtest::lines_match(r.log, log)) << r.log;
  const std::string tail = "         4%13.0f%11.2f\n" + line;
  ASSERT_GT(r.con.size(), tail.size());
  const std::string conTail = r.con.substr(r.con.rfind("         4"));
  EXPECT_TRUE(benchtest::format_matches(conTail, tail)) << conTail;
}

}  // namespace
}  // namespace ostrelle
