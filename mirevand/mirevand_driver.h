#pragma once

#include "frame.h"

namespace mirevand {

// Data sizes in words: 12.3, 122.9 and 12288 KB.  Tests set smaller ones
// (each a multiple of 8 x 64 words).
extern int sizes[3];

// MB/second (1 MB = 1,000,000 bytes) of threads x loops passes over words
// 4-byte words in secs, truncated.  Divided by 1,000,000, or multiplied by
// 0.000001, which in rare cases truncates to one less or one more.
int rateDivided(int nThreads, int loops, int words, double seconds);
int rateScaled(int nThreads, int loops, int words, double seconds);
// The form of this build.
int mbPerSecond(int nThreads, int loops, int words, double seconds);

// The whole run: frame, twelve rows of four tests, summary, closing.
// Returns the exit status.
int run(RunIO &io);

}  // namespace mirevand
