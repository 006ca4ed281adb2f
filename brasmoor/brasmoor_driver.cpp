/*
 * Plugs brasmoor's kernels, sizes and texts into the shared MFLOPS table driver. run hands Program
 * to mflops::run_table, whose hooks take a size index into words and repeats, so both arrays must
 * be filled before run is called.
 */
#include "brasmoor_driver.h"

#include "benchenv.h"
#include "mflops_common.h"
#include "mflops_driver.h"

namespace brasmoor {

int words[3];
int repeats[3];

// 3200 words at 2 operations for 10000 passes are 64 million operations; in 0.5 s that is 128
// MFLOPS. Each build keeps its own types and order of operations, since a different rounding can
// change the whole number printed.
int speed(int wordCount, int opsPerWord, int passes, double seconds) {
#if defined(BRASMOOR_EXTENDED)
  return whole_rate(static_cast<long double>(wordCount) * opsPerWord * passes / 1000000.0L /
                    static_cast<float>(seconds));
#elif defined(BRASMOOR_DOUBLE)
  return whole_rate(opsPerWord * 0.000001 * wordCount * passes / seconds);
#elif defined(BRASMOOR_VECTORISED)
  return mflops::scaled_single_speed(wordCount, opsPerWord, passes, seconds);
#else
  return whole_rate(static_cast<float>(wordCount) * static_cast<float>(opsPerWord) *
                    static_cast<float>(passes) / 1000000.0f / static_cast<float>(seconds));
#endif
}

int check(int n) { return mflops::check_value<calc>(x_cpu, n, 0); }

namespace {

struct Program {
  static void row_label(const RunIO &io, int threads) { both(io, BRASMOOR_ROW_LABEL, threads); }
  static int &part() { return brasmoor::part; }
  static void measure(int i, int threads) {
    mflops::measure(xcalcs, runrepeats, x_cpu, words[i], repeats[i], threads, runTests);
  }
  static int speed(int i) {
    // opwd is set by the kernel that ran, so measure must come first.
    return brasmoor::speed(words[i], opwd.load(std::memory_order_relaxed), repeats[i], secs);
  }
  static int check(int i) { return brasmoor::check(words[i]); }
  static void results(const RunIO &io, const int (&checks)[4][6]) {
    char text[1000];
    mflops::results_text(text, sizeof text, BRASMOOR_CHECK_HEADING, checks);
    both(io, "%s", text);
  }
  static constexpr bool checkBeforeSpeed = true;
  static constexpr bool flushLogEachSpeed = true;
};

}  // namespace

int run(RunIO &io) { return mflops::run_table<Program>(io, BUILD_LABEL); }

}  // namespace brasmoor
