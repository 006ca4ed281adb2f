#include "velshade_kernels.h"

#include <cstdint>

#include "interleave.h"

namespace velshade {

// Cache-line aligned, so that the slices (whole cache lines at every size)
// never share a line.
alignas(64) float x_cpu[arrayWords];
Work xcalcs = {x_cpu, 0};
int runrepeats = 0;
int part = 0;
std::atomic<int> opwd{0};

v4sf av = v4dup(mflops::constants.a), xv = v4dup(mflops::constants.x),
     bv = v4dup(mflops::constants.b), cv = v4dup(mflops::constants.c),
     dv = v4dup(mflops::constants.d), ev = v4dup(mflops::constants.e),
     fv = v4dup(mflops::constants.f), gv = v4dup(mflops::constants.g),
     hv = v4dup(mflops::constants.h), jv = v4dup(mflops::constants.j),
     kv = v4dup(mflops::constants.k), lv = v4dup(mflops::constants.l),
     mv = v4dup(mflops::constants.m), ov = v4dup(mflops::constants.o),
     pv = v4dup(mflops::constants.p), qv = v4dup(mflops::constants.q),
     rv = v4dup(mflops::constants.r), sv = v4dup(mflops::constants.s),
     tv = v4dup(mflops::constants.t), uv = v4dup(mflops::constants.u),
     vv = v4dup(mflops::constants.v), wv = v4dup(mflops::constants.w),
     yv = v4dup(mflops::constants.y);

// A word's update written once for four lanes (v4sf) and for one float
// (vec4.h), so that the scalar tail does the same operations in the same
// order as the vector body.
using vec4::add;
using vec4::mul;
using vec4::sub;

template <class W>
W triad_word(W X, W a, W b) {
  return mul(add(X, a), b);
}

template <class W>
W triadplus2_word(W X, W a, W b, W c, W d, W e, W f, W g, W h, W j, W k, W l, W m, W o, W p, W q,
                  W r, W s, W t, W u, W v, W w, W y) {
  W sum = mul(add(X, a), b);
  sum = sub(sum, mul(add(X, c), d));
  sum = add(sum, mul(add(X, e), f));
  sum = sub(sum, mul(add(X, g), h));
  sum = add(sum, mul(add(X, j), k));
  sum = sub(sum, mul(add(X, l), m));
  sum = add(sum, mul(add(X, o), p));
  sum = sub(sum, mul(add(X, q), r));
  sum = add(sum, mul(add(X, s), t));
  sum = sub(sum, mul(add(X, u), v));
  sum = add(sum, mul(add(X, w), y));
  return sum;
}

// Out of line, so that each pass is one call that takes the constants once.
// The driver's slices are whole groups of four words; a slice with one to
// three words more ends in a scalar loop of the same arithmetic.
__attribute__((noinline)) void triad(int n, v4sf a, v4sf b, float *x) {
  int j = 0;
  if constexpr (kInterleave > 1)
    for (; j + 8 * kInterleave <= n; j += 8 * kInterleave)
      interleaved<2 * kInterleave>([&](int lane) { return v4load(x + j + 4 * lane); },
                                   [&](v4sf X) { return triad_word(X, a, b); },
                                   [&](int lane, v4sf r) { v4store(x + j + 4 * lane, r); });
  for (; j + 4 <= n; j += 4) v4store(x + j, triad_word(v4load(x + j), a, b));
  const float a0 = v4lane(a, 0), b0 = v4lane(b, 0);
  for (; j < n; j++) x[j] = triad_word(x[j], a0, b0);
}

__attribute__((noinline)) void triadplus2(int n, v4sf a, v4sf b, v4sf c, v4sf d, v4sf e, v4sf f,
                                          v4sf g, v4sf h, v4sf j, v4sf k, v4sf l, v4sf m, v4sf o,
                                          v4sf p, v4sf q, v4sf r, v4sf s, v4sf t, v4sf u, v4sf v,
                                          v4sf w, v4sf y, float *x) {
  int i = 0;
  for (; i + 4 <= n; i += 4)
    v4store(x + i, triadplus2_word(v4load(x + i), a, b, c, d, e, f, g, h, j, k, l, m, o, p, q, r, s,
                                   t, u, v, w, y));
  if (i == n) return;
  const float a0 = v4lane(a, 0), b0 = v4lane(b, 0), c0 = v4lane(c, 0), d0 = v4lane(d, 0),
              e0 = v4lane(e, 0), f0 = v4lane(f, 0), g0 = v4lane(g, 0), h0 = v4lane(h, 0),
              j0 = v4lane(j, 0), k0 = v4lane(k, 0), l0 = v4lane(l, 0), m0 = v4lane(m, 0),
              o0 = v4lane(o, 0), p0 = v4lane(p, 0), q0 = v4lane(q, 0), r0 = v4lane(r, 0),
              s0 = v4lane(s, 0), t0 = v4lane(t, 0), u0 = v4lane(u, 0), v0 = v4lane(v, 0),
              w0 = v4lane(w, 0), y0 = v4lane(y, 0);
  for (; i < n; i++)
    x[i] = triadplus2_word(x[i], a0, b0, c0, d0, e0, f0, g0, h0, j0, k0, l0, m0, o0, p0, q0, r0, s0,
                           t0, u0, v0, w0, y0);
}

void *runTests(void *arg) {
  const int t = static_cast<int>(reinterpret_cast<intptr_t>(arg));
  mflops::run_passes(
      xcalcs, t, runrepeats, part, opwd, [](int n, float *slice) { triad(n, av, xv, slice); },
      [](int n, float *slice) {
        triadplus2(n, av, bv, cv, dv, ev, fv, gv, hv, jv, kv, lv, mv, ov, pv, qv, rv, sv, tv, uv,
                   vv, wv, yv, slice);
      });
  return nullptr;
}

}  // namespace velshade
