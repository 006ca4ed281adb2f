// The processor-time stopwatch: user time of the whole process, so
// sleeping adds nothing and busy threads add up.
#include <gtest/gtest.h>
#include <unistd.h>

#include "benchenv.h"

namespace {

void spin(double seconds) {
  double until = getTime() + seconds;
  while (getTime() < until) {
  }
}

TEST(CpuTime, SleepingIsNotCounted) {
  start_time();
  usleep(200000);
  end_time();
  EXPECT_LT(secs, 0.1);
}

TEST(CpuTime, BusyTimeIsCounted) {
  start_time();
  spin(0.3);
  end_time();
  EXPECT_GT(secs, 0.1);
  EXPECT_EQ(secs, theseSecs - startSecs);
  EXPECT_EQ(theseSecs, rusage.ru_utime.tv_sec + rusage.ru_utime.tv_usec / 1e6);
}

}  // namespace
