// Threaded bus reading speed.
//
// Measures how fast 1, 2, 4 and 8 threads read a shared block of 32-bit
// words when they touch every 32nd, 16th, 8th, 4th, 2nd or every word
// (columns Inc32 .. RdAll), at 12.3 KB, 122.9 KB and 12288 KB of data
// (1 KB = 1000 bytes).  Each figure is MB/second (1 MB = 1,000,000 bytes)
// of the words actually read, 4 bytes each, summed over the threads: a
// sparse column still moves whole cache lines, so it shows how much less
// useful data a line brings.
// Every measurement is repeated with more passes until it lasts at least
// runSecs (0.1 s); a full run takes some 15 to 30 seconds.
//
// Builds (declared in this folder's CMakeLists.txt): korrantis's, one per
// target, differ only in their label; korrantis2 ("ARM V7A v2", STAGGERED)
// starts each thread on its own segment of the data and prints one heading
// line more.  Both append to Korrantis.txt.
#include "korrantis_driver.h"

#include <cstdio>
#include <iterator>
#include <utility>

#include "benchenv.h"
#include "frame.h"
#include "interrupt.h"
#include "korrantis_layout.h"
#include "printf_args.h"
#include "sweep.h"
#include "threads.h"
#include "whole_rate.h"

namespace korrantis {

namespace {

// The log's row: one rate per column of the layout, in its order.
template <size_t... Column>
void log_row(FILE *log, const int *results, std::index_sequence<Column...>) {
  static_assert(printf_conversions(KORRANTIS_LOG_ROW) == sizeof...(Column));
  fprintf(log, KORRANTIS_LOG_ROW, results[Column]...);
}

}  // namespace

int run(RunIO &io) {
  using korrantis_layout::kSizeLabel, korrantis_layout::kThreadLabel, korrantis_layout::kThreads;
  static_assert(std::size(words) == std::size(kSizeLabel));
  // A rate counts the words read: the words swept over the kernel's stride.
  int results[kKernels] = {};
  const char *summary = KORRANTIS_NO_ERRORS;

  int status = frame_open(io, KORRANTIS_LOG_NAME);
  if (status >= 0) return status;

  both(io, KORRANTIS_BANNER, BUILD_LABEL, timeday);
#ifdef STAGGERED
  both(io, KORRANTIS_READING);
  both(io, KORRANTIS2_STAGGERED);
#else
  both(io, KORRANTIS_READING_END);
#endif
  both(io, KORRANTIS_HEADINGS);

  for (size_t s = 0; s < std::size(kSizeLabel); s++) {
    both(io, KORRANTIS_LABEL, kSizeLabel[s]);
    for (int i = 0; i < words[s]; i++) array[i] = andsumx;
    wordsToTest = words[s];

    for (size_t k = 0; k < std::size(kThreads); k++) {
      const int n = kThreads[k];
#ifdef STAGGERED
      threads = n;
#endif
      if (n > 1) both(io, KORRANTIS_LABEL, kThreadLabel[k]);
      for (int t = 0; t < n; t++) andsum1[t] = andsumx;

      for (testToRun = 1; testToRun <= kKernels; testToRun++) {
        passCount = 1;
        do {
          start_time();
          run_threads(0, n - 1, runAll);
          end_time();
          checkTime();
        } while (secs < runSecs);

        double mbps = n * static_cast<double>(passCount) * wordsToTest * 4 / secs /
                      static_cast<double>(kernelStride[testToRun]) / 1000000;
        results[testToRun - 1] = whole_rate(mbps);
        for (int t = 0; t < n; t++)
          if (andsum1[t] != andsumx) summary = KORRANTIS_SUM_ERRORS;
        fprintf(io.con, KORRANTIS_RATE, results[testToRun - 1]);
        fflush(io.con);
        if (interrupted()) {
          // The log takes the row at its end: the figures measured so far
          // go there now, in the same format.
          for (int r = 0; r < testToRun; r++) fprintf(io.log, KORRANTIS_RATE, results[r]);
          return interrupted_end(io, true);
        }
      }
      fprintf(io.con, KORRANTIS_CON_ROW_END);
      log_row(io.log, results, std::make_index_sequence<kKernels>{});
      fflush(io.con);
      fflush(io.log);
    }
  }

  both(io, KORRANTIS_SUMMARY, summary);
  local_time();
  fprintf(io.con, KORRANTIS_CON_END_OF_TEST, timeday);
  fprintf(io.log, KORRANTIS_LOG_END_OF_TEST, timeday);
  return frame_close(io);
}

}  // namespace korrantis
