// korrantis: every thread sweeps the whole data from word 0.  The reads are
// recorded by running the kernels' own sweep with a read that logs each
// address.
#include <gtest/gtest.h>

#include <vector>

#include "korrantis_kernels.h"
#include "recording_testing.h"
#include "sweep.h"

using namespace korrantis;

namespace {

// A block is stride times reads, for example 32 * 24 = 768 words for test 1 and 1 * 64 = 64 for
// test 6.
TEST(FromZero, KernelBlocks) {
  const int block[7] = {0, 768, 768, 384, 256, 128, 64};
  const int reads[7] = {0, 24, 48, 48, 64, 64, 64};
  for (int test = 1; test <= 6; test++) {
    EXPECT_EQ(fromZeroShape[test].block(), block[test]);
    EXPECT_EQ(fromZeroShape[test].reads, reads[test]);
  }
}

TEST(FromZero, EveryThreadReadsTheListedWordsFromWordZeroInEveryPass) {
  eachTest([]<int Test>() {
    const int stride = fromZeroShape[Test].stride;
    for (int n : {3072, 30720}) {
      for (int t : {0, 5, 7}) {
        for (int i = 0; i < n; i++) array[i] = 0x55555555;
        // Clears the lowest bit of the last word the sweep should read, word 3040 for stride 32
        // and 3072 words, so the check word changes only if the sweep gets that far. The refill
        // above removes the mark left by the previous size.
        array[n - stride] = 0x55555554;
        wordsToTest = n;
        passCount = 3;
        for (int k = 0; k < 10; k++) andsum1[k] = 0x55555555;
        seen.clear();
        fromZero<Test, RecordRead>(t);
        std::vector<int> expected;
        for (int pass = 0; pass < 3; pass++)
          for (int w = 0; w < n; w += stride) expected.push_back(w);
        EXPECT_EQ(seen, expected) << "test " << Test << ", words " << n << ", t " << t;
        // Thread t may write only its own check word; the other nine must keep the fill value.
        for (int k = 0; k < 10; k++)
          EXPECT_EQ(andsum1[k], k == t ? 0x55555554 : 0x55555555) << "check word " << k;
      }
    }
  });
}

// All five passes still run, but each skips its reads when wordsToTest is 0. seen is shared
// between tests, so it is cleared first.
TEST(FromZero, NoWordsReadsNothing) {
  eachTest([]<int Test>() {
    wordsToTest = 0;
    passCount = 5;
    seen.clear();
    fromZero<Test, RecordRead>(0);
    EXPECT_TRUE(seen.empty());
  });
}

}  // namespace
