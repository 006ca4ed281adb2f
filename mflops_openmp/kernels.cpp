#include "kernels.h"

#ifdef _OPENMP
#include <omp.h>
#endif

#include "lanes.h"

namespace tessivar {

float *x_cpu = nullptr;
int words = 100000;
int repeats = 2500;
int part = 0;
int opwd = 0;

float aval = 0.00002f, xval = 0.99995f, bval = 0.99998f, cval = 0.000011f, dval = 1.000011f,
      eval = 0.000012f, fval = 0.999992f, gval = 0.000013f, hval = 1.000013f, jval = 0.000014f,
      kval = 0.999994f, lval = 0.000015f, mval = 1.000015f, oval = 0.000016f, pval = 0.999996f,
      qval = 0.000017f, rval = 1.000017f, sval = 0.000018f, tval = 1.000018f, uval = 0.000019f,
      vval = 1.000019f, wval = 0.000021f, yval = 1.000021f;

Chunk static_chunk(int n, int t, int T) {
  int q = n / T, r = n % T;
  if (t < r) return {t * (q + 1), t * (q + 1) + q + 1};
  return {r + t * q, r + t * q + q};
}

namespace {

// One kernel call: x[0..n) = step(x[0..n)).  With OpenMP one parallel
// region of the runtime's default team size, each thread on its static
// chunk (written out rather than left to "omp for" so that a chunk can be
// walked in four-lane blocks, see lanes.h); the main thread is thread 0.
template <class Step>
void update_words(int n, float *x, Step step) {
#ifdef _OPENMP
#pragma omp parallel
  {
    Chunk c = static_chunk(n, omp_get_thread_num(), omp_get_num_threads());
    update_range(x, c.lo, c.hi, step);
  }
#else
  update_range(x, 0, n, step);
#endif
}

}  // namespace

// Order of operations, the same for every word: each term is an addition
// then a multiplication, (x + a) * b; the terms are joined from left to
// right, and "acc - (x + c) * d" is computed as acc + (x + c) * (-d), which
// is the same number since negation is exact.  Each join is one
// multiply-add, fused where the target has a hardware multiply-add and
// the words go one at a time (x86 with FMA), unfused elsewhere (see mla in
// lanes.h).  So triadplus2 is 11 additions, 1 multiplication and 10
// multiply-adds: 32 operations.

void triad(int n, float *x, float a, float b) {
  update_words(n, x, [=]<class V>(V v) { return mul(add(v, splat<V>(a)), splat<V>(b)); });
}

void triadplus(int n, float *x, float a, float b, float c, float d, float e, float f) {
  const float nd = -d;
  update_words(n, x, [=]<class V>(V v) {
    V acc = mul(add(v, splat<V>(a)), splat<V>(b));
    acc = mla(acc, add(v, splat<V>(c)), splat<V>(nd));
    return mla(acc, add(v, splat<V>(e)), splat<V>(f));
  });
}

void triadplus2(int n, float *x, float a, float b, float c, float d, float e, float f, float g,
                float h, float j, float k, float l, float m, float o, float p, float q, float r,
                float s, float t, float u, float v, float w, float y) {
  const float nd = -d, nh = -h, nm = -m, nr = -r, nv = -v;
  update_words(n, x, [=]<class V>(V z) {
    V acc = mul(add(z, splat<V>(a)), splat<V>(b));
    acc = mla(acc, add(z, splat<V>(c)), splat<V>(nd));
    acc = mla(acc, add(z, splat<V>(e)), splat<V>(f));
    acc = mla(acc, add(z, splat<V>(g)), splat<V>(nh));
    acc = mla(acc, add(z, splat<V>(j)), splat<V>(k));
    acc = mla(acc, add(z, splat<V>(l)), splat<V>(nm));
    acc = mla(acc, add(z, splat<V>(o)), splat<V>(p));
    acc = mla(acc, add(z, splat<V>(q)), splat<V>(nr));
    acc = mla(acc, add(z, splat<V>(s)), splat<V>(t));
    acc = mla(acc, add(z, splat<V>(u)), splat<V>(nv));
    return mla(acc, add(z, splat<V>(w)), splat<V>(y));
  });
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
