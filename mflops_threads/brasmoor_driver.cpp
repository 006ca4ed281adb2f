/*
 * Times two kernels at three data sizes for each of four thread counts, printing a row of speeds
 * per thread count to console and log. Sizes and pass counts must be set before run is called.
 * Each measurement leaves its data in x_cpu, from which a check value is taken at once; the check
 * values are printed together at the end.
 */
#include "brasmoor_driver.h"

#include "benchenv.h"
#include "interrupt.h"
#include "mflops_common.h"

namespace brasmoor {

int words[3];
int repeats[3];

// The products written out here start in floating point, so 100000 words x 32 operations x 2500
// passes = 8e9 cannot overflow an int; over 4 seconds that gives 2000.
int speed(int wordCount, int opsPerWord, int passes, double seconds) {
#if defined(BRASMOOR_EXTENDED)
  return mflops::whole_mflops(static_cast<long double>(wordCount) * opsPerWord * passes /
                              1000000.0L / static_cast<float>(seconds));
#elif defined(BRASMOOR_DOUBLE)
  return mflops::whole_mflops(opsPerWord * 0.000001 * wordCount * passes / seconds);
#elif defined(BRASMOOR_VECTORISED)
  return mflops::scaled_single_speed(wordCount, opsPerWord, passes, seconds);
#else
  return mflops::whole_mflops(static_cast<float>(wordCount) * static_cast<float>(opsPerWord) *
                              static_cast<float>(passes) / 1000000.0f /
                              static_cast<float>(seconds));
#endif
}

int check(int n) { return mflops::check_value<calc>(x_cpu, n, 0); }

int run(RunIO &io) {
  const int status = frame_open(io, "Brasmoor.txt");
  // Only a negative status lets the run go on.
  if (status >= 0) return status;

  mflops::print_headings(io.con, BUILD_LABEL);
  mflops::print_headings(io.log, BUILD_LABEL);

  int checks[4][6];
  for (int row = 0; row < 4; row++) {
    const int threads = mflops::threadCounts[row];
    both(io, "%2dT ", threads);
    for (part = 0; part < 2; part++) {
      for (int i = 0; i < 3; i++) {
        mflops::measure(xcalcs, runrepeats, x_cpu, words[i], repeats[i], threads, runTests);
        // Taken before the next measurement reuses x_cpu; part 1 with size 2 lands in column 5.
        checks[row][3 * part + i] = check(words[i]);
        both(io, "%8d", speed(words[i], opwd.load(std::memory_order_relaxed), repeats[i], secs));
        fflush(io.con);
        fflush(io.log);
        // Looked at only between measurements; stopping here skips the check table.
        if (interrupted()) return interrupted_end(io, true);
      }
    }
    both(io, "\n");
  }

  both(io,
       " Results x 100000, 0 indicates ERRORS\n"
       " 1T %8d%8d%8d%8d%8d%8d\n 2T %8d%8d%8d%8d%8d%8d\n"
       " 4T %8d%8d%8d%8d%8d%8d\n 8T %8d%8d%8d%8d%8d%8d\n",
       checks[0][0], checks[0][1], checks[0][2], checks[0][3], checks[0][4], checks[0][5],
       checks[1][0], checks[1][1], checks[1][2], checks[1][3], checks[1][4], checks[1][5],
       checks[2][0], checks[2][1], checks[2][2], checks[2][3], checks[2][4], checks[2][5],
       checks[3][0], checks[3][1], checks[3][2], checks[3][3], checks[3][4], checks[3][5]);

  mflops::end_of_test(io);
  return frame_close(io);
}

}  // namespace brasmoor
