// dravolt: single-precision Linpack, A x = b solved by LU factorisation
// with partial pivoting, for orders 100, 500 and 1000.  Each order is
// measured four times: with the column updates of every elimination step
// done by the calling thread ("None") and handed to 1, 2 and 4 worker
// threads that are started and joined at every step, so their start-up
// cost is part of the figure.  Units: MFLOPS = millions of floating-point
// operations per second, counted as 2 n^3 / 3 + 2 n^2 per solve; the time
// of generating the matrix is measured apart and subtracted.
//
// Every measurement is checked: the normalised residual of the solution
// (a few units is right), and the threaded runs' figures compared exactly
// with the "None" run of the same order.  The update uses four-lane
// vectors (NEON on ARM, GCC vectors elsewhere).  A run takes minutes (1
// minute 40 seconds to 2.5 minutes on the README's 15-core x86-64
// machine), most of it spent starting and joining the threaded columns'
// workers.
#include "dravolt_driver.h"

#include <cmath>

#include "benchenv.h"
#include "dravolt_layout.h"
#include "interrupt.h"

namespace dravolt {

float a[maxOrder * maxOrder + maxOrder];
float b[maxOrder];
float x[maxOrder];
int ipvt[maxOrder];

int orders[3] = {100, 500, 1000};
int n;
int lda;
int ntimes;
double runSecs = 0.25;
int nc;

namespace {

// Result tables, one slot per measurement.
float mflopsTable[12];
float nrTable[12];
float reTable[12];
float maTable[12];
float x0Table[12];
float xnTable[12];

const int workerCounts[4] = {0, 1, 2, 4};

void heading(FILE *f, bool console) {
  fprintf(f, DRAVOLT_HASH_LINE);
  fprintf(f, console ? DRAVOLT_CON_TITLE : DRAVOLT_LOG_TITLE);
  fprintf(f, DRAVOLT_LABEL_LINE, BUILD_LABEL, timeday);
  fprintf(f, DRAVOLT_HEADINGS);
}

// The largest magnitude of v[0..count-1]; NaN when any element is NaN, so
// that a broken solution cannot pass for a small residual.
float max_abs(const float v[], int count) {
  float m = 0.0f;
  bool nan = false;
  for (int i = 0; i < count; i++) {
    float e = std::fabs(v[i]);
    if (std::isnan(e)) nan = true;
    if (e > m) m = e;
  }
  return nan ? NAN : m;
}

}  // namespace

float ops_for(int n) {
  float n2 = static_cast<float>(n) * static_cast<float>(n);
  float n3 = n2 * static_cast<float>(n);
  return static_cast<float>(2.0 * n3 / 3.0 + 2.0 * n2);
}

double timed_cycles(int n, int count) {
  float norma;
  int info;
  start_time();
  for (int i = 0; i < count; i++) {
    matgen(a, n, n, b, &norma);
    dgefa(a, n, n, ipvt, &info);
    dgesl(a, n, n, ipvt, b, 0);
  }
  end_time();
  return secs;
}

Checks residual_check(int n) {
  float norma;
  for (int i = 0; i < n; i++) x[i] = b[i];
  matgen(a, n, n, b, &norma);
  for (int i = 0; i < n; i++) b[i] = -b[i];
  dmxpy(n, b, n, n, x, a);
  float resid = max_abs(b, n);
  float normx = max_abs(x, n);
  float eps = epslon(1.0f);
  Checks c;
  c.residn = resid / (static_cast<float>(n) * norma * normx * eps);
  c.resid = resid;
  c.eps = eps;
  c.x0 = x[0] - 1.0f;
  c.xn = x[n - 1] - 1.0f;
  return c;
}

bool differs(const Checks &c, const Checks &ref) {
  return !(c.residn == ref.residn) || !(c.resid == ref.resid) || !(c.x0 == ref.x0) ||
         !(c.xn == ref.xn);
}

int run(RunIO &io) {
  io.logName = DRAVOLT_LOG_NAME;
  fprintf(io.con, "\n");
  getDetails();
  local_time();
  if (io.log == nullptr) io.log = open_log(io.logName);
  if (io.log == nullptr)
    return log_open_failure(io, " Cannot open results file \n", " Press Enter\n");

  heading(io.log, false);
  heading(io.con, true);
  fflush(io.log);

  const char *status[3] = {DRAVOLT_SAME, DRAVOLT_SAME, DRAVOLT_SAME};
  nc = -1;
  for (int v = 0; v < 3; v++) {
    n = orders[v];
    both(io, DRAVOLT_ORDER, n);
    fflush(io.con);
    lda = n;
    ntimes = 1;
    nc++;
    threads = 0;
    float ops = ops_for(n);
    Checks ref{};
    for (int t = 0; t < 4; t++) {
      ntimes = calibrate(ntimes, runSecs, [](int count) { return timed_cycles(n, count); });

      float norma;
      start_time();
      for (int i = 0; i < ntimes; i++) matgen(a, lda, n, b, &norma);
      end_time();
      float tgen = static_cast<float>(secs);

      double took = timed_cycles(n, ntimes);
      mflopsTable[nc] =
          static_cast<float>(ntimes * static_cast<double>(ops) / ((took - tgen) * 1000000.0));

      Checks c = residual_check(n);
      nrTable[nc] = c.residn;
      reTable[nc] = c.resid;
      maTable[nc] = c.eps;
      x0Table[nc] = c.x0;
      xnTable[nc] = c.xn;
      if (threads == 0)
        ref = c;
      else if (differs(c, ref))
        status[v] = DRAVOLT_DIFFERENT;

      both(io, DRAVOLT_RATE, mflopsTable[nc]);
      fflush(io.con);
      // Each figure reaches the log file as it is measured, so that a run
      // that ends early keeps what it measured.
      fflush(io.log);
      if (interrupted()) return interrupted_end(io, true);
      if (t < 3) {
        nc++;
        threads = workerCounts[t + 1];
      }
    }
    both(io, DRAVOLT_ROW_END);
  }

  // clang-format off
  both(io, DRAVOLT_SUMMARY,
       nrTable[0], nrTable[4], nrTable[8], reTable[0], reTable[4], reTable[8],
       maTable[0], maTable[4], maTable[8], x0Table[0], x0Table[4], x0Table[8],
       xnTable[0], xnTable[4], xnTable[8], status[0], status[1], status[2]);
  // clang-format on
  fprintf(io.log, "\n");
  sysinfo_block(io.log, false);
  fflush(io.log);
  fprintf(io.con, "\n");
  return close_log(io);
}

}  // namespace dravolt
