#include "mirevand_kernels.h"

#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "benchenv.h"
#include "benchtest.h"
#include "threads.h"

namespace mirevand {
namespace {

void *arg_of(int t) { return reinterpret_cast<void *>(static_cast<intptr_t>(t)); }

std::vector<int> table() { return std::vector<int>(xi, xi + memoryWords + 1); }

void set_up(int words, int nThreads, int loops) {
  memoryWords = words;
  threads = nThreads;
  extraLoops = loops;
}

TEST(Fill, SerialNamesTheNextWord) {
  set_up(3072, 1, 1);
  xi[3073] = -7;
  serialFill();
  for (int i = 0; i <= 3072; i++) ASSERT_EQ(xi[i], i + 1) << i;
  EXPECT_EQ(xi[3073], -7) << "fills memoryWords + 1 words only";
}

TEST(Fill, RandomTableIsPinnedAndRepeats) {
  // 3072 x 2^-31 x rand() after srand(123), truncated; the same on every
  // target, since all of them link the same generator.
  set_up(3072, 1, 1);
  randomFill();
  const int first[] = {184, 2421, 623, 1070, 1110, 413, 1154, 796, 136, 2702, 1936, 1158};
  for (int i = 0; i < 12; i++) EXPECT_EQ(xi[i], first[i]) << i;
  long sum = 0;
  for (int i = 0; i <= 3072; i++) sum += xi[i];
  EXPECT_EQ(sum, 4757503);

  std::vector<int> before = table();
  srand(99);
  (void)rand();
  randomFill();
  EXPECT_EQ(table(), before) << "reseeded with 123 before every fill";
}

TEST(Fill, RandomValuesStayBelowTheSize) {
  for (int words : {3072, 30720, 3072000}) {
    set_up(words, 1, 1);
    randomFill();
    int low = *std::min_element(xi, xi + words + 1);
    int high = *std::max_element(xi, xi + words + 1);
    EXPECT_GE(low, 0) << words;
    EXPECT_LT(high, words) << words;
    EXPECT_GT(high, words - words / 100) << words << ": spread over the whole size";
  }
}

struct WalkCase {
  int words, nThreads, t;
  int segment, start, end, nextStart, nextEnd;
};

TEST(SegmentWalk, StartsAtOwnSegmentAndWraps) {
  const WalkCase cases[] = {
      {3072, 8, 7, 384, 2688, 3072, 0, 384},  // last thread wraps to word 0
      {3072, 8, 0, 384, 0, 384, 384, 768},
      {3072, 4, 1, 768, 768, 1536, 1536, 2304},
      {3072, 1, 0, 3072, 0, 3072, 0, 3072},  // one thread sweeps from 0
      {3072000, 8, 3, 384000, 1152000, 1536000, 1536000, 1920000},
  };
  for (const WalkCase &c : cases) {
    SegmentWalk w(c.words, c.nThreads, c.t);
    EXPECT_EQ(w.segment, c.segment);
    EXPECT_EQ(w.perPass, c.nThreads);
    EXPECT_EQ(w.start, c.start);
    EXPECT_EQ(w.end, c.end);
    w.next(c.words);
    EXPECT_EQ(w.start, c.nextStart) << c.words << " " << c.nThreads << " " << c.t;
    EXPECT_EQ(w.end, c.nextEnd);
  }
}

TEST(SegmentWalk, EveryThreadCoversAllDataOncePerPass) {
  for (int words : {3072, 30720, 3072000}) {
    for (int n : {1, 2, 4, 8}) {
      for (int t = 0; t < n; t++) {
        SegmentWalk w(words, n, t);
        ASSERT_EQ(w.segment % 64, 0);
        for (int pass = 0; pass < 2; pass++) {
          EXPECT_EQ(w.start, w.segment * t) << "each pass begins with the own segment";
          std::vector<int> seen(n, 0);
          for (int s = 0; s < w.perPass; s++) {
            seen[w.start / w.segment]++;
            EXPECT_EQ(w.end - w.start, w.segment);
            w.next(words);
          }
          EXPECT_EQ(seen, std::vector<int>(n, 1)) << words << " " << n << " " << t;
        }
      }
    }
  }
}

// result[t] is stored after every block: one line per thread, so that at
// 12.3 KB the stores do not set the speed.
TEST(ReadKernel, EachThreadsResultIsOnItsOwnCacheLine) {
  for (int t = 1; t < 8; t++)
    EXPECT_GE(reinterpret_cast<uintptr_t>(&result[t]) - reinterpret_cast<uintptr_t>(&result[t - 1]),
              static_cast<uintptr_t>(cacheLineBytes));
}

TEST(ReadKernel, SerialDataGivesAllOnesFromAnySegment) {
  // Every X(k) is i + k + 2, so every difference is -2 and (12345 + X0)
  // is odd: all 32 bits set after the first block, in every thread.
  set_up(64, 1, 1);
  serialFill();
  result[0] = 12345;
  thread1TestRD(xi, 0);
  EXPECT_EQ(static_cast<unsigned>(result[0]), 0xFFFFFFFFu) << "after one block";

  for (int n : {1, 2, 4, 8}) {
    set_up(3072, n, 3);
    serialFill();
    for (int t = 0; t < n; t++) {
      result[t] = 12345;
      thread1TestRD(xi, t);
      EXPECT_EQ(static_cast<unsigned>(result[t]), 0xFFFFFFFFu) << n << " threads, thread " << t;
    }
  }
}

// The accumulation written out independently: pairs (2,4), (6,8), ...
// (58,60) alternately subtracted and added, segments visited in the order
// t, t + 1, ... wrapping.
unsigned reference_read(int t) {
  const int segment = memoryWords / threads;
  const int perPass = memoryWords / segment;
  unsigned g = static_cast<unsigned>(result[t]);
  for (int pass = 0; pass < extraLoops; pass++) {
    for (int s = 0; s < perPass; s++) {
      int first = ((t + s) % perPass) * segment;
      for (int i = first; i < first + segment; i += 64) {
        unsigned x[64];
        for (int k = 0; k < 64; k += 2) x[k] = static_cast<unsigned>(xi[xi[i + k]]);
        unsigned v = (g + x[0]) | x[62];
        for (int j = 0; j < 15; j++) {
          int a = 2 + 4 * j;
          v |= (j % 2 == 0) ? x[a] - x[a + 2] : x[a] + x[a + 2];
        }
        g = v;
      }
    }
  }
  return g;
}

TEST(ReadKernel, RandomDataMatchesTheExpressionAndLeavesDataAlone) {
  for (int start : {12345, 0x7FFFFFF0, -5}) {
    set_up(512, 4, 3);
    randomFill();
    std::vector<int> before = table();
    for (int t = 0; t < 4; t++) {
      result[t] = start;
      unsigned want = reference_read(t);
      thread1TestRD(xi, t);
      EXPECT_EQ(static_cast<unsigned>(result[t]), want) << "start " << start << " thread " << t;
    }
    EXPECT_EQ(table(), before);
  }
}

TEST(ReadKernel, EachPassStartsFromTheStoredValue) {
  // The block value depends on g through (g + X0) only; with data whose
  // other terms leave bit patterns open, more passes change the result.
  set_up(64, 1, 1);
  for (int i = 0; i <= 64; i++) xi[i] = 63;  // every X(k) = xi[63] = 63
  xi[63] = 0;                                // now every X(k) = 0
  result[0] = 5;
  thread1TestRD(xi, 0);
  EXPECT_EQ(result[0], 5);  // (5 + 0) | 0 | (0 - 0) | (0 + 0) ...
  xi[63] = 1;               // every X(k) = 1: (g + 1) | 1 | 0 | 2 ...
  result[0] = 4;
  extraLoops = 3;
  thread1TestRD(xi, 0);
  // 4 -> (5 | 1 | 2) = 7 -> (8 | 3) = 11 -> (12 | 3) = 15
  EXPECT_EQ(result[0], 15);
}

TEST(ReadWriteKernel, SerialDataCopiesForwardAndKeepsIndexWords) {
  for (int n : {1, 2, 4, 8}) {
    for (int t = 0; t < n; t++) {
      set_up(3072, n, 2);
      serialFill();
      thread1TestRW(xi, t);
      // Word i + o + 3 goes to word i + o + 1: words 1, 5, 9, ... take the
      // value two further on; even words and words 3, 7, 11, ... keep theirs.
      for (int j = 0; j <= 3072; j++) {
        int want = (j % 4 == 1) ? j + 3 : j + 1;
        ASSERT_EQ(xi[j], want) << n << " threads, thread " << t << ", word " << j;
      }
    }
  }
}

// One pass of copies in thread t's segment order, written independently.
void reference_copy(std::vector<int> &d, int t) {
  const int segment = memoryWords / threads;
  const int perPass = memoryWords / segment;
  for (int pass = 0; pass < extraLoops; pass++)
    for (int s = 0; s < perPass; s++) {
      int first = ((t + s) % perPass) * segment;
      for (int i = first; i < first + segment; i += 64)
        for (int o = 0; o <= 60; o += 4) {
          int value = d[d[i + o + 2]];
          d[d[i + o]] = value;
        }
    }
}

TEST(ReadWriteKernel, RandomDataScattersValuesOfTheTable) {
  set_up(3072, 4, 3);
  randomFill();
  std::vector<int> want = table();
  reference_copy(want, 2);
  thread1TestRW(xi, 2);
  EXPECT_EQ(table(), want);
  EXPECT_LT(*std::max_element(xi, xi + 3073), 3072);
}

void *run_rw_thread(void *) {
  thread1TestRW(xi, 0);
  return nullptr;
}

TEST(ReadWriteKernel, WaitsForTheMutexBeforeTouchingData) {
  set_up(3072, 1, 1);
  serialFill();
  std::vector<int> before = table();
  pthread_mutex_lock(&mutex1);
  pthread_t th;
  ASSERT_EQ(pthread_create(&th, nullptr, run_rw_thread, nullptr), 0);
  usleep(50000);
  EXPECT_EQ(table(), before) << "the kernel ran without mutex1";
  pthread_mutex_unlock(&mutex1);
  pthread_join(th, nullptr);
  EXPECT_NE(table(), before);
}

TEST(ReadWriteKernel, ThreadsRunOneAfterAnother) {
  // With the whole kernel under mutex1 the outcome of two threads is that
  // of thread 0 then thread 1, or thread 1 then thread 0; interleaved
  // copies over random data would leave some other table.
  set_up(3072, 2, 200);
  std::vector<int> order01, order10;
  randomFill();
  thread1TestRW(xi, 0);
  thread1TestRW(xi, 1);
  order01 = table();
  randomFill();
  thread1TestRW(xi, 1);
  thread1TestRW(xi, 0);
  order10 = table();
  ASSERT_NE(order01, order10) << "the fixture cannot tell the orders apart";

  for (int attempt = 0; attempt < 5; attempt++) {
    randomFill();
    testToRun = 4;
    run_threads(0, 1, runTests);
    std::vector<int> got = table();
    EXPECT_TRUE(got == order01 || got == order10) << "attempt " << attempt;
  }
}

TEST(RunTests, PicksTheKernelByTest) {
  struct Case {
    int test;
    bool reads, writes;
  };
  const Case cases[] = {{0, false, false}, {1, true, false}, {2, false, true},
                        {3, true, false},  {4, false, true}, {5, false, false}};
  for (const Case &c : cases) {
    set_up(512, 2, 1);
    serialFill();
    std::vector<int> before = table();
    result[1] = 12345;
    testToRun = c.test;
    EXPECT_EQ(runTests(arg_of(1)), nullptr);
    EXPECT_EQ(result[1] != 12345, c.reads) << "test " << c.test;
    EXPECT_EQ(table() != before, c.writes) << "test " << c.test;
  }
}

TEST(CheckTime, CalibratesThePassCount) {
  struct Case {
    double secs;
    int loops;
    bool accepted;
    int next;
  };
  const Case cases[] = {
      {0.25, 1, false, 3},                              // 0.5 x 1.25 / 0.25 x 1 + 1 = 3.5
      {0.5, 7, true, 7},                                // exactly runSecs is enough
      {2.0, 7, true, 7},       {0.01, 5, false, 50},    // under runSecs / 8: ten times more
      {0.0624, 1, false, 10},  {0.0625, 1, false, 11},  // runSecs / 8 itself is scaled: 10 + 1
      {0.49, 100, false, 128},                          // 127.55... + 1, truncated
  };
  runSecs = 0.5;
  for (const Case &c : cases) {
    secs = c.secs;
    extraLoops = c.loops;
    EXPECT_EQ(checkTime(), c.accepted) << c.secs;
    EXPECT_EQ(extraLoops, c.next) << c.secs;
  }
}

TEST(Work, FourTimesThePassesTakeClearlyLonger) {
  // If the compiler dropped or hoisted the measured accesses, the time
  // would not grow with the passes.
  struct Kernel {
    const char *name;
    void (*run)(int *, int);
  };
  for (const Kernel &k : {Kernel{"read", thread1TestRD}, Kernel{"read-write", thread1TestRW}}) {
    set_up(3072, 1, 1);
    randomFill();
    result[0] = 12345;
    EXPECT_TRUE(benchtest::work_scales([&](int times) {
      extraLoops = 10000 * times;
      return benchtest::seconds_of([&] { k.run(xi, 0); });
    })) << k.name;
  }
}

}  // namespace
}  // namespace mirevand
