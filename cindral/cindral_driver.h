// The run of cindral: results log, buffers, headings, the size ladder with
// its pass calibration, the rows of speeds and the closing.
#pragma once

#include <cstddef>

#include "frame.h"

namespace cindral {

// What a run uses; tests set smaller values.
extern double runSecs;  // shortest accepted attempt (0.1 s)
extern int firstW;      // doubles per array at the first size (250)
extern int sizeCount;   // sizes in the ladder, each twice the last (16)
extern int n1;          // passes of the current attempt

// The buffer allocation and release; tests replace them to reach the
// failure path.
extern void *(*allocate)(size_t);
extern void (*release)(void *);

// KBytes Used of a size: the bytes of two arrays of w doubles, in units of
// 1000, truncated.
int kbytesUsed(int w);
// The first pass count of every test at w: about 6,400,000 doubles per
// array, at least one pass.
int startPasses(int w);
// After an attempt of secs seconds: true when it lasted runSecs or more;
// otherwise n1 grows (tenfold below runSecs / 8, else scaled to
// 1.25 x runSecs plus one pass) and the caller tries again.
bool checkTime();
// MB/S of an accepted attempt of n1 passes in secs seconds, truncated.
int mbps(int test, int w, int n1, double secs);

// The whole run; returns the exit status.  Opens "Cindral.txt" unless
// io.log is already set.
int run(RunIO &io);

}  // namespace cindral
