// tessivar's driver: command line, the nine timed tests, the checks and
// the report on the console and in Tessivar.txt.
#pragma once

#include <cstddef>

#include "frame.h"

namespace tessivar {

// The largest start value of W: the third size is 100 times it and must
// still be a 32-bit word count.
inline constexpr int kMaxStartWords = 21474836;

// A decimal number as "%d" reads it (leading blanks, a sign, the digits up
// to the first other character), accepted only when it is in 1..max; a
// number out of the 32-bit range is rejected, never wrapped.
bool read_positive(const char *text, int max, int &value);

// Up to three pairs "key value" in arguments 1-2, 3-4 and 5-6: a key
// starting with R or r sets repeats, W or w sets words; anything invalid
// changes nothing; a later pair overrides an earlier one.
void parse_args(int argc, const char *const argv[]);

// words * opwd * 0.000001 * repeats / secs, in single precision, in that order.
float mflops(int words, int opwd, int repeats, double secs);

// x_cpu for n words on a 64-byte boundary, or null.  Replaceable so that tests can make an
// allocation fail.
inline constexpr size_t kWordsAlignment = 64;
float *alloc_words(int n);
extern float *(*allocate_words)(int n);

// The timed work; runTests, replaceable so that tests can break it.
extern void (*timed_run)();

// The whole run with words and repeats (as the command line left them) as
// start values.  Opens Tessivar.txt unless io.log is already set.
// Returns the exit status.
int run(RunIO &io);

}  // namespace tessivar
