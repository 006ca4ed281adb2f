// The run of brasmoor and velshade: the frame, the headings, four rows of
// six measurements (1, 2, 4 and 8 threads; two kernels over three sizes),
// the check table and the end-of-test line.  Program names the few things
// in which the two differ:
//   row_label(io, threads)   the row's label (and its flush)
//   part()                   the program's kernel selector
//   measure(i, threads)      one measurement of size i
//   speed(i), check(i)       its figure and check value
//   results(io, checks)      the check table (results_text) with the
//                            program's error mark
//   checkBeforeSpeed         the check is taken before the speed is printed
//   flushLogEachSpeed        the log is flushed after every speed, else
//                            console and log after every row
#pragma once

#include <cstddef>
#include <cstdio>

#include "benchenv.h"
#include "brasmoor_layout.h"
#include "frame.h"
#include "interrupt.h"
#include "mflops_common.h"

namespace mflops {

// The check table as both programs print it: the program's heading (it
// names the value that marks a wrong word) and a row of six check values
// per thread count.
inline void results_text(char *buf, size_t size, const char *heading, const int (&checks)[4][6]) {
  snprintf(buf, size, "%s" BRASMOOR_CHECK_ROWS, heading, checks[0][0], checks[0][1], checks[0][2],
           checks[0][3], checks[0][4], checks[0][5], checks[1][0], checks[1][1], checks[1][2],
           checks[1][3], checks[1][4], checks[1][5], checks[2][0], checks[2][1], checks[2][2],
           checks[2][3], checks[2][4], checks[2][5], checks[3][0], checks[3][1], checks[3][2],
           checks[3][3], checks[3][4], checks[3][5]);
}

template <class Program>
int run_table(RunIO &io, const char *label) {
  const int status = frame_open(io, BRASMOOR_LOG_NAME);
  if (status >= 0) return status;

  print_headings(io.con, label);
  print_headings(io.log, label);

  int checks[4][6];
  for (int row = 0; row < 4; row++) {
    const int threads = threadCounts[row];
    Program::row_label(io, threads);
    for (Program::part() = 0; Program::part() < 2; Program::part()++) {
      for (int i = 0; i < 3; i++) {
        int &check = checks[row][3 * Program::part() + i];
        Program::measure(i, threads);
        if constexpr (Program::checkBeforeSpeed) check = Program::check(i);
        both(io, BRASMOOR_SPEED, Program::speed(i));
        fflush(io.con);
        if constexpr (Program::flushLogEachSpeed) fflush(io.log);
        if constexpr (!Program::checkBeforeSpeed) check = Program::check(i);
        if (interrupted()) return interrupted_end(io, true);
      }
    }
    both(io, "\n");
    if constexpr (!Program::flushLogEachSpeed) {
      fflush(io.con);
      fflush(io.log);
    }
  }

  Program::results(io, checks);
  end_of_test(io);
  return frame_close(io);
}

}  // namespace mflops
