// The three measured kernels of tessivar and the routine that repeats them.
//
// Every kernel reads each word of x, applies 2, 8 or 32 single-precision
// operations and writes it back.  In the OpenMP build each call is one
// parallel region whose threads take contiguous chunks of the words; in
// the other build the same loop runs in the main thread.
#pragma once

#include "static_schedule.h"

namespace tessivar {

// The data of the current test; the driver allocates, fills and frees it.
extern float *x_cpu;
extern int words;    // words of the current test
extern int repeats;  // passes of the current test
extern int part;     // 0 triad, 1 triadplus, 2 triadplus2
extern int opwd;     // operations per word of the kernel last run

// Addends and multipliers.  Plain globals, read at every call.
extern float aval, xval, bval, cval, dval, eval, fval, gval, hval, jval, kval, lval, mval, oval,
    pval, qval, rval, sval, tval, uval, vval, wval, yval;

// x[i] = (x[i] + a) * b
void triad(int n, float *x, float a, float b);
// x[i] = (x[i] + a) * b - (x[i] + c) * d + (x[i] + e) * f
void triadplus(int n, float *x, float a, float b, float c, float d, float e, float f);
// Eleven terms (x[i] + addend) * multiplier, joined by - + - + ... (32 operations).
void triadplus2(int n, float *x, float a, float b, float c, float d, float e, float f, float g,
                float h, float j, float k, float l, float m, float o, float p, float q, float r,
                float s, float t, float u, float v, float w, float y);

// x[0..n) = value, each word written by the thread whose chunk holds it
// in the kernels, so that it starts in that thread's cache (never timed).
void fill_words(int n, float *x, float value);

// `repeats` passes of the kernel chosen by `part` over x_cpu[0..words);
// sets opwd once a pass has run.
void runTests();

}  // namespace tessivar
