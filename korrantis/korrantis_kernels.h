// Threaded bus reading speed: the shared data, the six strided read
// kernels, the thread entry that picks one of them and the pass-count
// calibration (the driver is in korrantis_driver.h).  Two programs share these names: korrantis
// (every thread sweeps the whole data from word 0) and korrantis2 (each thread starts on its own
// segment and wraps round); each links one of korrantis_kernels.cpp and korrantis2_kernels.cpp.
#pragma once

#include <cstdint>

#include "threads.h"

namespace korrantis {

constexpr int arrayWords = 3300000;

extern int32_t array[arrayWords];     // only the first wordsToTest words are used
extern int32_t andsumx;               // fill value and expected check word
extern OwnLine<int32_t> andsum1[10];  // check word of thread t
extern int wordsToTest;
extern int passCount;
extern int testToRun;  // 1..6: Inc32, Inc16, Inc8, Inc4, Inc2, RdAll
extern int threads;    // korrantis2: threads sharing the data out
extern double runSecs;
extern int words[3];  // the three data sizes in words

// Each makes passCount passes over the thread's data and ANDs every word
// it reads into andsum1[t].
void inc32words(int t);
void inc16words(int t);
void inc8words(int t);
void inc4words(int t);
void inc2words(int t);
void inc1word(int t);

// Thread entry: arg is the thread index; runs the kernel testToRun names,
// nothing for any other value.
void *runAll(void *arg);

// After a timed attempt: leaves passCount when secs >= runSecs, else
// multiplies it by 10 (very short attempts) or scales it to aim at
// 1.25 x runSecs.
void checkTime();

}  // namespace korrantis
