// velshade's measured code: brasmoor's two kernels written with the
// four-lane vector layer (NEON on ARM, GCC vectors elsewhere), every step
// on four words at once, every product rounded before it is combined.
#pragma once

#include <atomic>

#include "mflops_common.h"
#include "vec4.h"

namespace velshade {

using Work = mflops::Work<float>;

inline constexpr int arrayWords = 4000000;

extern float x_cpu[arrayWords];
extern Work xcalcs;
extern int runrepeats;
extern int part;               // 0 triad, 1 triadplus2
extern std::atomic<int> opwd;  // operations per word of the kernel that ran

// Four lanes of each of brasmoor's constants.
extern v4sf av, xv, bv, cv, dv, ev, fv, gv, hv, jv, kv, lv, mv, ov, pv, qv, rv, sv, tv, uv, vv, wv,
    yv;

// x[i] = (x[i] + a) * b, four words a step: 2 operations per word.
void triad(int n, v4sf a, v4sf b, float *x);

// brasmoor's 32-operation expression, four words a step.
void triadplus2(int n, v4sf a, v4sf b, v4sf c, v4sf d, v4sf e, v4sf f, v4sf g, v4sf h, v4sf j,
                v4sf k, v4sf l, v4sf m, v4sf o, v4sf p, v4sf q, v4sf r, v4sf s, v4sf t, v4sf u,
                v4sf v, v4sf w, v4sf y, float *x);

// Thread entry: runrepeats passes of the kernel chosen by part over the
// slice of thread (intptr_t)arg.
void *runTests(void *arg);

}  // namespace velshade
