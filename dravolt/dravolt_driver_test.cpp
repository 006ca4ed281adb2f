#include "dravolt_driver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "benchenv.h"
#include "benchtest.h"
#include "driver_run.h"
#include "frame_expect.h"
#include "interrupt.h"
#include "report_testing.h"
#include "threads.h"

namespace dravolt {
namespace {

TEST(Ops, FiguresPerOrder) {
  EXPECT_EQ(ops_for(100), 686666.6875f);
  EXPECT_EQ(ops_for(500), 83833336.0f);
  EXPECT_EQ(ops_for(1000), 668666688.0f);
}

TEST(Calibrate, TenfoldBelowATenthDoubleOtherwiseStopAboveRunSecs) {
  struct Case {
    std::vector<double> secs;  // what each pass takes
    std::vector<int> counts;   // the count each pass runs with
  } cases[] = {
      {{0.3}, {1}},                                      // one pass already long enough
      {{0.001, 0.03, 0.3}, {1, 10, 20}},                 // x10, then x2
      {{0.0249, 0.025, 0.25, 0.2501}, {1, 10, 20, 40}},  // 0.025: x2; 0.25 is not above
  };
  for (const Case &c : cases) {
    std::vector<int> seen;
    size_t i = 0;
    int last = calibrate(1, 0.25, [&](int count) {
      seen.push_back(count);
      return c.secs[i++];
    });
    EXPECT_EQ(seen, c.counts);
    EXPECT_EQ(last, c.counts.back());
  }
  // Never long enough: twenty passes, then the last count is used.
  std::vector<int> seen;
  int last = calibrate(3, 0.25, [&](int count) {
    seen.push_back(count);
    return 0.1;
  });
  ASSERT_EQ(seen.size(), 20u);
  EXPECT_EQ(seen.front(), 3);
  EXPECT_EQ(last, 3 << 19);
}

TEST(Differs, ExactComparisonOfFourFiguresNaNAlwaysDiffers) {
  const Checks ref{1.5f, 2e-6f, 0x1p-23f, 3e-7f, -4e-7f};
  EXPECT_FALSE(differs(ref, ref));
  Checks c = ref;
  c.eps = 1.0f;  // machine epsilon is not compared
  EXPECT_FALSE(differs(c, ref));
  float Checks::*fields[] = {&Checks::residn, &Checks::resid, &Checks::x0, &Checks::xn};
  for (auto f : fields) {
    c = ref;
    c.*f = std::nextafter(ref.*f, 10.0f);
    EXPECT_TRUE(differs(c, ref));
    c.*f = NAN;
    EXPECT_TRUE(differs(c, ref));
    Checks nanRef = ref;
    nanRef.*f = NAN;
    EXPECT_TRUE(differs(nanRef, nanRef)) << "NaN equals nothing, not even itself";
  }
}

class Solves : public ::testing::Test {
 protected:
  void TearDown() override {
    threads = 0;
    thread_create = pthread_create;
  }
};

// Each solve of the run, every order with every worker count (and none),
// held to the bounds benchlog check holds the log's own unthreaded solve
// to (normalised residual below 100, machine epsilon 2^-23, x[0]-1 and
// x[n-1]-1 below 0.01), and to single precision's usual size (a normalised
// residual of about 2 at order 100, about 10 at 1000: below 30); one
// worker reproduces the calling thread's figures exactly.  The log holds
// the residuals of the unthreaded solve only, so these are what shows the
// threaded ones sound.  A case is a test of its own (ctest runs each in a
// process of its own): qemu-user keeps memory for every thread ever
// started, about 0.25 MB under qemu-aarch64 and 1 MB under qemu-arm, and
// a solve of order 1000 with 4 workers starts 3,807 (3.8 GB under
// qemu-arm), so no process holds more than one threaded solve's, and
// under an emulator the threaded solves of orders 500 and 1000 take turns
// on the machine (an exclusive lock on a file in /tmp while they run).
struct Solve {
  int order, workers;
};
class ThreadedSolves : public ::testing::TestWithParam<Solve> {
 protected:
  void TearDown() override {
    threads = 0;
    thread_create = pthread_create;
  }
};

Checks solve(int order, int count) {
  threads = count;
  timed_cycles(order, 1);
  return residual_check(order);
}

const bool emulated = BENCH_EMULATOR[0] != '\0';

// Holds the machine's turn for a large threaded solve under an emulator.
class EmulatedTurn {
 public:
  explicit EmulatedTurn(bool needed) {
    if (!needed) return;
    fd_ =
        open("/tmp/dravolt_test-emulated-threaded-solves.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~EmulatedTurn() {
    if (fd_ >= 0) close(fd_);
  }
  EmulatedTurn(const EmulatedTurn &) = delete;
  EmulatedTurn &operator=(const EmulatedTurn &) = delete;

 private:
  int fd_ = -1;
};

TEST_P(ThreadedSolves, ResidualsWithinTheLogsBounds) {
  const auto [order, count] = GetParam();
  EmulatedTurn turn(emulated && count > 0 && order >= 500);
  const Checks c = solve(order, count);
  printf("N %4d workers %d: NR %.2f RE %.8e X0 %.8e XN %.8e\n", order, count, c.residn, c.resid,
         c.x0, c.xn);
  EXPECT_GT(c.residn, 0.0f);
  EXPECT_LT(c.residn, 100.0f);
  EXPECT_LT(c.residn, 30.0f);
  EXPECT_EQ(c.eps, 0x1p-23f);
  EXPECT_GT(c.resid, 0.0f);
  EXPECT_LT(std::fabs(c.x0), 1e-2f);
  EXPECT_LT(std::fabs(c.xn), 1e-2f);
  if (count == 1) {
    const Checks none = solve(order, 0);
    EXPECT_FALSE(differs(c, none)) << order << ": one worker differs";
  }
}

TEST_F(Solves, NaNInTheSolutionCannotPassForASmallResidual) {
  threads = 0;
  timed_cycles(100, 1);
  b[37] = NAN;
  Checks c = residual_check(100);
  EXPECT_TRUE(std::isnan(c.resid));
  EXPECT_TRUE(std::isnan(c.residn));
}

INSTANTIATE_TEST_SUITE_P(EveryOrderAndWorkerCount, ThreadedSolves,
                         ::testing::Values(Solve{100, 0}, Solve{100, 1}, Solve{100, 2},
                                           Solve{100, 4}, Solve{500, 0}, Solve{500, 1},
                                           Solve{500, 2}, Solve{500, 4}, Solve{1000, 0},
                                           Solve{1000, 1}, Solve{1000, 2}, Solve{1000, 4}),
                         [](const ::testing::TestParamInfo<Solve> &i) {
                           char name[32];
                           snprintf(name, sizeof name, "N%dWorkers%d", i.param.order,
                                    i.param.workers);
                           return std::string(name);
                         });

TEST_F(Solves, FourTimesTheCyclesTakeClearlyLonger) {
  // The work must not vanish: 4k cycles against k, in rounds of tries
  // (a busy machine stretched one side of a single round 1.7 times).
  threads = 0;
  EXPECT_TRUE(benchtest::work_scales([](int times) { return timed_cycles(100, 20 * times); }));
}

// The run in memory buffers, at small orders.
using RunOutput = benchtest::DriverOutput;

// Tiny orders and calibration passes: a threaded cycle starts a worker per
// step, which costs far more than the whole of a small unthreaded cycle.
RunOutput run_small(const int sizes[3], double minSecs = 1e-5) {
  const int small[3] = {sizes[0], sizes[1], sizes[2]};
  benchtest::Scoped<decltype(orders)> smallOrders(orders, small);
  benchtest::Scoped<double> shortPasses(runSecs, minSecs);
  return benchtest::run_driver(run, "");  // the log is closed by the run
}

std::string sysinfo_text() { return frame_expect::block(config_text(0), config_text(1)); }

TEST(Driver, ConsoleAndLogTextsAtSmallOrders) {
  const int sizes[3] = {8, 16, 64};  // 63 rows or fewer below every pivot
  RunOutput r = run_small(sizes);
  EXPECT_EQ(r.status, 0);
  const char *same[3] = {"Same Results", "Same Results", "Same Results"};

  std::vector<std::string> con = dravolt_lines::report(true, sizes, same);
  con.insert(con.begin(), "");
  con.push_back("");
  EXPECT_TRUE(benchtest::lines_match(r.con, con));

  std::string tail = sysinfo_text();
  ASSERT_GE(r.log.size(), tail.size());
  EXPECT_EQ(r.log.substr(r.log.size() - tail.size()), tail);
  std::vector<std::string> log = dravolt_lines::report(false, sizes, same);
  log.push_back("");
  EXPECT_TRUE(benchtest::lines_match(r.log.substr(0, r.log.size() - tail.size()), log));
}

// A worker that does nothing, started in place of the real ones of one
// measurement: the comparison with the "None" run must notice.
int lazyOrder = 0, lazyCount = 0;
void *idle(void *) { return nullptr; }
int lazy_create(pthread_t *t, const pthread_attr_t *attr, void *(*body)(void *), void *arg) {
  if (nValue == lazyOrder && threads == lazyCount) body = idle;
  return pthread_create(t, attr, body, arg);
}

TEST_F(Solves, ADifferingThreadedRunIsReportedForItsOrderOnly) {
  for (int count : {1, 2, 4}) {
    lazyOrder = 16;
    lazyCount = count;
    thread_create = lazy_create;
    const int sizes[3] = {8, 16, 24};
    RunOutput r = run_small(sizes);
    thread_create = pthread_create;
    EXPECT_EQ(r.status, 0);
    const char *status[3] = {"Same Results", "Errors Found", "Same Results"};
    std::vector<std::string> con = dravolt_lines::report(true, sizes, status);
    con.insert(con.begin(), "");
    con.push_back("");
    EXPECT_TRUE(benchtest::lines_match(r.con, con)) << count << " workers idle";
  }
}

// A signal during the second order's row (the first thread started for
// it): the measurement in progress ends, the log holds the first row whole
// and the second as far as it got, then the interrupted line; no summary,
// no system information; status 128 + signal.
int interruptOrder = 0;
bool interruptSent = false;
int interrupt_create(pthread_t *t, const pthread_attr_t *attr, void *(*body)(void *), void *arg) {
  if (nValue == interruptOrder && !interruptSent) {
    interruptSent = true;  // once: a second signal would end the test process
    kill(getpid(), SIGINT);
  }
  return pthread_create(t, attr, body, arg);
}

TEST(Driver, SignalDuringTheSecondRowKeepsTheRowsMeasured) {
  const int sizes[3] = {8, 16, 24};
  interruptOrder = 16;
  interruptSent = false;
  thread_create = interrupt_create;
  catch_interrupts();
  RunOutput r = run_small(sizes);
  release_interrupts();
  thread_create = pthread_create;
  const bool seen = interrupted();
  interruptSignal = 0;
  ASSERT_TRUE(seen);
  EXPECT_EQ(r.status, 128 + SIGINT);
  const std::string line =
      " Run interrupted by signal 2, figures above are those measured before it";
  std::vector<std::string> log = dravolt_lines::report(false, sizes);
  log.resize(10);  // the heading and the first row
  log.push_back(" N   16   %8.2f %8.2f ");
  log.push_back(line);
  EXPECT_TRUE(benchtest::lines_match(r.log, log)) << r.log;
  std::vector<std::string> con = dravolt_lines::report(true, sizes);
  con.resize(10);
  con.insert(con.begin(), "");
  con.push_back(" N   16   %8.2f %8.2f ");
  con.push_back(line);
  EXPECT_TRUE(benchtest::lines_match(r.con, con)) << r.con;
}

TEST(Driver, LogThatCannotBeWrittenGivesStatusOne) {
  const int small[3] = {8, 9, 10};
  benchtest::Scoped<decltype(orders)> smallOrders(orders, small);
  benchtest::Scoped<double> shortPasses(runSecs, 1e-5);
  testing::internal::CaptureStderr();
  int status = benchtest::run_driver(
                   [](RunIO &io) {
                     io.log = fopen("/dev/full", "a+");
                     return io.log == nullptr ? -1 : run(io);
                   },
                   "", false)
                   .status;
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find("Dravolt.txt"), std::string::npos) << err;
}

}  // namespace
}  // namespace dravolt
