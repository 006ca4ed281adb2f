// brasmoor's measured code: the shared array, the two kernels and the
// thread entry.  The build's definitions choose the arithmetic:
//   BRASMOOR_DOUBLE    words and constants are doubles
//   BRASMOOR_EXTENDED  each word's expression in long double, rounded once
//                      when stored
//   BRASMOOR_FUSED     products combined by fused multiply-adds where the
//                      hardware has them (madd)
// and otherwise every operation rounds to single precision.
#pragma once

#include <atomic>

#include "mflops_common.h"

namespace brasmoor {

#if defined(BRASMOOR_DOUBLE)
using real = double;
#else
using real = float;
#endif

// What the arithmetic of a word is evaluated in.
#if defined(BRASMOOR_EXTENDED)
using calc = long double;
#else
using calc = real;
#endif

using Work = mflops::Work<real>;

inline constexpr int arrayWords = 4000000;

extern real x_cpu[arrayWords];
extern Work xcalcs;
extern int runrepeats;
extern int part;               // 0 triad, 1 triadplus2
extern std::atomic<int> opwd;  // operations per word of the kernel that ran

extern real aval, xval, bval, cval, dval, eval, fval, gval, hval, jval, kval, lval, mval, oval,
    pval, qval, rval, sval, tval, uval, vval, wval, yval;

// x[i] = (x[i] + a) * b: 2 operations per word.
void triad(int n, real *x, real a, real b);

// The 32-operation expression, its eleven products combined left to right.
void triadplus2(int n, real *x, real a, real b, real c, real d, real e, real f, real g, real h,
                real j, real k, real l, real m, real o, real p, real q, real r, real s, real t,
                real u, real v, real w, real y);

// Thread entry: runrepeats passes of the kernel chosen by part over the
// slice of thread (intptr_t)arg.
void *runTests(void *arg);

}  // namespace brasmoor
