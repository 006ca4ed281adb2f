// The processor-time stopwatch: user time of the whole process, so
// sleeping adds nothing and busy threads add up.
#include <gtest/gtest.h>
#include <unistd.h>

#include "benchenv.h"

namespace {

double user_seconds() {
  struct rusage now;
  getrusage(RUSAGE_SELF, &now);
  return now.ru_utime.tv_sec + now.ru_utime.tv_usec / 1e6;
}

// Busy until the process has spent at least this much user time (on a
// loaded machine that takes longer than the same wall time).
void spin(double seconds) {
  double until = user_seconds() + seconds;
  while (user_seconds() < until)
    for (int i = 0; i < 100000; i++) asm volatile("");
}

TEST(CpuTime, SleepingIsNotCounted) {
  start_time();
  usleep(200000);
  end_time();
  EXPECT_LT(secs, 0.1);
}

TEST(CpuTime, BusyTimeIsCounted) {
  double wallStart = getTime();
  start_time();
  spin(0.2);
  end_time();
  double wall = getTime() - wallStart;
  EXPECT_GE(secs, 0.2);
  EXPECT_LE(secs, wall + 0.02);
  EXPECT_EQ(secs, theseSecs - startSecs);
  EXPECT_EQ(theseSecs, rusage.ru_utime.tv_sec + rusage.ru_utime.tv_usec / 1e6);
}

}  // namespace
