// What brasmoor and velshade share: the kernels' constants (from
// mflops_constants.h), the starting value of every word, the banner and
// headings, the end-of-test line, the check of a measurement's words and
// the conversion of a speed to the integer that is printed (whole_rate.h).
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdio>

#include "benchenv.h"
#include "frame.h"
#include "mflops_constants.h"
#include "threads.h"
#include "whole_rate.h"

namespace mflops {

// 0.999999 in single precision: every used word holds it before a
// measurement.
inline constexpr float startValue = std::bit_cast<float>(0x3F7FFFEFu);

// Work of one measurement: every thread updates wordsPerThread words from
// data + thread index * wordsPerThread.
template <class Word>
struct Work {
  Word *data;
  int wordsPerThread;
};

// One measurement's work and timing: every thread gets words / threads
// words of x, each makes `passes` passes; the words are set to startValue
// before the clock starts, and the interval holds exactly thread start, the
// passes and thread join.  secs holds the time afterwards.
template <class Word>
void measure(Work<Word> &work, int &runrepeats, Word *x, int words, int passes, int threads,
             void *(*body)(void *)) {
  work.data = x;
  work.wordsPerThread = words / threads;
  runrepeats = passes;
  for (int w = 0; w < words; w++) x[w] = startValue;
  start_time();
  run_threads(0, threads - 1, body);
  end_time();
}

// One thread's share of a measurement: `passes` passes of the kernel
// chosen by `kernel` (0 triad, 1 triadplus2) over the slice of thread t,
// each pass one call of triad(n, slice) or triadplus2(n, slice).  opwd is
// stored once, after the passes, with the value every pass would store:
// stores from all threads to one cache line in every pass would measure
// the line moving between cores, not the arithmetic.
template <class Word, class Triad, class TriadPlus2>
[[gnu::always_inline]] inline void run_passes(const Work<Word> &work, int t, int passes, int kernel,
                                              std::atomic<int> &opwd, Triad triad,
                                              TriadPlus2 triadplus2) {
  const int n = work.wordsPerThread;
  Word *slice = work.data + static_cast<long>(t) * n;
  if (kernel == 0) {
    for (int pass = 0; pass < passes; pass++) triad(n, slice);
    if (passes > 0) opwd.store(2, std::memory_order_relaxed);
  } else if (kernel == 1) {
    for (int pass = 0; pass < passes; pass++) triadplus2(n, slice);
    if (passes > 0) opwd.store(32, std::memory_order_relaxed);
  }
}

// Thread counts of the four rows.
inline constexpr int threadCounts[4] = {1, 2, 4, 8};

// The check value of one measurement: the first word times 100000 (in
// Calc arithmetic) truncated, or errorMark when any of the n words differs
// from the first.  The words depend only on the kernel and the passes, so
// after a correct run they are all equal.
template <class Calc, class Word>
int check_value(const Word *x, int n, int errorMark) {
  int value = static_cast<int>(static_cast<Calc>(x[0]) * static_cast<Calc>(100000));
  for (int i = 1; i < n; i++)
    if (x[i] != x[0]) return errorMark;
  return value;
}

// opwd * 0.000001 * words * repeats / secs in single precision, secs
// rounded to single first.
inline int scaled_single_speed(int words, int opsPerWord, int passes, double seconds) {
  return whole_rate(static_cast<float>(opsPerWord) * 0.000001f * static_cast<float>(words) *
                    static_cast<float>(passes) / static_cast<float>(seconds));
}

// Banner and the four headings, to one stream.
void print_headings(FILE *f, const char *label);

// local_time, then the end-of-test line on the console and in the log.
void end_of_test(const RunIO &io);

}  // namespace mflops
