// cindral: memory reading speed.
//
// Nine loops - x[m]=x[m]+s*y[m], x[m]=x[m]+y[m] and x[m]=y[m] over doubles,
// floats and 32-bit integers - run over sixteen sizes from 4 KB to
// 131,072 KB of data (two arrays; 1 KB = 1000 bytes).  Each speed is the
// bytes the loop reads (x and y, or y alone for the copies) in MB/S,
// 1 MB = 1,000,000 bytes, truncated.  The pass count of every test is
// calibrated until one timed attempt lasts at least 0.1 s, so a full run
// takes about half a minute whatever the machine ("OpenMP Version 1",
// which starts a parallel region for every pass, a few minutes).  The
// speeds step down where the data outgrow each cache level.
//
// The builds differ only in how the passes of an attempt are executed
// (cindral_kernels.h): serially ("Not OpenMP Version 2"), each pass divided among
// the OpenMP threads ("OpenMP Version 1"), or the passes divided among
// them ("OpenMP Version 2").  The OpenMP runtime's default team size is
// used and never printed.
#include "cindral_driver.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "benchenv.h"
#include "calibrate.h"
#include "cindral_kernels.h"
#include "cindral_layout.h"
#include "interrupt.h"
#include "whole_rate.h"

namespace cindral {

double runSecs = 0.1;
int firstW = 250;
int sizeCount = 16;
int n1 = 0;

void *(*allocate)(size_t) = malloc;
void (*release)(void *) = free;

int kbytesUsed(int w) { return static_cast<int>(w * 0.016); }

int startPasses(int w) {
  int passes = 6400000 / w;
  return passes < 1 ? 1 : passes;
}

bool checkTime() { return calibrate_passes(secs, runSecs, n1); }

int mbps(int test, int w, int n1, double secs) {
  const double bytes = kTestTable[test - 1].bytesPerDouble == 16 ? w * 0.000016 : w * 0.000008;
  return whole_rate(bytes * n1 / secs);
}

namespace {

// Both buffers in one block: x on a cache line boundary, y starting 64 KiB
// past the end of x.  Two arrays exactly 64 MiB apart (what malloc gives
// two such buffers) meet in the same sets of the first-level cache's
// address hashing, and the loops from 16 KB on read at half their speed.
constexpr size_t kLine = 64;
constexpr size_t kGap = 64 * 1024;
void *block = nullptr;

void *place_buffers() {
  block = allocate(2 * bufferBytes + kGap + kLine);
  if (block == nullptr) return nullptr;
  const uintptr_t at = (reinterpret_cast<uintptr_t>(block) + kLine - 1) & ~uintptr_t(kLine - 1);
  xd = reinterpret_cast<double *>(at);
  yd = reinterpret_cast<double *>(at + bufferBytes + kGap);
  return block;
}

void hash_line_log(FILE *log) { fprintf(log, CINDRAL_LOG_HASH_LINE); }

// The buffers could not be allocated.  The log keeps the hash line.
int allocation_failure(RunIO &io) {
  xd = yd = nullptr;
  fprintf(io.con, CINDRAL_NO_MEMORY);
  fflush(io.con);
  wait_char(io.in);
  close_log(io);
  return 1;
}

}  // namespace

int run(RunIO &io) {
  io.logName = CINDRAL_LOG_NAME;
  if (io.log == nullptr) io.log = open_log(io.logName);
  if (io.log == nullptr) return log_open_failure(io, "Cannot open results file \n", " Press Enter");

  fprintf(io.con, "\n");
  getDetails();
  if (CINDRAL_SCHEME == 1) hash_line_log(io.log);
  fprintf(io.con, CINDRAL_CON_HASH_LINE);
  hash_line_log(io.log);

  if (place_buffers() == nullptr) return allocation_failure(io);

  local_time();
  fprintf(io.con, CINDRAL_CON_BANNER, BUILD_LABEL, timeday);
  fprintf(io.con, CINDRAL_CON_LOOPS);
  fprintf(io.log, CINDRAL_LOG_BANNER, BUILD_LABEL);
  fprintf(io.log, CINDRAL_LOG_START, timeday);
  fprintf(io.log, CINDRAL_LOG_LOOPS);
  both(io, CINDRAL_HEADINGS);
  fflush(io.con);

  for (int size = 0; size < sizeCount; size++) {
    const int w = firstW << size;
    const int kbytes = kbytesUsed(w);
    const int start = startPasses(w);
    int rate[kTests];
    for (int test = 1; test <= kTests; test++) {
      n1 = start;
      do {
        fillTest(test, w);
        start_time();
        runPasses(test, w, n1);
        end_time();
      } while (!checkTime());
      const int r = rate[test - 1] = mbps(test, w, n1, secs);

      if (test == 1)
        fprintf(io.con, CINDRAL_CON_FIRST, kbytes, r);
      else if (test < kTests)
        fprintf(io.con, CINDRAL_CON_RATE, r);
      else
        fprintf(io.con, CINDRAL_CON_LAST, r);
      fflush(io.con);

      if (test == 3)
        fprintf(io.log, CINDRAL_LOG_GROUP_1, kbytes, rate[0], rate[1], rate[2]);
      else if (test == 6)
        fprintf(io.log, CINDRAL_LOG_GROUP_2, rate[3], rate[4], rate[5]);
      else if (test == 9)
        fprintf(io.log, CINDRAL_LOG_GROUP_3, rate[6], rate[7], rate[8]);

      if (interrupted()) {
        // The log takes a row in groups of three; the figures of the group
        // in progress go there now, in the same formats.
        for (int t = test / 3 * 3 + 1; t <= test; t++) {
          if (t == 1)
            fprintf(io.log, CINDRAL_LOG_FIRST, kbytes, rate[0]);
          else
            fprintf(io.log, CINDRAL_LOG_RATE, rate[t - 1]);
        }
        const int status = interrupted_end(io, test != kTests);
        release(block);
        block = nullptr;
        xd = yd = nullptr;
        return status;
      }
    }
    fflush(io.log);
  }

  local_time();
  fprintf(io.con, CINDRAL_CON_END_OF_TEST, timeday);
  fprintf(io.log, CINDRAL_LOG_END_OF_TEST, timeday);
  sysinfo_block(io.log);
  const int status = close_log(io);
  release(block);
  block = nullptr;
  xd = yd = nullptr;
  fprintf(io.con, CINDRAL_CON_PRESS_ENTER);
  fflush(io.con);
  wait_char(io.in);
  return status;
}

}  // namespace cindral
