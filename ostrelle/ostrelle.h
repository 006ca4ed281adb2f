// ostrelle: the Dhrystone run loop, the thread body and the driver.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "dhry.h"
#include "frame.h"

namespace ostrelle {

// The values a thread body keeps beside its Dhrystone state.
struct Dhry_Locals {
  int32_t A1[50];
  int32_t A2[50][50];  // A2[8][7] is the pass counter
  char S1[31];
  char S2[31];
  int32_t I1, I2, I3;  // as the last run left them
  Enumeration E;
};

extern uint32_t Number_Of_Runs;  // runs per thread
extern int count;                // calibration attempts left
extern std::atomic<int> errors;  // threads whose pass counter was wrong
// A one-thread attempt longer than runSecs ends the calibration; one
// shorter than runSecs / 10 makes the next attempt ten times longer.
extern double runSecs;
// Where the thread bodies get their two records; tests replace it.
extern void *(*record_alloc)(size_t);

// The thread's records and the set-up before the first run.  False when a
// record could not be allocated (nothing is left allocated then).
bool dhry_setup(Dhry_Locals &L);
// Frees the thread's records.
void dhry_release();
// Runs 1..runs from the state the earlier runs left.
void dhry_runs(Dhry_Locals &L, uint32_t runs);
// A2[8][7] counts the runs from 10 upwards.
bool pass_count_ok(const Dhry_Locals &L, uint32_t runs);
// Thread body: set-up, Number_Of_Runs runs, pass-counter check, records
// freed.  A record that cannot be allocated counts as the thread's error.
void *dhrystones(void *);

// One measurement: threads 0..n-1 run dhrystones at once; returns secs.
double measure(int n);
// The one-thread attempts from Number_Of_Runs and count as they stand;
// attempt() runs one with the current Number_Of_Runs and returns its
// seconds.  Returns the seconds of the last attempt, which is the
// one-thread measurement; Number_Of_Runs is then the runs it made.
double calibrate(double (*attempt)());

// The log's table of an interrupted run: the rows of the complete table
// with the first `columns` thread counts only.
void log_table_columns(FILE *log, int columns, const int threads[], const double seconds[],
                       const double dhrys[], const double mips[]);

// The whole program: frame, calibration, 1, 2, 4 and 8 threads, report.
// Returns the exit status.
int run(RunIO &io);

}  // namespace ostrelle
