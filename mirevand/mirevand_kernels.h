// The shared table, the serial and random read and read-write kernels, the
// thread entry that picks one of them, and the pass-count calibration.
//
// xi is index table and data at once: every measured access reads an index
// word of xi and then the word of xi that it names.
#pragma once

#include <pthread.h>

#include "segment_walk.h"
#include "threads.h"

namespace mirevand {

constexpr int xiWords = 3300000;

extern int xi[xiWords];
extern OwnLine<int> result[8];  // per-thread value of the read kernel
extern int memoryWords;         // words of the current data size
extern int threads;             // threads of the current measurement
extern int extraLoops;          // passes each thread makes over the data
extern int testToRun;           // 1 SerRD, 2 SerRDWR, 3 RndRD, 4 RndRDWR
extern pthread_mutex_t mutex1;  // held for the whole read-write kernel
extern double runSecs;          // shortest accepted measurement

// Both kernels walk the data as SegmentWalk (segment_walk.h) says.

// xi[0..memoryWords] = i + 1: each index names the next word.
void serialFill();
// srand(123), then xi[i] = memoryWords * 2^-31 * rand(), truncated, for
// i = 0..memoryWords: every value below memoryWords, the same table for
// the same size every time.
void randomFill();

// Read kernel: accumulates the 32 dependent reads of every 64-word block
// into result[t], stored after every block.
void thread1TestRD(int *data, int t);
// Read-write kernel: under mutex1 for all its passes, copies
// data[data[i + o + 2]] to data[data[i + o]] for o = 0, 4, ... 60.
void thread1TestRW(int *data, int t);

// Thread entry; the argument is the thread index.  Runs the kernel that
// testToRun names, nothing for any other value.
void *runTests(void *arg);

// After a timed attempt: true when secs >= runSecs (accepted); otherwise
// extraLoops is raised for the next attempt.
bool checkTime();

}  // namespace mirevand
