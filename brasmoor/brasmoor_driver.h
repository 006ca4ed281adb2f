// brasmoor: floating-point add-and-multiply speed in MFLOPS (millions of
// floating-point operations per second) with 1, 2, 4 and 8 threads.
//
// Every thread updates its own slice of one array, pass after pass, with a
// kernel of 2 operations per word (triad) or 32 (triadplus2), over 12.8 KB,
// 128 KB and 12.8 MB (1 KB = 1000 bytes): 24 speeds, each printed the
// moment it is measured, then a table of check values (the first word
// times 100000; 0 where a thread's words differ from the others').
// Thread start and join are inside every timed interval.
//
// The builds change the arithmetic (single, double, or single evaluated
// in extended precision; fused multiply-adds or compiler vectorisation on
// ARMv7-A and AArch64), the passes (5000/500/5 or 10000/1000/10 per size), and the
// order in which the speed is computed.  A run takes a few seconds to a
// few minutes, depending on the machine.
#pragma once

#include "brasmoor_kernels.h"
#include "frame.h"

namespace brasmoor {

extern int words[3];    // words per size
extern int repeats[3];  // passes per size

// This build's sizes and passes.
#if defined(BRASMOOR_DOUBLE)
inline constexpr int buildWords[3] = {1600, 16000, 1600000};
#else
inline constexpr int buildWords[3] = {3200, 32000, 3200000};
#endif
#if defined(BRASMOOR_HALF_PASSES)
inline constexpr int buildRepeats[3] = {5000, 500, 5};
#else
inline constexpr int buildRepeats[3] = {10000, 1000, 10};
#endif

// MFLOPS of one measurement, in this build's arithmetic and order.
int speed(int wordCount, int opsPerWord, int passes, double seconds);

// The check value of the first n words of x_cpu (0 marks an error).
int check(int n);

// The whole run with the sizes in words and repeats: frame, 24
// measurements, check table, closing.  Returns the exit status.
int run(RunIO &io);

}  // namespace brasmoor
