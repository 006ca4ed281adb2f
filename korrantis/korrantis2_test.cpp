// korrantis2: staggered segments.  The reads are recorded by running the
// kernels' own sweep with a read that logs each address, and compared with
// the segment order: own segment first, then the following ones, wrapping
// to word 0, and back to its own segment at the start of the next pass.
#include <gtest/gtest.h>

#include <vector>

#include "korrantis_kernels.h"
#include "recording_testing.h"
#include "sweep.h"

using namespace korrantis;

namespace {

template <int Test>
void record(int n, int nThreads, int t, int passes) {
  for (int i = 0; i < n; i++) array[i] = 0x55555555;
  wordsToTest = n;
  threads = nThreads;
  passCount = passes;
  seen.clear();
  staggered<Test, RecordRead>(t);
}

TEST(Staggered, KernelBlocks) {
  const int block[7] = {0, 384, 384, 192, 128, 128, 64};
  const int reads[7] = {0, 12, 24, 24, 32, 64, 64};
  for (int test = 1; test <= 6; test++) {
    EXPECT_EQ(staggeredShape[test].block(), block[test]);
    EXPECT_EQ(staggeredShape[test].reads, reads[test]);
    EXPECT_EQ(384 % staggeredShape[test].block(), 0);
  }
}

TEST(Staggered, EightThreadsOver3072Words) {
  eachTest([]<int Test>() {
    const int stride = staggeredShape[Test].stride;
    record<Test>(3072, 8, 7, 2);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 2688);
    const int reads = 384 / stride;  // one segment
    ASSERT_GT(static_cast<int>(seen.size()), reads);
    EXPECT_EQ(seen[reads - 1], 3072 - stride);
    EXPECT_EQ(seen[reads], 0);  // wrapped to word 0
    EXPECT_EQ(seen[8 * reads], 2688) << "next pass starts on its own segment";
    // Every listed word exactly once a pass.
    std::vector<int> count(3072);
    for (int w : seen) count[w]++;
    for (int w = 0; w < 3072; w++)
      ASSERT_EQ(count[w], w % stride == 0 ? 2 : 0) << "test " << Test << ", word " << w;
  });
}

TEST(Staggered, OneThreadSweepsFromWordZeroOncePerPass) {
  eachTest([]<int Test>() {
    const int stride = staggeredShape[Test].stride;
    record<Test>(3072, 1, 0, 3);
    std::vector<int> expected;
    for (int pass = 0; pass < 3; pass++)
      for (int w = 0; w < 3072; w += stride) expected.push_back(w);
    EXPECT_EQ(seen, expected) << "test " << Test;
  });
}

TEST(Staggered, EachThreadReadsAllSegmentsStartingWithItsOwn) {
  struct Case {
    int words, threads;
  } cases[] = {{3072, 8}, {3072, 2}, {6144, 4}, {30720, 8}, {30720, 4}};
  eachTest([&]<int Test>() {
    const int stride = staggeredShape[Test].stride;
    for (const Case &c : cases) {
      const int segment = c.words / c.threads;
      for (int t = 0; t < c.threads; t++) {
        record<Test>(c.words, c.threads, t, 2);
        std::vector<int> expected;
        for (int pass = 0; pass < 2; pass++)
          for (int j = 0; j < c.threads; j++) {
            const int seg = (t + j) % c.threads;
            for (int w = seg * segment; w < (seg + 1) * segment; w += stride) expected.push_back(w);
          }
        ASSERT_EQ(seen, expected) << "test " << Test << ", words " << c.words << ", threads "
                                  << c.threads << ", t " << t;
      }
    }
  });
}

TEST(Staggered, CheckWordHoldsTheAndOfEverySegment) {
  eachTest([]<int Test>() {
    for (int k = 0; k < 10; k++) andsum1[k] = 0x55555555;
    for (int i = 0; i < 3072; i++) array[i] = 0x55555555;
    array[0] = 0x55555551;     // segment 0
    array[2688] = 0x55555515;  // segment 7
    wordsToTest = 3072;
    threads = 8;
    passCount = 1;
    staggered<Test>(3);
    EXPECT_EQ(andsum1[3], 0x55555511);
    EXPECT_EQ(andsum1[2], 0x55555555);
  });
}

}  // namespace
