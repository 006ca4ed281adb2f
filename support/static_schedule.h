// The static schedule: count items divided among nthreads in contiguous
// blocks in thread order, q = count / nthreads items each and one more for
// the first count % nthreads threads (what OpenMP's static schedule without
// a chunk size does).  The one spelling of the rule, for every program
// that divides its items so.
#pragma once

struct StaticShare {
  int first;                                 // the thread's first item
  int count;                                 // and how many it takes
  int end() const { return first + count; }  // one past its last
};

inline StaticShare static_schedule(int count, int nthreads, int thread) {
  const int q = count / nthreads;
  const int r = count % nthreads;
  if (thread < r) return {thread * (q + 1), q + 1};
  return {r + thread * q, q};
}
