// The kernels and runTests, in whichever build this executable links.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#include <pthread.h>
#include <sched.h>

#include <set>

#include "omp_affinity.h"
#endif

#include "benchtest.h"
#include "tessivar_kernels.h"

namespace tessivar {
namespace {

// Sets the globals for one runTests call over a fresh array of n words.
struct Data {
  std::vector<float> x;
  Data(int n, float fill = 0.999999f) : x(n, fill) {
    x_cpu = x.data();
    words = n;
  }
  ~Data() { x_cpu = nullptr; }
};

std::string six(float v) {
  char buf[32];
  snprintf(buf, sizeof buf, "%.6f", v);
  return buf;
}

TEST(Triad, OnePassOnTheStartValuePrints0_999969) {
  Data d(1000);
  part = 0;
  repeats = 1;
  runTests();
  EXPECT_EQ(six(d.x[0]), "0.999969");
  EXPECT_EQ(opwd, 2);
}

// Small integers keep every step exact, fused or not, so the result shows
// which constant is used where and with which sign.
TEST(Kernels, UseEachConstantInItsPlace) {
  std::vector<float> x(7, 1.0f);
  triad(7, x.data(), 2, 3);  // (1 + 2) * 3
  EXPECT_EQ(x[6], 9.0f);

  x.assign(7, 1.0f);
  triadplus(7, x.data(), 1, 2, 3, 4, 5, 6);  // 2*2 - 4*4 + 6*6
  EXPECT_EQ(x[6], 24.0f);

  x.assign(7, 1.0f);
  // 2*2 - 4*4 + 6*6 - 8*8 + 10*10 - 12*12 + 14*14 - 16*16 + 18*18 - 20*20 + 22*22
  triadplus2(7, x.data(), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
             22);
  EXPECT_EQ(x[6], 4 - 16 + 36 - 64 + 100 - 144 + 196 - 256 + 324 - 400 + 484);
  for (float v : x) EXPECT_EQ(v, x[6]);
}

TEST(Kernels, TouchOnlyTheirWords) {
  std::vector<float> x(12, 1.0f);
  triadplus2(10, x.data() + 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
             20, 21, 22);
  EXPECT_EQ(x[0], 1.0f);
  EXPECT_EQ(x[11], 1.0f);
  EXPECT_EQ(x[1], 264.0f);
  EXPECT_EQ(x[10], 264.0f);
}

// runTests passes the program's constants: one pass from 0.999999 against
// the formula in double precision with the decimal constants.
TEST(RunTests, OnePassMatchesTheFormula) {
  const double z = 0.999999f;
  const double want[3] = {
      (z + 0.00002) * 0.99995,
      (z + 0.00002) * 0.99998 - (z + 0.000011) * 1.000011 + (z + 0.000012) * 0.999992,
      (z + 0.00002) * 0.99998 - (z + 0.000011) * 1.000011 + (z + 0.000012) * 0.999992 -
          (z + 0.000013) * 1.000013 + (z + 0.000014) * 0.999994 - (z + 0.000015) * 1.000015 +
          (z + 0.000016) * 0.999996 - (z + 0.000017) * 1.000017 + (z + 0.000018) * 1.000018 -
          (z + 0.000019) * 1.000019 + (z + 0.000021) * 1.000021,
  };
  const int ops[3] = {2, 8, 32};
  for (int p = 0; p < 3; p++) {
    Data d(64);
    part = p;
    repeats = 1;
    runTests();
    EXPECT_NEAR(d.x[0], want[p], 1e-6) << "part " << p;
    EXPECT_EQ(opwd, ops[p]);
  }
}

// However the words are split among threads and blocks, words that start
// equal stay equal; the odd counts leave tails in the blocks and chunks.
TEST(RunTests, EveryWordEqualAfterAnyPasses) {
  for (int p = 0; p < 3; p++) {
    for (int n : {1, 3, 5, 17, 1003, 100000}) {
      for (int r : {1, 7}) {
        Data d(n);
        part = p;
        repeats = r;
        runTests();
        ASSERT_NE(d.x[0], 0.999999f) << "part " << p << " n " << n;
        int differ = 0;
        for (float v : d.x) differ += v != d.x[0];
        EXPECT_EQ(differ, 0) << "part " << p << " n " << n << " passes " << r;
      }
    }
  }
}

TEST(RunTests, NoPassesComputeNothingAndKeepOpwd) {
  Data d(100);
  part = 1;
  repeats = 1;
  runTests();
  ASSERT_EQ(opwd, 8);
  for (int r : {0, -3}) {
    Data e(100);
    part = 2;
    repeats = r;
    runTests();
    EXPECT_EQ(opwd, 8);
    EXPECT_EQ(e.x[0], 0.999999f);
    EXPECT_EQ(e.x[99], 0.999999f);
  }
}

TEST(StaticChunk, CoversTheWordsInOrderWithoutOverlap) {
  for (int T : {1, 2, 3, 4, 8, 15, 64}) {
    for (int n : {0, 1, 7, 8, 9, 100, 1001}) {
      int next = 0;
      for (int t = 0; t < T; t++) {
        StaticShare c = static_schedule(n, T, t);
        EXPECT_EQ(c.first, next) << n << " words, thread " << t << " of " << T;
        int size = c.end() - c.first;
        EXPECT_TRUE(size == n / T || size == n / T + 1);
        EXPECT_EQ(size, n / T + (t < n % T ? 1 : 0));
        next = c.end();
      }
      EXPECT_EQ(next, n);
    }
  }
}

#ifdef _OPENMP
// The chunks are the ones OpenMP's own static schedule hands out.
TEST(StaticChunk, IsWhatTheRuntimeSchedulesStatically) {
  const int n = 1003;
  std::vector<int> owner(n, -1);
  int team = 0;
#pragma omp parallel
  {
#pragma omp single
    team = omp_get_num_threads();
#pragma omp for schedule(static)
    for (int i = 0; i < n; i++) owner[i] = omp_get_thread_num();
  }
  ASSERT_GT(team, 0);
  for (int t = 0; t < team; t++) {
    StaticShare c = static_schedule(n, team, t);
    for (int i = c.first; i < c.end(); i++) EXPECT_EQ(owner[i], t) << "word " << i;
  }
}

// The process's CPUs as it started, before any region bound a thread.
const cpu_set_t startCpus = [] {
  cpu_set_t s;
  CPU_ZERO(&s);
  sched_getaffinity(0, sizeof s, &s);
  return s;
}();

// After a kernel call every thread of the team runs on one CPU of the
// process's set, each on its own; a team of one is left free again.
TEST(Team, RunsOnDistinctCpusOfTheProcessSet) {
  const cpu_set_t mine = startCpus;
  const int cpus = CPU_COUNT(&mine);
  const int team = omp_get_max_threads();
  if (team < 2 || team > cpus) GTEST_SKIP() << team << " threads, " << cpus << " CPUs";
  if (omp_affinity::placement() != omp_affinity::Placement::Ours)
    GTEST_SKIP() << "OMP_PROC_BIND or OMP_PLACES set: the runtime places the team";
  Data d(10000);
  part = 0;
  repeats = 1;
  runTests();
  std::vector<cpu_set_t> sets(team);
#pragma omp parallel
  pthread_getaffinity_np(pthread_self(), sizeof(cpu_set_t), &sets[omp_get_thread_num()]);
  std::set<int> used;
  for (int t = 0; t < team; t++) {
    ASSERT_EQ(CPU_COUNT(&sets[t]), 1) << "thread " << t;
    for (int c = 0; c < CPU_SETSIZE; c++)
      if (CPU_ISSET(c, &sets[t])) {
        EXPECT_TRUE(CPU_ISSET(c, &mine)) << "thread " << t << " on CPU " << c;
        used.insert(c);
      }
  }
  EXPECT_EQ(static_cast<int>(used.size()), team);

  omp_set_num_threads(1);
  runTests();
  cpu_set_t now;
  pthread_getaffinity_np(pthread_self(), sizeof now, &now);
  omp_set_num_threads(team);
  EXPECT_TRUE(CPU_EQUAL(&now, &mine)) << "a team of one is not bound";
}
#endif

// The work is really done: four times the passes take clearly longer.
// One warm array for every attempt, refilled outside the timing.
TEST(RunTests, FourTimesThePassesTakeLonger) {
#ifdef _OPENMP
  // A team of one: on a busy machine a larger one waits for descheduled
  // threads at every region (milliseconds each), and that noise would
  // swamp the work.  The regions and the kernels are the same.
  const int team = omp_get_max_threads();
  omp_set_num_threads(1);
#endif
  Data d(40000);
  auto timed = [&d](int passes) {
    std::fill(d.x.begin(), d.x.end(), 0.999999f);
    repeats = passes;
    auto t0 = std::chrono::steady_clock::now();
    runTests();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
    return took.count();
  };
  for (int p = 0; p < 3; p++) {
    part = p;
    timed(20);  // warm up
    // The two sizes in turns, the fastest of each, so that a slow spell of
    // the machine cannot fall on one size only; in rounds, so that one
    // slow spell cannot fail the test.
    EXPECT_TRUE(benchtest::work_scales([&timed](int times) { return timed(20 * times); }, 7))
        << "part " << p;
  }
#ifdef _OPENMP
  omp_set_num_threads(team);
#endif
}

}  // namespace
}  // namespace tessivar
