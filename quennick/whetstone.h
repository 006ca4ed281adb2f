// The eight Whetstone modules as a thread body, in single precision.
//
// The driver sets the loop counts and `test`, starts `whetstones` on one or
// more threads and reads the tables each thread leaves in its own row.
#pragma once

#include <pthread.h>

namespace quennick {

// Loop counts; nothing changes them while module threads run.
extern int x100;
extern int n1mult, n3mult, n7mult;
extern int repeatPasses;
extern int n1, n2, n3, n4, n5, n6, n7, n8;
extern int test;  // module 1..8 that the next threads run

// Row = thread number (0: calibration thread, 1..8: measured threads).
extern float results[65][9];    // column m: final value of module m
extern double score[66][10];    // column m: MFLOPS or MOPS; 9: MWIPS
extern double timec[66][10];    // column m: seconds; 9: sum of the modules
extern pthread_mutex_t mutext;  // the closing section of every module thread

// Each thread's sum of its modules' final values, so that every result is
// used; never printed.
extern thread_local float Check;

// 0.49999975 and 0.50000025 as they are stored in single precision
// (0x3EFFFFF8, 0x3F000004): 1 - t0 == t1 exactly.
inline constexpr float t0 = 0.4999997615814209f;
inline constexpr float t1 = 0.5000002384185791f;
inline constexpr float t2 = 2.0f;

// Thread start routine: runs module `test` for `repeatPasses` passes as
// thread (intptr_t)arg and records its time, rate and final value.
void *whetstones(void *arg);

void MFLOPS1(float w[4], float t, int thread);
void MFLOPS2(float w[4], float t, int thread);
void MIPSInt(int j, int k, int l, float w[4], int thread);
void MOPSCOS(float t, float t2, float &x, float &y, int thread);
void MFLOPS3(float &x, float &y, float &z, float t0, float t1, float t2, int thread);
void MIPSEqu(float w[4], int j, int k, int l, int thread);
float MOPSExp(float x, float t1, int thread);

}  // namespace quennick
