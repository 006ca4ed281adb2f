// Worker threads of the threaded programs: the handle table, the default
// attributes, and "create first..last, then join them in order".
#pragma once

#include <pthread.h>

// A value on a cache line of its own.  Per-thread values that the threads
// store while they are being timed (check words, running results) live in
// arrays of these: packed into one line, every store would take the line
// away from the other threads, and a run over data in the first-level cache
// would time the line moving between cores instead of the reads.
inline constexpr int cacheLineBytes = 64;
template <class T>
struct alignas(cacheLineBytes) OwnLine {
  T value;
  OwnLine &operator=(T v) {
    value = v;
    return *this;
  }
  operator T() const { return value; }
};

extern pthread_t tid[100];
extern pthread_attr_t *attrt;  // always null: default attributes

// Creates one thread per index first..last running body((void *)index),
// then joins them in index order.  A thread that cannot be created is never
// joined: the ones already running are joined and the run ends through
// thread_create_failed (standard error, log closed, exit status 1).
void run_threads(int first, int last, void *(*body)(void *));

// The creation call; tests replace it to exercise the failure path.
extern int (*thread_create)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
