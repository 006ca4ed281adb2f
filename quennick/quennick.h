// The threaded Whetstone driver: calibration, the four thread counts, the
// report and the consistency verdict.
#pragma once

#include "frame.h"

namespace quennick {

// Calibration: the passes grow by 5 until one attempt of the eight modules
// on one thread lasts more than calibrateSecs, then are scaled to runSecs.
// Tests shorten both; a real run keeps 0.2 and 5.
extern double calibrateSecs;
extern double runSecs;

// Sets n1..n8 from x100.
void set_loop_counts();

// Passes that make an attempt of `passes` passes lasting `attemptSecs`
// last runSecs: truncated toward zero, at least 1 (unchanged when the
// attempt took no time).
int calibrated_passes(int passes, double attemptSecs);

// Runs the calibration attempts on thread 0 and sets repeatPasses;
// returns the number of attempts.
int calibrate();

// Final values of threads 1..n against thread 1; a NaN never matches.
bool results_consistent(int n);

// The whole run after main: frame, banner, calibration, the four rows, the
// closing lines and the frame closing.  Returns the exit status.
int run(RunIO &io);

}  // namespace quennick
