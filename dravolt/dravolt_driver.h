// The threaded Linpack driver: times generate-factorise-solve cycles for
// each order and worker count, checks every solution against the known
// answer and reports MFLOPS, residuals and whether the threaded runs
// reproduced the single-threaded one.
#pragma once

#include "dravolt_kernels.h"
#include "frame.h"

namespace dravolt {

extern float a[maxOrder * maxOrder + maxOrder];
extern float b[maxOrder];
extern float x[maxOrder];
extern int ipvt[maxOrder];

// The orders measured, one table row each (at most maxOrder; tests set
// small ones, the summary's column heads stay the program's own).
extern int orders[3];
extern int n;
extern int lda;
extern int ntimes;
// Shortest accepted calibration pass, in seconds.
extern double runSecs;
// Index of the current measurement: 4 * order index + worker-count index.
extern int nc;

// The residual figures of one solution.
struct Checks {
  float residn;  // normalised residual
  float resid;   // largest |A x - b|
  float eps;     // machine epsilon
  float x0;      // x[0] - 1
  float xn;      // x[n - 1] - 1
};

// Operations of one solve of order n: 2 n^3 / 3 + 2 n^2.
float ops_for(int n);

// Calls matgen, dgefa and dgesl count times for order n (lda = n) between
// start_time and end_time; returns secs.
double timed_cycles(int n, int count);

// Checks the solution the last dgesl left in b against A x = b, A rebuilt
// by matgen.  Leaves a and b holding the matrix and the residual vector.
Checks residual_check(int n);

// True when any of the figures compared with the reference run differs
// (exactly; a NaN always differs).
bool differs(const Checks &c, const Checks &ref);

// Repeats pass(ntimes) until one lasts more than runSecs or 20 passes have
// run; after a shorter pass ntimes grows tenfold below runSecs / 10, else
// doubles.  Returns the count of the last pass.
template <class Pass>
int calibrate(int count, double minSecs, Pass pass) {
  for (int passes = 1;; passes++) {
    double took = pass(count);
    if (took > minSecs || passes == 20) return count;
    count *= took < minSecs / 10 ? 10 : 2;
  }
}

// The whole run, frame included; returns the exit status.
int run(RunIO &io);

}  // namespace dravolt
