// Mirevand: serial and random memory access through an index table.
//
// For 12.3, 122.9 and 12288 KB of data (1 KB = 1000 bytes) and 1, 2, 4 and
// 8 threads it measures four tests in MB/second (1 MB = 1,000,000 bytes):
//   SerRD    read, each index naming the next word
//   SerRDWR  read-write on the same serial table
//   RndRD    read, indices scattered at random over the data
//   RndRDWR  read-write on the random table
// Every access reads an index word and then the word it names, so the
// random tests are bound by memory latency once the data outgrows the
// caches.  In the read-write tests the threads take turns under one mutex.
// Each figure counts threads x passes x 4 bytes per word over the data and
// comes from a measurement of at least half a second, so a run takes about
// a minute.  The builds differ in their label only, but for the ARMv7-A
// build, which scales the rate by 0.000001 instead of dividing it by
// 1,000,000.
#include "mirevand_driver.h"

#include <bit>

#include "benchenv.h"
#include "interrupt.h"
#include "mirevand_kernels.h"
#include "mirevand_layout.h"
#include "threads.h"
#include "whole_rate.h"

namespace mirevand {

int sizes[3] = {3072, 30720, 3072000};

int rateDivided(int nThreads, int loops, int words, double seconds) {
  return whole_rate(static_cast<double>(nThreads) * loops * words * 4 / seconds / 1000000);
}

int rateScaled(int nThreads, int loops, int words, double seconds) {
  return whole_rate(static_cast<double>(nThreads) * loops * 4 * words / seconds * 0.000001);
}

int mbPerSecond(int nThreads, int loops, int words, double seconds) {
#ifdef MIREVAND_SCALED_RATE
  return rateScaled(nThreads, loops, words, seconds);
#else
  return rateDivided(nThreads, loops, words, seconds);
#endif
}

namespace {

// One timed attempt: every thread starts from 12345; creation and joining
// are inside the interval.
void timed_attempt() {
  start_time();
  for (int t = 0; t < threads; t++) result[t] = 12345;
  run_threads(0, threads - 1, runTests);
  end_time();
}

}  // namespace

int run(RunIO &io) {
  int row[4] = {0, 0, 0, 0};
  const char *message = MIREVAND_NO_ERRORS;

  int status = frame_open(io, MIREVAND_LOG_NAME);
  if (status >= 0) return status;

  both(io, MIREVAND_BANNER, BUILD_LABEL, timeday);
  both(io, MIREVAND_HEADINGS);

  for (int s = 0; s < 3; s++) {
    memoryWords = sizes[s];
    both(io, MIREVAND_LABEL, mirevand_layout::kSizeLabel[s]);
    for (int n = 1; n <= 8; n *= 2) {
      threads = n;
      if (threads > 1)
        both(io, MIREVAND_LABEL, mirevand_layout::kThreadLabel[std::countr_zero(0u + threads)]);
      for (int test = 1; test <= 4; test++) {
        testToRun = test;
        // Filled once per test: the read-write attempts go on working on
        // what their own earlier attempts wrote.
        if (testToRun <= 2)
          serialFill();
        else
          randomFill();
        extraLoops = 1;
        do {
          timed_attempt();
        } while (!checkTime());
        row[testToRun - 1] = mbPerSecond(threads, extraLoops, memoryWords, secs);
        if (testToRun == 1) {
          for (int t = 0; t < threads; t++)
            if (result[t] != result[0]) message = MIREVAND_INCONSISTENT;
        }
        fprintf(io.con, MIREVAND_RATE, row[testToRun - 1]);
        fflush(io.con);
        if (interrupted()) {
          // The log takes the row at its end: the figures measured so far
          // go there now, in the same format.
          for (int t = 0; t < testToRun; t++) fprintf(io.log, MIREVAND_RATE, row[t]);
          return interrupted_end(io, true);
        }
      }
      fprintf(io.con, MIREVAND_CON_ROW_END);
      fprintf(io.log, MIREVAND_LOG_ROW, row[0], row[1], row[2], row[3]);
      fflush(io.con);
      fflush(io.log);
    }
  }

  both(io, MIREVAND_SUMMARY, message);
  local_time();
  fprintf(io.con, MIREVAND_CON_END_OF_TEST, timeday);
  fprintf(io.log, MIREVAND_LOG_END_OF_TEST, timeday);
  return frame_close(io);
}

}  // namespace mirevand
