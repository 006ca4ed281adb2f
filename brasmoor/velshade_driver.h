// velshade: brasmoor's measurement written with four-lane vector
// operations (NEON on ARMv7-A and AArch64; GCC vectors of four floats
// elsewhere).
//
// The same 24 speeds in MFLOPS (millions of floating-point operations per
// second): 2 and 32 operations per word over 12288, 122880 and 12288000
// bytes (headed 12.8, 128 and 12800 KB as brasmoor's), with 1, 2, 4 and 8
// threads, 10000/1000/10 passes.  It appends to brasmoor's log under its
// own build label, marks a measurement whose words differ with 12345, and
// takes from a few seconds to a few minutes.
#pragma once

#include "frame.h"
#include "velshade_kernels.h"

namespace velshade {

extern int words[3];    // words per size
extern int repeats[3];  // passes per size
extern char resultchars[1000];

inline constexpr int buildWords[3] = {3072, 30720, 3072000};
inline constexpr int buildRepeats[3] = {10000, 1000, 10};

// MFLOPS of one measurement.
int speed(int wordCount, int opsPerWord, int passes, double seconds);

// The check value of the first n words of x_cpu (12345 marks an error).
int check(int n);

// The whole run with the sizes in words and repeats.  Returns the exit
// status.
int run(RunIO &io);

}  // namespace velshade
