#include "brasmoor_kernels.h"

#include <cstdint>

#include "fused.h"
#include "interleave.h"
#include "mflops_common.h"

namespace brasmoor {

// Cache-line aligned, so that the slices (whole cache lines at every size)
// never share a line.
alignas(64) real x_cpu[arrayWords];
Work xcalcs = {x_cpu, 0};
int runrepeats = 0;
int part = 0;
std::atomic<int> opwd{0};

// Not const: the compiler must not fold them into one another.
real aval = mflops::constants.a, xval = mflops::constants.x, bval = mflops::constants.b,
     cval = mflops::constants.c, dval = mflops::constants.d, eval = mflops::constants.e,
     fval = mflops::constants.f, gval = mflops::constants.g, hval = mflops::constants.h,
     jval = mflops::constants.j, kval = mflops::constants.k, lval = mflops::constants.l,
     mval = mflops::constants.m, oval = mflops::constants.o, pval = mflops::constants.p,
     qval = mflops::constants.q, rval = mflops::constants.r, sval = mflops::constants.s,
     tval = mflops::constants.t, uval = mflops::constants.u, vval = mflops::constants.v,
     wval = mflops::constants.w, yval = mflops::constants.y;

namespace {

// acc + p * q and acc - p * q: a multiply and an add or subtract, two
// operations either way.
#if defined(BRASMOOR_FUSED)
inline calc plus_product(calc acc, calc p, calc q) { return madd(p, q, acc); }
inline calc minus_product(calc acc, calc p, calc q) { return madd(-p, q, acc); }
#else
inline calc plus_product(calc acc, calc p, calc q) { return acc + p * q; }
inline calc minus_product(calc acc, calc p, calc q) { return acc - p * q; }
#endif

}  // namespace

// The kernels stay out of line so that each pass is one call that reads
// the constants once, as its arguments.  In the extended build the float
// constants widen exactly inside each operation.
//
// On ARM the 2-operation kernel takes eight words at a time (interleave.h),
// the last few singly.  The 32-operation kernel stays one word a step: its
// 22 constants leave no registers for a second word's chain (ARMv7-A has
// 32 single-precision registers), and a spilled constant costs more than
// the interleaving gains.
__attribute__((noinline)) void triad(int n, real *x, real a, real b) {
  auto word = [=](real X) { return static_cast<real>((static_cast<calc>(X) + a) * b); };
  int i = 0;
  if constexpr (kInterleave > 1)
    for (; i + 2 * kInterleave <= n; i += 2 * kInterleave)
      interleaved<2 * kInterleave>([&](int lane) { return x[i + lane]; }, word,
                                   [&](int lane, real r) { x[i + lane] = r; });
  for (; i < n; i++) x[i] = word(x[i]);
}

__attribute__((noinline)) void triadplus2(int n, real *x, real a, real b, real c, real d, real e,
                                          real f, real g, real h, real j, real k, real l, real m,
                                          real o, real p, real q, real r, real s, real t, real u,
                                          real v, real w, real y) {
  for (int i = 0; i < n; i++) {
    const calc X = x[i];
    calc sum = (X + a) * b;
    sum = minus_product(sum, X + c, d);
    sum = plus_product(sum, X + e, f);
    sum = minus_product(sum, X + g, h);
    sum = plus_product(sum, X + j, k);
    sum = minus_product(sum, X + l, m);
    sum = plus_product(sum, X + o, p);
    sum = minus_product(sum, X + q, r);
    sum = plus_product(sum, X + s, t);
    sum = minus_product(sum, X + u, v);
    sum = plus_product(sum, X + w, y);
    x[i] = static_cast<real>(sum);
  }
}

void *runTests(void *arg) {
  const int t = static_cast<int>(reinterpret_cast<intptr_t>(arg));
  mflops::run_passes(
      xcalcs, t, runrepeats, part, opwd, [](int n, real *slice) { triad(n, slice, aval, xval); },
      [](int n, real *slice) {
        triadplus2(n, slice, aval, bval, cval, dval, eval, fval, gval, hval, jval, kval, lval, mval,
                   oval, pval, qval, rval, sval, tval, uval, vval, wval, yval);
      });
  return nullptr;
}

}  // namespace brasmoor
