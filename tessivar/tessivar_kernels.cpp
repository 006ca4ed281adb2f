#include "tessivar_kernels.h"

#ifdef _OPENMP
#include <omp.h>

#include "omp_affinity.h"
#endif

#include "lanes.h"
#include "mflops_constants.h"

namespace tessivar {

float *x_cpu = nullptr;
int words = 100000;
int repeats = 2500;
int part = 0;
int opwd = 0;

float aval = mflops::constants.a, xval = mflops::constants.x, bval = mflops::constants.b,
      cval = mflops::constants.c, dval = mflops::constants.d, eval = mflops::constants.e,
      fval = mflops::constants.f, gval = mflops::constants.g, hval = mflops::constants.h,
      jval = mflops::constants.j, kval = mflops::constants.k, lval = mflops::constants.l,
      mval = mflops::constants.m, oval = mflops::constants.o, pval = mflops::constants.p,
      qval = mflops::constants.q, rval = mflops::constants.r, sval = mflops::constants.s,
      tval = mflops::constants.t, uval = mflops::constants.u, vval = mflops::constants.v,
      wval = mflops::constants.w, yval = mflops::constants.y;

namespace {

// One kernel call: x[0..n) = step(x[0..n)).  With OpenMP one parallel
// region of the runtime's default team size, each thread on its static
// chunk (written out rather than left to "omp for" so that a chunk can be
// walked in steps of several vectors, see lanes.h) and on a CPU of its own;
// the main thread is thread 0.
template <Loads L, int U = kUnroll, class Step>
void update_words(int n, float *x, Step step) {
#ifdef _OPENMP
#pragma omp parallel
  {
    const int t = omp_get_thread_num(), T = omp_get_num_threads();
    omp_affinity::bind_team_member(t, T);
    const StaticShare c = static_schedule(n, T, t);
    update_range<L, U>(x, c.first, c.end(), step);
  }
#else
  update_range<L, U>(x, 0, n, step);
#endif
}

}  // namespace

// Order of operations, the same for every word: each term is an addition
// then a multiplication, (x + a) * b, and every join is one multiply-add
// (fused where the target fuses, see lanes.h).
//
// triadplus joins its three terms from left to right, "acc - (x + c) * d"
// computed as acc + (x + c) * (-d), the same number since negation is
// exact: 3 additions, 1 multiplication and 2 multiply-adds, 8 operations.
// Its words wait on memory, not on that short chain.
//
// triadplus2 keeps two independent chains instead of one ten joins long:
// the terms that are added form one sum and the terms that are subtracted
// another, each built up from left to right, and the result is the first
// sum minus the second: 11 additions, 2 multiplications, 9 multiply-adds
// and 1 subtraction, 32 operations.

// triad's steps are of eight vectors: with four, the loop of a load, an
// addition, a multiplication and a store per vector ran at full speed or
// at two thirds of it depending only on where its code fell (x86-64, one
// core, words in the cache); with eight, one branch to twice the work,
// it reads as fast as a plain read and write-back of the words.
void triad(int n, float *x, float a, float b) {
  update_words<Loads::Once, 2 * kUnroll>(
      n, x, [=]<class W>(W v) { return mul(add(v, splat<W>(a)), splat<W>(b)); });
}

void triadplus(int n, float *x, float a, float b, float c, float d, float e, float f) {
  const float nd = -d;
  update_words<Loads::Once>(n, x, [=]<class W>(W v) {
    W acc = mul(add(v, splat<W>(a)), splat<W>(b));
    acc = mla(acc, add(v, splat<W>(c)), splat<W>(nd));
    return mla(acc, add(v, splat<W>(e)), splat<W>(f));
  });
}

void triadplus2(int n, float *x, float a, float b, float c, float d, float e, float f, float g,
                float h, float j, float k, float l, float m, float o, float p, float q, float r,
                float s, float t, float u, float v, float w, float y) {
  update_words<Loads::Folded>(n, x, [=]<class W>(W z) {
    W plus = mul(add(z, splat<W>(a)), splat<W>(b));
    W minus = mul(add(z, splat<W>(c)), splat<W>(d));
    plus = mla(plus, add(z, splat<W>(e)), splat<W>(f));
    minus = mla(minus, add(z, splat<W>(g)), splat<W>(h));
    plus = mla(plus, add(z, splat<W>(j)), splat<W>(k));
    minus = mla(minus, add(z, splat<W>(l)), splat<W>(m));
    plus = mla(plus, add(z, splat<W>(o)), splat<W>(p));
    minus = mla(minus, add(z, splat<W>(q)), splat<W>(r));
    plus = mla(plus, add(z, splat<W>(s)), splat<W>(t));
    minus = mla(minus, add(z, splat<W>(u)), splat<W>(v));
    plus = mla(plus, add(z, splat<W>(w)), splat<W>(y));
    return sub(plus, minus);
  });
}

void fill_words(int n, float *x, float value) {
#ifdef _OPENMP
#pragma omp parallel
  {
    const int t = omp_get_thread_num(), T = omp_get_num_threads();
    omp_affinity::bind_team_member(t, T);
    const StaticShare c = static_schedule(n, T, t);
    for (int i = c.first; i < c.end(); i++) x[i] = value;
  }
#else
  for (int i = 0; i < n; i++) x[i] = value;
#endif
}

void runTests() {
  for (int pass = 0; pass < repeats; pass++) {
    switch (part) {
      case 0:
        triad(words, x_cpu, aval, xval);
        opwd = 2;
        break;
      case 1:
        triadplus(words, x_cpu, aval, bval, cval, dval, eval, fval);
        opwd = 8;
        break;
      case 2:
        triadplus2(words, x_cpu, aval, bval, cval, dval, eval, fval, gval, hval, jval, kval, lval,
                   mval, oval, pval, qval, rval, sval, tval, uval, vval, wval, yval);
        opwd = 32;
        break;
    }
    // Every pass stores all its words before the next one reads them: the
    // compiler may not merge passes and keep words in registers across them.
    asm volatile("" : : "r"(x_cpu) : "memory");
  }
}

}  // namespace tessivar
