#include "kernels.h"

#include <atomic>
#include <bit>
#include <new>
#include <type_traits>

#include "fused.h"

#if CINDRAL_SCHEME != 0
#include <omp.h>
#endif

#if defined(__SANITIZE_THREAD__) && !defined(BENCH_ARCHER) && CINDRAL_SCHEME != 0
#include <thread>
#include <vector>
#endif

namespace cindral {

double *xd = nullptr, *yd = nullptr;
float *xs = nullptr, *ys = nullptr;
int32_t *xi = nullptr, *yi = nullptr;
size_t bufferBytes = 67108864;

namespace {

// How the elements of x are kept and accessed.  Where passes never run at
// the same time an element is the plain value.
template <class T>
struct PlainCell {
  using Cell = T;
  static Cell make(T v) { return v; }
  static T load(const Cell &c) { return c; }
  static void store(Cell &c, T v) { c = v; }
};

// Where passes of different threads run at the same time they read and
// write the same elements of x.  Each element is then read and written with
// relaxed atomic accesses: the same loads and stores a plain pass makes,
// but well defined when they meet.
template <class T>
struct SharedCell {
  using Cell = T;
  static Cell make(T v) { return v; }
  static T load(const Cell &c) {
    return std::atomic_ref<T>(const_cast<Cell &>(c)).load(std::memory_order_relaxed);
  }
  static void store(Cell &c, T v) { std::atomic_ref<T>(c).store(v, std::memory_order_relaxed); }
};

// A 32-bit processor has no plain 64-bit atomic store (it takes an
// exclusive-access loop or a library call per element), so there a double
// of x is kept as its two 32-bit halves, each read and written atomically.
// Halves of different passes may meet in one element; every bit pattern is
// some double and no result depends on these values.
struct DoubleHalves {
  uint32_t half[2];
};
struct SharedDoubleHalves {
  using Cell = DoubleHalves;
  static Cell make(double v) {
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    return {{static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32)}};
  }
  static double load(const Cell &c) {
    auto &cc = const_cast<Cell &>(c);
    const uint64_t lo = std::atomic_ref<uint32_t>(cc.half[0]).load(std::memory_order_relaxed);
    const uint64_t hi = std::atomic_ref<uint32_t>(cc.half[1]).load(std::memory_order_relaxed);
    return std::bit_cast<double>(lo | hi << 32);
  }
  static void store(Cell &c, double v) {
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    std::atomic_ref<uint32_t>(c.half[0]).store(static_cast<uint32_t>(bits),
                                               std::memory_order_relaxed);
    std::atomic_ref<uint32_t>(c.half[1]).store(static_cast<uint32_t>(bits >> 32),
                                               std::memory_order_relaxed);
  }
};

#if CINDRAL_SCHEME == 2
template <class T>
struct CellOf {
  using type = SharedCell<T>;
};
template <>
struct CellOf<double> {
  using type =
      std::conditional_t<sizeof(void *) >= sizeof(double), SharedCell<double>, SharedDoubleHalves>;
};
#else
template <class T>
struct CellOf {
  using type = PlainCell<T>;
};
#endif

template <class T>
using Access = typename CellOf<T>::type;
template <class T>
using Cell = typename Access<T>::Cell;

// The element operations.  The multiply form takes one fused multiply-add
// where the processor has it; its integer form adds s.
template <class T>
inline T mla(T x, T y, T s) {
  if constexpr (std::is_same_v<T, int32_t>)
    return x + s + y;
  else
    return madd(s, y, x);
}

// One pass over elements from..to (multiples of four), four per step.
template <Op op, class T>
void pass(Cell<T> *__restrict x, const T *__restrict y, T s, int from, int to) {
  using A = Access<T>;
  for (int m = from; m < to; m += 4) {
    if constexpr (op == Op::Mla) {
      A::store(x[m], mla(A::load(x[m]), y[m], s));
      A::store(x[m + 1], mla(A::load(x[m + 1]), y[m + 1], s));
      A::store(x[m + 2], mla(A::load(x[m + 2]), y[m + 2], s));
      A::store(x[m + 3], mla(A::load(x[m + 3]), y[m + 3], s));
    } else if constexpr (op == Op::Add) {
      A::store(x[m], A::load(x[m]) + y[m]);
      A::store(x[m + 1], A::load(x[m + 1]) + y[m + 1]);
      A::store(x[m + 2], A::load(x[m + 2]) + y[m + 2]);
      A::store(x[m + 3], A::load(x[m + 3]) + y[m + 3]);
    } else {
      A::store(x[m], y[m]);
      A::store(x[m + 1], y[m + 1]);
      A::store(x[m + 2], y[m + 2]);
      A::store(x[m + 3], y[m + 3]);
    }
  }
}

// Between passes: the next pass must read and write memory again, not
// reuse what the compiler knows from the last one.
inline void pass_boundary() { asm volatile("" ::: "memory"); }

#if CINDRAL_SCHEME != 0
// One parallel region with the runtime's default team: body(t, T) on each
// of the T threads, all finished when it returns.  ThreadSanitizer cannot
// see the ordering inside the OpenMP runtime (it is not built for it), so
// under ThreadSanitizer the same team runs on threads it does see, started
// and joined here; the division of the work and the accesses of the
// threads to x and y are the same.  Under Archer (clang with LLVM's OpenMP
// runtime) the runtime's ordering is visible, and the real region runs.
template <class Body>
void team_region(const Body &body) {
#if defined(__SANITIZE_THREAD__) && !defined(BENCH_ARCHER)
  const int nthreads = omp_get_max_threads();
  std::vector<std::thread> team;
  for (int t = 1; t < nthreads; t++) team.emplace_back([&body, t, nthreads] { body(t, nthreads); });
  body(0, nthreads);
  for (auto &member : team) member.join();
#else
#pragma omp parallel
  body(omp_get_thread_num(), omp_get_num_threads());
#endif
}
#endif

template <Op op, class T>
void attempt(Cell<T> *x, const T *y, T s, int elements, int n1) {
  const int groups = groupCount(elements);
#if CINDRAL_SCHEME == 0
  for (int p = 0; p < n1; p++) {
    pass<op, T>(x, y, s, 0, 4 * groups);
    pass_boundary();
  }
#elif CINDRAL_SCHEME == 1
  for (int p = 0; p < n1; p++)
    team_region([=](int t, int nthreads) {
      const Share mine = static_share(groups, nthreads, t);
      pass<op, T>(x, y, s, 4 * mine.first, 4 * (mine.first + mine.count));
    });
#else
  team_region([=](int t, int nthreads) {
    const Share mine = static_share(n1, nthreads, t);
    for (int p = 0; p < mine.count; p++) {
      pass<op, T>(x, y, s, 0, 4 * groups);
      pass_boundary();
    }
  });
#endif
}

// Makes the buffers hold objects of the test's types (without touching
// memory) and returns the views.
template <class T>
Cell<T> *x_as() {
  return new (xd) Cell<T>[bufferBytes / sizeof(Cell<T>)];
}
template <class T>
T *y_as() {
  return new (yd) T[bufferBytes / sizeof(T)];
}

// The fills.  A pass covers its count rounded up to four; where the fill
// of the table stops short of that (the double tests at w = 250), the
// elements up to the end of the last group get the same value, so that
// every element a pass reads is defined.
template <class T>
void fill_const(int elements, T xv, T yv, Cell<T> *&xview, T *&yview) {
  Cell<T> *x = x_as<T>();
  T *y = y_as<T>();
  const int end = 4 * groupCount(elements);
  for (int m = 0; m < end; m++) {
    x[m] = Access<T>::make(xv);
    y[m] = yv;
  }
  xview = x;
  yview = y;
}

template <class T>
void fill_index(int elements, Cell<T> *&xview, T *&yview) {
  Cell<T> *x = x_as<T>();
  T *y = y_as<T>();
  for (int m = 0; m < elements + 4; m++) {
    x[m] = Access<T>::make(T(0));
    y[m] = T(m);
  }
  xview = x;
  yview = y;
}

// x of the double tests in its cell type (the halves form where passes
// run at once on a 32-bit processor).  Floats and integers are kept as
// themselves in every build, so xs and xi are their views.
Cell<double> *xcd = nullptr;
static_assert(std::is_same_v<Cell<float>, float> && std::is_same_v<Cell<int32_t>, int32_t>);

}  // namespace

int elementCount(int test, int w) { return kTestTable[test - 1].elem == Elem::Dble ? w : 2 * w; }

Share static_share(int count, int nthreads, int thread) {
  const int q = count / nthreads;
  const int r = count % nthreads;
  if (thread < r) return {thread * (q + 1), q + 1};
  return {r + thread * q, q};
}

void fillTest(int test, int w) {
  const int c = elementCount(test, w);
  switch (test) {
    case 1:
      fill_const<double>(c, 1.0, 1.0, xcd, yd);
      break;
    case 2:
      fill_const<float>(c, 1.0f, 1.0f, xs, ys);
      break;
    case 3:
      fill_const<int32_t>(c, 0, 0, xi, yi);
      yi[c - 1] = 1;
      break;
    case 4:
      fill_const<double>(c, 0.0, 1.0, xcd, yd);
      break;
    case 5:
      fill_const<float>(c, 0.0f, 1.0f, xs, ys);
      break;
    case 6:
      fill_const<int32_t>(c, 0, 1, xi, yi);
      break;
    case 7:
      fill_index<double>(c, xcd, yd);
      break;
    case 8:
      fill_index<float>(c, xs, ys);
      break;
    case 9:
      fill_index<int32_t>(c, xi, yi);
      break;
  }
}

void runPasses(int test, int w, int n1) {
  const int c = elementCount(test, w);
  switch (test) {
    case 1:
      attempt<Op::Mla, double>(xcd, yd, kScaleDble, c, n1);
      break;
    case 2:
      attempt<Op::Mla, float>(xs, ys, kScaleSngl, c, n1);
      break;
    case 3:
      attempt<Op::Mla, int32_t>(xi, yi, kScaleInt, c, n1);
      break;
    case 4:
      attempt<Op::Add, double>(xcd, yd, 0.0, c, n1);
      break;
    case 5:
      attempt<Op::Add, float>(xs, ys, 0.0f, c, n1);
      break;
    case 6:
      attempt<Op::Add, int32_t>(xi, yi, 0, c, n1);
      break;
    case 7:
      attempt<Op::Copy, double>(xcd, yd, 0.0, c, n1);
      break;
    case 8:
      attempt<Op::Copy, float>(xs, ys, 0.0f, c, n1);
      break;
    case 9:
      attempt<Op::Copy, int32_t>(xi, yi, 0, c, n1);
      break;
  }
}

}  // namespace cindral
