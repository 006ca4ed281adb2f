// Quennick: the Whetstone benchmark's eight modules run concurrently by 1,
// 2, 4 and 8 threads.
//
// Each thread runs the same module on its own private values; the console
// shows the summed rate of all threads per module (MFLOPS for the floating
// point modules 1, 2 and 3, millions of operations per second for If,
// Fixpt, Cos, Equal and Exp) and the summed MWIPS, millions of Whetstone
// instructions per second.  The passes are calibrated once so that one
// thread runs all eight modules for about 5 seconds; every thread count
// runs that many passes per thread, so a row takes about 5 seconds on idle
// cores, longer when the threads outnumber them.  A whole run takes about
// 20 seconds on a machine with 8 or more cores.
//
// Builds (one per target, declared in this folder's CMakeLists.txt): the
// x86-64 one as described; the ARMv7-A and AArch64 ones take module 8 as
// exp(log(x) * (0.5 / t1)) and round the calibration product to single
// precision; the ARMv6 one rounds it too, in plain single precision.
#include "quennick.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>

#include "benchenv.h"
#include "interrupt.h"
#include "printf_args.h"
#include "quennick_layout.h"
#include "threads.h"
#include "whetstone.h"

namespace quennick {

double calibrateSecs = 0.2;
double runSecs = 5.0;

void set_loop_counts() {
  n1 = 12 * x100;
  n2 = 14 * x100;
  n3 = 345 * x100;
  n4 = 210 * x100;
  n5 = 32 * x100;
  n6 = 899 * x100;
  n7 = 616 * x100;
  n8 = 93 * x100;
}

int calibrated_passes(int passes, double attemptSecs) {
  if (!(attemptSecs > 0)) return passes;
#ifdef QUENNICK_SINGLE_CALIBRATION
  double scaled = static_cast<float>(runSecs * passes) / attemptSecs;
#else
  double scaled = runSecs * passes / attemptSecs;
#endif
  // An attempt far too short (a module folded away) must not overflow.
  if (scaled >= static_cast<double>(INT_MAX)) return INT_MAX;
  int result = static_cast<int>(scaled);
  return result < 1 ? 1 : result;
}

int calibrate() {
  int attempts = 0;
  for (int attempt = 0; attempt < 10; attempt++) {
    attempts++;
    start_time();
    for (test = 1; test <= 8; test++) run_threads(0, 0, whetstones);
    // secs is what the thread of module 8 left: the whole attempt.
    if (secs > calibrateSecs || interrupted()) break;
    repeatPasses = repeatPasses * 5;
  }
  repeatPasses = calibrated_passes(repeatPasses, secs);
  return attempts;
}

namespace {

using quennick_layout::kLogColumns;

// The log's row: a thread count's summed figures, one per column of the
// layout, each the figure of the module the column names.
template <size_t... Column>
void log_row(FILE *log, const double *totals, std::index_sequence<Column...>) {
  static_assert(printf_conversions(QUENNICK_LOG_ROW) == sizeof...(Column));
  fprintf(log, QUENNICK_LOG_ROW, totals[kLogColumns[Column].module]...);
}

}  // namespace

bool results_consistent(int n) {
  for (int column = 1; column <= 8; column++)
    for (int i = 1; i <= n; i++) {
      float v = results[i][column], first = results[1][column];
      if (std::isnan(v) || std::isnan(first) || v != first) return false;
    }
  return true;
}

int run(RunIO &io) {
  static const int threadCounts[4] = {1, 2, 4, 8};
  // A row's summed figures by module number (kMwips the last).
  double rowTotals[4][quennick_layout::kMwips + 1] = {};
  double overallSecs[4] = {};
  char verdict[100];

  set_loop_counts();
  int status = frame_open(io, QUENNICK_LOG_NAME);
  if (status >= 0) return status;

  both(io, QUENNICK_BANNER, BUILD_LABEL, timeday);
  both(io, QUENNICK_THREADS_LINE);
  fprintf(io.con, QUENNICK_CON_HEADINGS);
  fprintf(io.log, QUENNICK_LOG_HEADINGS);
  fflush(io.con);
  fflush(io.log);

  calibrate();
  if (interrupted()) return interrupted_end(io, false);

  strcpy(verdict, QUENNICK_CONSISTENT);
  for (int row = 0; row < 4; row++) {
    const int n = threadCounts[row];
    both(io, QUENNICK_ROW_LABEL, n);
    fflush(io.con);
    fflush(io.log);
    for (test = 1; test <= 8; test++) {
      start_time();
      run_threads(1, n, whetstones);
      end_time();
      overallSecs[row] += secs;
      double sum = 0;
      for (int i = 1; i <= n; i++) sum += score[i][test];
      fprintf(io.con, QUENNICK_CON_FIGURE, sum);
      fflush(io.con);
    }
    double mwips = 0;
    for (int i = 1; i <= n; i++) {
      score[i][9] = repeatPasses * static_cast<double>(x100) / (timec[i][9] * 10.0);
      mwips += score[i][9];
    }
    fprintf(io.con, QUENNICK_CON_MWIPS, mwips);
    fflush(io.con);
    for (int module = 1; module <= quennick_layout::kMwips; module++)
      for (int i = 1; i <= n; i++) rowTotals[row][module] += score[i][module];
    if (!results_consistent(n)) strcpy(verdict, QUENNICK_INCORRECT);
    log_row(io.log, rowTotals[row], std::make_index_sequence<std::size(kLogColumns)>{});
    fflush(io.con);
    fflush(io.log);
    // A row is the smallest part with a line in the log: a signal lets the
    // row in progress end, so that every figure on the console is logged.
    if (interrupted()) return interrupted_end(io, false);
  }

  both(io, QUENNICK_SUMMARY, overallSecs[0], overallSecs[1], overallSecs[2], overallSecs[3],
       verdict);
  fflush(io.con);
  fflush(io.log);
  return frame_close(io);
}

}  // namespace quennick
