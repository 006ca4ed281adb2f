// ostrelle: the Dhrystone integer benchmark (version 2) run by 1, 2, 4 and
// 8 threads at once.
//
// One Dhrystone is one run of the loop below: string copies and a string
// comparison, record copies through pointers, small integer arithmetic and
// calls into the separately compiled module dhry22.  The program reports,
// for every thread count, the Dhrystones per second of all threads together
// and the VAX MIPS rating (Dhrystones per second / 1757).  Every thread
// checks its own pass counter; one verdict line says whether all of them
// counted their runs.
//
// The run count per thread is calibrated with one thread until an attempt
// lasts more than 0.5 s (at most ten attempts); that last attempt is the
// one-thread figure, and 2, 4 and 8 threads reuse its count, so a whole run
// takes a few seconds on a board with four cores.  The Intel and ARMv7-A
// builds time elapsed real time; the ARMv6 build ("Linux/ARM v1.0") times
// the processor time of all threads together, so its Seconds row holds
// processor seconds.
#include "ostrelle.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "benchenv.h"
#include "interrupt.h"
#include "ostrelle_layout.h"
#include "threads.h"

namespace ostrelle {

constinit thread_local Dhry_Record *Ptr_Glob = nullptr;
constinit thread_local Dhry_Record *Next_Ptr_Glob = nullptr;
constinit thread_local int32_t Int_Glob = 0;
constinit thread_local int32_t Bool_Glob = 0;
constinit thread_local char Ch_1_Glob = 0;
constinit thread_local char Ch_2_Glob = 0;

uint32_t Number_Of_Runs = 5000;
int count = 10;
std::atomic<int> errors{0};
double runSecs = 0.5;
void *(*record_alloc)(size_t) = malloc;

void Proc_1(Dhry_Record *P) {
  Dhry_Record *N = P->Rec_Link;
  *N = *Ptr_Glob;
  P->Rec_Int = 5;
  N->Rec_Int = P->Rec_Int;
  N->Rec_Link = P->Rec_Link;
  Proc_3(N->Rec_Link);
  if (N->Rec_Kind == 0) {
    N->Rec_Int = 6;
    Proc_6(P->Rec_Enum, N->Rec_Enum);
    N->Rec_Link = Ptr_Glob->Rec_Link;
    Proc_7(N->Rec_Int, 10, N->Rec_Int);
  } else {
    *P = *P->Rec_Link;
  }
}

void Proc_2(int32_t &X) {
  if (Ch_1_Glob == 'A') X = X + 10 - 1 - Int_Glob;
}

void Proc_3(Dhry_Record *&Q) {
  if (Ptr_Glob != nullptr) Q = Ptr_Glob->Rec_Link;
  Proc_7(10, Int_Glob, Ptr_Glob->Rec_Int);
}

void Proc_4() {
  Bool_Glob = (Ch_1_Glob == 'A') || Bool_Glob;
  Ch_2_Glob = 'B';
}

void Proc_5() {
  Ch_1_Glob = 'A';
  Bool_Glob = 0;
}

bool dhry_setup(Dhry_Locals &L) {
  Next_Ptr_Glob = static_cast<Dhry_Record *>(record_alloc(sizeof(Dhry_Record)));
  Ptr_Glob = static_cast<Dhry_Record *>(record_alloc(sizeof(Dhry_Record)));
  if (Next_Ptr_Glob == nullptr || Ptr_Glob == nullptr) {
    dhry_release();
    return false;
  }
  Ptr_Glob->Rec_Link = Next_Ptr_Glob;
  Ptr_Glob->Rec_Kind = 0;
  Ptr_Glob->Rec_Enum = 2;
  Ptr_Glob->Rec_Int = 40;
  strcpy(Ptr_Glob->Rec_Text, "DHRYSTONE PROGRAM, SOME STRING");
  strcpy(L.S1, "DHRYSTONE PROGRAM, 1'ST STRING");
  L.A2[8][7] = 10;
  return true;
}

void dhry_release() {
  free(Ptr_Glob);
  free(Next_Ptr_Glob);
  Ptr_Glob = nullptr;
  Next_Ptr_Glob = nullptr;
}

void dhry_runs(Dhry_Locals &L, uint32_t runs) {
  int32_t I1 = 0, I2 = 0, I3 = 0;
  Enumeration E = 0;
  // Counting the runs done rather than comparing R <= runs lets runs take
  // any value, the largest included.
  for (uint32_t done = 0; done < runs;) {
    const uint32_t R = ++done;
    Proc_5();
    Proc_4();
    I1 = 2;
    I2 = 3;
    strcpy(L.S2, "DHRYSTONE PROGRAM, 2'ND STRING");
    E = 1;
    // Every run computes the same values.  Hiding I1 and I2 here, and
    // using them at the end of the run, keeps the compiler from folding
    // the loop below and the arithmetic of the last step away.
    asm volatile("" : "+r"(I1), "+r"(I2));
    Bool_Glob = Func_2(L.S1, L.S2) == 0 ? 1 : 0;
    while (I1 < I2) {
      I3 = 5 * I1 - I2;
      Proc_7(I1, I2, I3);
      I1 = I1 + 1;
    }
    Proc_8(L.A1, L.A2, I1, I3);
    Proc_1(Ptr_Glob);
    for (char C = 'A'; C <= Ch_2_Glob; ++C) {
      if (E == Func_1(C, 'C')) {
        Proc_6(0, E);
        strcpy(L.S2, "DHRYSTONE PROGRAM, 3'RD STRING");
        I2 = static_cast<int32_t>(R);
        Int_Glob = static_cast<int32_t>(R);
      }
    }
    I2 = I2 * I1;
    I1 = I2 / I3;
    I2 = 7 * (I2 - I3) - I1;
    Proc_2(I1);
    asm volatile("" : : "r"(I1), "r"(I2));
  }
  L.I1 = I1;
  L.I2 = I2;
  L.I3 = I3;
  L.E = E;
}

bool pass_count_ok(const Dhry_Locals &L, uint32_t runs) {
  return static_cast<uint32_t>(L.A2[8][7]) == runs + 10;
}

void *dhrystones(void *) {
  const uint32_t runs = Number_Of_Runs;
  Dhry_Locals L;
  if (!dhry_setup(L)) {
    errors.fetch_add(1, std::memory_order_relaxed);
    return nullptr;
  }
  if (runs != 0) {
    dhry_runs(L, runs);
    if (!pass_count_ok(L, runs)) errors.fetch_add(1, std::memory_order_relaxed);
  }
  dhry_release();
  return nullptr;
}

double measure(int n) {
  start_time();
  run_threads(0, n - 1, dhrystones);
  end_time();
  return secs;
}

double calibrate(double (*attempt)()) {
  double attemptSecs;
  do {
    count = count - 1;
    Number_Of_Runs = 2 * Number_Of_Runs;
    attemptSecs = attempt();
    if (attemptSecs > runSecs) {
      count = 0;
    } else if (attemptSecs < runSecs / 10 && count > 0) {
      // Only when another attempt follows: the last attempt's rate must be
      // computed from the runs it really made.
      Number_Of_Runs = 5 * Number_Of_Runs;
    }
    // An interrupted calibration is abandoned (count stays above 0).
  } while (count > 0 && !interrupted());
  return attemptSecs;
}

void log_table_columns(FILE *log, int columns, const int threads[], const double seconds[],
                       const double dhrys[], const double mips[]) {
  fprintf(log, OSTRELLE_THREADS_HEAD);
  for (int k = 0; k < columns; k++) fprintf(log, OSTRELLE_THREADS_COLUMN, threads[k]);
  fprintf(log, OSTRELLE_SECONDS_HEAD);
  for (int k = 0; k < columns; k++) fprintf(log, OSTRELLE_SECONDS_COLUMN, seconds[k]);
  fprintf(log, OSTRELLE_DHRYS_HEAD);
  for (int k = 0; k < columns; k++) fprintf(log, OSTRELLE_RATE_COLUMN, dhrys[k]);
  fprintf(log, OSTRELLE_MIPS_HEAD);
  for (int k = 0; k < columns; k++) fprintf(log, OSTRELLE_RATE_COLUMN, mips[k]);
  fprintf(log, OSTRELLE_TABLE_END);
}

int run(RunIO &io) {
  static const int threadCounts[4] = {1, 2, 4, 8};
  int threads[4];
  double seconds[4], dhrys[4], mips[4];
  char verdict[100];

  Number_Of_Runs = 5000;
  count = 10;
  int status = frame_open(io, OSTRELLE_LOG_NAME);
  if (status >= 0) return status;

  fprintf(io.con, OSTRELLE_CON_BANNER, BUILD_LABEL, timeday);
  fprintf(io.con, OSTRELLE_CON_HEADINGS);
  fprintf(io.log, OSTRELLE_LOG_BANNER, BUILD_LABEL, timeday);
  fprintf(io.log, OSTRELLE_LOG_HEADINGS);

  errors = 0;
  for (int k = 0; k < 4; k++) {
    const int n = threadCounts[k];
    fprintf(io.con, OSTRELLE_CON_THREADS, n);
    // Shown while it is measured: which measurement a signal interrupts.
    fflush(io.con);
    if (n == 1) {
      seconds[k] = calibrate([] { return measure(1); });
      if (count > 0) return interrupted_end(io, true, false);
    } else {
      seconds[k] = measure(n);
    }
    threads[k] = n;
    dhrys[k] = static_cast<double>(Number_Of_Runs) * n / seconds[k];
    mips[k] = dhrys[k] / 1757;
    fprintf(io.con, OSTRELLE_CON_FIGURES, dhrys[k], mips[k]);
    fflush(io.con);
    // The log's table is written after the last measurement; an
    // interrupted run writes it with the columns it has.
    if (interrupted()) {
      log_table_columns(io.log, k + 1, threads, seconds, dhrys, mips);
      return interrupted_end(io, false);
    }
  }

  const int errorCount = errors.load(std::memory_order_relaxed);
  if (errorCount != 0) {
    snprintf(verdict, sizeof verdict, OSTRELLE_ERRORS, errorCount);
  } else {
    snprintf(verdict, sizeof verdict, OSTRELLE_CORRECT);
  }
  fprintf(io.con, OSTRELLE_CON_VERDICT, verdict);
  fflush(io.con);
  fflush(io.log);

  fprintf(io.log, OSTRELLE_LOG_TABLE, threads[0], threads[1], threads[2], threads[3], seconds[0],
          seconds[1], seconds[2], seconds[3], dhrys[0], dhrys[1], dhrys[2], dhrys[3], mips[0],
          mips[1], mips[2], mips[3]);
  fprintf(io.log, OSTRELLE_LOG_VERDICT, verdict);

  local_time();
  fprintf(io.con, OSTRELLE_CON_END_OF_TEST, timeday);
  fprintf(io.log, OSTRELLE_LOG_END_OF_TEST, timeday);
  return frame_close(io);
}

}  // namespace ostrelle
