#include "cindral_kernels.h"

#include <atomic>
#include <bit>
#include <new>
#include <type_traits>

#include "fused.h"

#if CINDRAL_SCHEME != 0
#include <omp.h>

#include "omp_affinity.h"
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

// Where passes of different threads can meet, x is kept in shared cells;
// a team of one runs its passes one after another, and there the plain
// values let the compiler vectorise the loops.
template <class T>
struct SharedOf {
  using type = SharedCell<T>;
};
template <>
struct SharedOf<double> {
  using type =
      std::conditional_t<sizeof(void *) >= sizeof(double), SharedCell<double>, SharedDoubleHalves>;
};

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
template <class A, Op op, class T>
void pass(typename A::Cell *__restrict x, const T *__restrict y, T s, int from, int to) {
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
// threads to x and y are the same.  The OpenMP team's threads each run on
// a CPU of their own unless OMP_PROC_BIND or OMP_PLACES is set
// (omp_affinity.h).  Under Archer (clang with LLVM's
// OpenMP runtime) the runtime's ordering is visible, and the real region runs.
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
  {
    const int t = omp_get_thread_num(), nthreads = omp_get_num_threads();
    omp_affinity::bind_team_member(t, nthreads);
    body(t, nthreads);
  }
#endif
}
#endif

template <class A, Op op, class T>
void attempt(typename A::Cell *x, const T *y, T s, int elements, int n1) {
  const int groups = groupCount(elements);
#if CINDRAL_SCHEME == 0
  for (int p = 0; p < n1; p++) {
    pass<A, op, T>(x, y, s, 0, 4 * groups);
    pass_boundary();
  }
#elif CINDRAL_SCHEME == 1
  for (int p = 0; p < n1; p++)
    team_region([=](int t, int nthreads) {
      const StaticShare mine = static_schedule(groups, nthreads, t);
      pass<A, op, T>(x, y, s, 4 * mine.first, 4 * (mine.first + mine.count));
    });
#else
  team_region([=](int t, int nthreads) {
    const StaticShare mine = static_schedule(n1, nthreads, t);
    for (int p = 0; p < mine.count; p++) {
      pass<A, op, T>(x, y, s, 0, 4 * groups);
      pass_boundary();
    }
  });
#endif
}

// Whether the passes of an attempt can run at the same time: in "OpenMP
// Version 2" with a team of more than one thread.  The fill and the passes
// ask the same question, so x is read in the form it was filled in.
bool passesMeet() {
#if CINDRAL_SCHEME == 2
  return omp_get_max_threads() > 1;
#else
  return false;
#endif
}

// Makes the buffers hold objects of the test's types (without touching
// memory) and returns the views.
template <class A>
typename A::Cell *x_as() {
  return new (xd) typename A::Cell[bufferBytes / sizeof(typename A::Cell)];
}
template <class T>
T *y_as() {
  return new (yd) T[bufferBytes / sizeof(T)];
}

// x in the cells of the last fill (the shared form where passes can meet;
// floats and integers are kept as themselves on every processor, so xs and
// xi are views of the same cells).
void *xcells = nullptr;

// The fills.  A pass covers its count rounded up to four; where the fill
// of the table stops short of that (the double tests at w = 250), the
// elements up to the end of the last group get the same value, so that
// every element a pass reads is defined.  Each returns the view of y.
template <class A, class T>
T *fill_const(int elements, T xv, T yv) {
  typename A::Cell *x = x_as<A>();
  T *y = y_as<T>();
  const int end = 4 * groupCount(elements);
  for (int m = 0; m < end; m++) {
    x[m] = A::make(xv);
    y[m] = yv;
  }
  xcells = x;
  return y;
}

template <class A, class T>
T *fill_index(int elements) {
  typename A::Cell *x = x_as<A>();
  T *y = y_as<T>();
  for (int m = 0; m < elements + 4; m++) {
    x[m] = A::make(T(0));
    y[m] = T(m);
  }
  xcells = x;
  return y;
}

// A test's fill or passes over elements of type T, with x in the cells the
// attempt needs.
template <class T, class Body>
void withCells(const Body &body) {
  if (passesMeet())
    body.template operator()<typename SharedOf<T>::type>();
  else
    body.template operator()<PlainCell<T>>();
}

template <class T>
T *fillTyped(int test, int c, T xv, T yv) {
  T *y = nullptr;
  withCells<T>([&]<class A>() {
    y = kTestTable[test - 1].op == Op::Copy ? fill_index<A, T>(c) : fill_const<A, T>(c, xv, yv);
  });
  return y;
}

template <Op op, class T>
void runTyped(const T *y, T s, int c, int n1) {
  withCells<T>(
      [&]<class A>() { attempt<A, op, T>(static_cast<typename A::Cell *>(xcells), y, s, c, n1); });
}

static_assert(std::is_same_v<SharedOf<float>::type::Cell, float> &&
              std::is_same_v<SharedOf<int32_t>::type::Cell, int32_t>);

// Element type, y view and multiply scalar of each element kind.
template <Elem E>
struct ElemOf;
template <>
struct ElemOf<Elem::Dble> {
  using type = double;
  static double *&y() { return yd; }
  static constexpr double scale = kScaleDble;
};
template <>
struct ElemOf<Elem::Sngl> {
  using type = float;
  static float *&y() { return ys; }
  static constexpr float scale = kScaleSngl;
};
template <>
struct ElemOf<Elem::Int32> {
  using type = int32_t;
  static int32_t *&y() { return yi; }
  static constexpr int32_t scale = kScaleInt;
};

template <int Test>
void fillOne(int c) {
  constexpr TestKind k = kTestTable[Test - 1];
  using E = ElemOf<k.elem>;
  using T = typename E::type;
  E::y() = fillTyped<T>(Test, c, static_cast<T>(k.xStart), static_cast<T>(k.yStart));
  if constexpr (k.lastYIsOne) E::y()[c - 1] = 1;
}

template <int Test>
void runOne(int c, int n1) {
  constexpr TestKind k = kTestTable[Test - 1];
  using E = ElemOf<k.elem>;
  using T = typename E::type;
  runTyped<k.op, T>(E::y(), k.op == Op::Mla ? E::scale : T(0), c, n1);
}

}  // namespace

int elementCount(int test, int w) { return kTestTable[test - 1].elem == Elem::Dble ? w : 2 * w; }

// The test number picks its row of kTestTable at compile time, so that
// each test's fill and passes are compiled for its own types.
void fillTest(int test, int w) {
  const int c = elementCount(test, w);
  switch (test) {
    case 1:
      fillOne<1>(c);
      break;
    case 2:
      fillOne<2>(c);
      break;
    case 3:
      fillOne<3>(c);
      break;
    case 4:
      fillOne<4>(c);
      break;
    case 5:
      fillOne<5>(c);
      break;
    case 6:
      fillOne<6>(c);
      break;
    case 7:
      fillOne<7>(c);
      break;
    case 8:
      fillOne<8>(c);
      break;
    case 9:
      fillOne<9>(c);
      break;
  }
  if (kTestTable[test - 1].elem == Elem::Sngl) xs = static_cast<float *>(xcells);
  if (kTestTable[test - 1].elem == Elem::Int32) xi = static_cast<int32_t *>(xcells);
}

void runPasses(int test, int w, int n1) {
  const int c = elementCount(test, w);
  switch (test) {
    case 1:
      runOne<1>(c, n1);
      break;
    case 2:
      runOne<2>(c, n1);
      break;
    case 3:
      runOne<3>(c, n1);
      break;
    case 4:
      runOne<4>(c, n1);
      break;
    case 5:
      runOne<5>(c, n1);
      break;
    case 6:
      runOne<6>(c, n1);
      break;
    case 7:
      runOne<7>(c, n1);
      break;
    case 8:
      runOne<8>(c, n1);
      break;
    case 9:
      runOne<9>(c, n1);
      break;
  }
}

}  // namespace cindral
