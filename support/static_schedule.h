// The static schedule: count items divided among nthreads in contiguous
// blocks in thread order, q = count / nthreads items each and one more for
// the first count % nthreads threads (what OpenMP's static schedule without
// a chunk size does).  Two spellings of the one rule, as first item and
// count or as the range [lo, hi): each is written the way its kernels were
// compiled and measured, and support_test holds them equal.
#pragma once

struct StaticShare {
  int first;  // the thread's first item
  int count;  // and how many it takes
};

inline StaticShare static_schedule(int count, int nthreads, int thread) {
  const int q = count / nthreads;
  const int r = count % nthreads;
  if (thread < r) return {thread * (q + 1), q + 1};
  return {r + thread * q, q};
}

struct StaticBlock {
  int lo, hi;  // items [lo, hi)
};

inline StaticBlock static_block(int count, int nthreads, int thread) {
  const int q = count / nthreads, r = count % nthreads;
  if (thread < r) return {thread * (q + 1), thread * (q + 1) + q + 1};
  return {r + thread * q, r + thread * q + q};
}
