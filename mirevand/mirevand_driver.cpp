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

#include "benchenv.h"
#include "interrupt.h"
#include "mirevand_kernels.h"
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

const char *size_label(int s) {
  switch (s) {
    case 0:
      return " 12.3 1T";
    case 1:
      return "122.9 1T";
    default:
      return "12288 1T";
  }
}

const char *threads_label(int n) {
  switch (n) {
    case 2:
      return "      2T";
    case 4:
      return "      4T";
    default:
      return "      8T";
  }
}

}  // namespace

int run(RunIO &io) {
  int row[4] = {0, 0, 0, 0};
  const char *message = "     No Errors Found";

  int status = frame_open(io, "Mirevand.txt");
  if (status >= 0) return status;

  both(io, "\n Mirevand %s %s\n", BUILD_LABEL, timeday);
  both(io, "  MB/Second Using 1, 2, 4 and 8 Threads\n\n");
  both(io, "  KB       SerRD SerRDWR   RndRD RndRDWR\n\n");

  for (int s = 0; s < 3; s++) {
    memoryWords = sizes[s];
    both(io, "%s", size_label(s));
    for (int n = 1; n <= 8; n *= 2) {
      threads = n;
      if (threads > 1) both(io, "%s", threads_label(threads));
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
            if (result[t] != result[0]) message = "     Inconsistent Results";
        }
        fprintf(io.con, "%8d", row[testToRun - 1]);
        fflush(io.con);
        if (interrupted()) {
          // The log takes the row at its end: the figures measured so far
          // go there now, in the same format.
          for (int t = 0; t < testToRun; t++) fprintf(io.log, "%8d", row[t]);
          return interrupted_end(io, true);
        }
      }
      fprintf(io.con, "\n");
      fprintf(io.log, "%8d%8d%8d%8d\n", row[0], row[1], row[2], row[3]);
      fflush(io.con);
      fflush(io.log);
    }
  }

  both(io, "\n%s\n\n", message);
  local_time();
  fprintf(io.con, "   End of test %s\n", timeday);
  fprintf(io.log, "    End of test %s", timeday);
  return frame_close(io);
}

}  // namespace mirevand
