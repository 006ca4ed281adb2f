/*
 * Plugs the velshade kernels into the shared table run, with Program supplying the measuring,
 * rating, checking and printing steps. These index words and repeats, which start at zero, so the
 * caller fills both before run.
 */
#include "velshade_driver.h"

#include "benchenv.h"
#include "mflops_common.h"
#include "mflops_driver.h"

namespace velshade {

int words[3];
int repeats[3];
char resultchars[1000];

// For example, 3072 words, 32 operations, 10000 passes and 3.0 s give 327, truncated from 327.68.
int speed(int wordCount, int opsPerWord, int passes, double seconds) {
  return mflops::scaled_single_speed(wordCount, opsPerWord, passes, seconds);
}

int check(int n) { return mflops::check_value<float>(x_cpu, n, 12345); }

namespace {

struct Program {
  static void row_label(const RunIO &io, int threads) {
    both(io, VELSHADE_ROW_LABEL, threads);
    // Flushed so the label shows before its row is measured.
    fflush(io.con);
  }
  static int &part() { return velshade::part; }
  static void measure(int i, int threads) {
    mflops::measure(xcalcs, runrepeats, x_cpu, words[i], repeats[i], threads, runTests);
  }
  // Valid only after measure, whose kernel run sets opwd.
  static int speed(int i) {
    return velshade::speed(words[i], opwd.load(std::memory_order_relaxed), repeats[i], secs);
  }
  static int check(int i) { return velshade::check(words[i]); }
  static void results(const RunIO &io, const int (&checks)[4][6]) {
    mflops::results_text(resultchars, sizeof resultchars, VELSHADE_CHECK_HEADING, checks);
    both(io, "%s", resultchars);
  }
  static constexpr bool checkBeforeSpeed = false;
  static constexpr bool flushLogEachSpeed = false;
};

}  // namespace

int run(RunIO &io) { return mflops::run_table<Program>(io, BUILD_LABEL); }

}  // namespace velshade
