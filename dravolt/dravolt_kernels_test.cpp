#include "dravolt_kernels.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fused.h"
#include "threads.h"

namespace dravolt {
namespace {

// (1 + 2^-12)^2 - 1 = 2^-11 + 2^-24: a fused multiply-add keeps the last
// term, a multiply rounded before the add loses it.  So an element updated
// with e * e + (-1) shows whether it went singly (fused on this hardware)
// or in a four-lane group (product rounded first).
const float e = 1.0f + 0x1p-12f;
const float grouped = 0x1p-11f;
const float single = madd(e, e, -1.0f);

TEST(Fused, SinglesAndGroupsAreTellableApartOnFusingHardware) {
#if defined(FP_FAST_FMAF) && !defined(BENCH_NO_FUSE)
  EXPECT_EQ(single, 0x1p-11f + 0x1p-24f);
#endif
  volatile float product = e * e;
  EXPECT_EQ(grouped, product - 1.0f);
}

TEST(Matgen, FirstElementsRowSumsAndLargestElement) {
  float a[4], b[2], norma = -9;
  matgen(a, 2, 2, b, &norma);
  EXPECT_EQ(a[0], -1.27630615234375f);
  EXPECT_EQ(a[1], -0.45672607421875f);
  EXPECT_EQ(a[2], 0.73101806640625f);
  EXPECT_EQ(b[0], a[0] + a[2]);
  EXPECT_EQ(b[1], a[1] + a[3]);
  // Signed comparison: -1.276 has the largest magnitude but is not it.
  EXPECT_EQ(norma, std::max(a[2], a[3]));
}

TEST(Matgen, GeneratesColumnByColumnAndLeavesPaddingRowsAlone) {
  const int lda = 5, n = 3;
  float a[lda * n], b[n], norma;
  for (float &v : a) v = 99.0f;
  matgen(a, lda, n, b, &norma);
  EXPECT_EQ(a[0], -1.27630615234375f);
  EXPECT_EQ(a[1], -0.45672607421875f);
  EXPECT_EQ(a[2], 0.73101806640625f);
  float expectNorm = 0.0f;
  for (int j = 0; j < n; j++) {
    for (int i = 0; i < lda; i++) {
      float v = a[lda * j + i];
      if (i >= n) {
        EXPECT_EQ(v, 99.0f) << i << "," << j;
        continue;
      }
      EXPECT_GE(v, -2.0f);
      EXPECT_LT(v, 2.0f);
      EXPECT_EQ(v * 16384.0f, std::trunc(v * 16384.0f)) << "not a multiple of 2^-14";
      expectNorm = std::max(expectNorm, v);
    }
  }
  EXPECT_EQ(norma, expectNorm);
  // Every call restarts the generator.
  float again[lda * n], b2[n], norma2;
  memcpy(again, a, sizeof a);
  matgen(again, lda, n, b2, &norma2);
  EXPECT_EQ(0, memcmp(again, a, sizeof a));
  EXPECT_EQ(0, memcmp(b2, b, sizeof b));
}

TEST(Idamax, EmptySingleTiesAndStrides) {
  const float v[] = {2.0f, -5.0f, 5.0f, 1.0f, -7.0f, 0.0f};
  struct Case {
    int n, inc, want;
  } cases[] = {
      {0, 1, -1}, {-3, 1, -1}, {1, 1, 0}, {4, 1, 1},  // |-5| and 5 tie: the lower index wins
      {6, 1, 4},  {3, 2, 2},                          // elements 2, 5, -7 at stride 2
      {2, 3, 0},                                      // elements 2, 1
  };
  for (const Case &c : cases) EXPECT_EQ(idamax(c.n, v, c.inc), c.want) << c.n << " inc " << c.inc;
}

TEST(Daxpy, FirstNMod4ElementsSinglyThenFourLaneGroups) {
  struct Case {
    int n;
    int singles;
  } cases[] = {{1, 1},
               {3, 3},
               {4, 0},
               {5, 1},
               {8, 0},
               {11, 3},
               // groups taken several at a time (ARM), and the groups after them
               {16, 0},
               {19, 3},
               {20, 0},
               {35, 3},
               {47, 3}};
  for (const Case &c : cases) {
    float dx[48], dy[48];
    for (int i = 0; i < 48; i++) dx[i] = e, dy[i] = -1.0f;
    daxpy(c.n, e, dx, 1, dy, 1);
    for (int i = 0; i < c.n; i++)
      EXPECT_EQ(dy[i], i < c.singles ? single : grouped) << "n " << c.n << " element " << i;
    for (int i = c.n; i < 48; i++) EXPECT_EQ(dy[i], -1.0f) << "n " << c.n << " beyond " << i;
  }
  // Each element from its own dx and dy, in its own place.
  float dx[47], dy[47];
  for (int i = 0; i < 47; i++) dx[i] = 1.0f + i, dy[i] = 0.5f * i;
  daxpy(47, 2.0f, dx, 1, dy, 1);
  for (int i = 0; i < 47; i++) EXPECT_EQ(dy[i], 0.5f * i + 2.0f * (1.0f + i)) << "element " << i;
}

TEST(Daxpy, NothingForEmptyCountsOrZeroMultiplier) {
  // A zero multiplier skips the update: -0 and the infinity stay as they are.
  float dx[5] = {INFINITY, 1, 2, 3, 4}, dy[5] = {-0.0f, -0.0f, -0.0f, -0.0f, -0.0f};
  daxpy(5, 0.0f, dx, 1, dy, 1);
  daxpy(0, 2.0f, dx, 1, dy, 1);
  daxpy(-4, 2.0f, dx, 1, dy, 1);
  for (float v : dy) {
    EXPECT_EQ(v, 0.0f);
    EXPECT_TRUE(std::signbit(v));
  }
}

TEST(Daxpy, StridedFormsStartFromTheFarEndForNegativeStrides) {
  float dx[6] = {1, 2, 3, 4, 5, 6}, dy[3] = {10, 20, 30};
  daxpy(3, 2.0f, dx, 2, dy, -1);  // dy[2], dy[1], dy[0] take dx[0], dx[2], dx[4]
  EXPECT_EQ(dy[2], 32.0f);
  EXPECT_EQ(dy[1], 26.0f);
  EXPECT_EQ(dy[0], 20.0f);
  // Strided elements are all single (fused) operations.
  float x2[4] = {e, 0, e, 0}, y2[4] = {-1, -1, -1, -1};
  daxpy(2, e, x2, 2, y2, 1);
  EXPECT_EQ(y2[0], single);
  EXPECT_EQ(y2[1], single);
  EXPECT_EQ(y2[2], -1.0f);
}

TEST(Dscal, UnitStrideCountsOfFourAndFiveAndOtherStrides) {
  for (int n : {4, 5, 7, 10}) {
    float dx[12];
    for (int i = 0; i < 12; i++) dx[i] = static_cast<float>(i + 1);
    dscal(n, -0.5f, dx, 1);
    for (int i = 0; i < 12; i++)
      EXPECT_EQ(dx[i], i < n ? -0.5f * (i + 1) : static_cast<float>(i + 1)) << n << " " << i;
  }
  float dx[6] = {1, 2, 3, 4, 5, 6};
  dscal(3, 2.0f, dx, 2);
  const float want[6] = {2, 2, 6, 4, 10, 6};
  for (int i = 0; i < 6; i++) EXPECT_EQ(dx[i], want[i]) << i;
  for (int inc : {0, -1}) {
    dscal(3, 2.0f, dx + 3, inc);
    for (int i = 0; i < 6; i++) EXPECT_EQ(dx[i], want[i]) << "inc " << inc;
  }
  dscal(0, 2.0f, dx, 1);
  for (int i = 0; i < 6; i++) EXPECT_EQ(dx[i], want[i]);
}

TEST(Ddot, EveryProductIsOneFusedStepInIndexOrder) {
  // -1 first, then e * e: only a fused step keeps 2^-24.  n = 4 adds the
  // products one at a time, n = 5 as one group of five: same chain.
  const float dx[] = {1.0f, e, 1.0f, 1.0f, 1.0f, 1.0f};
  const float dy[] = {-1.0f, e, 0.0f, 0.0f, 0.0f, 0.0f};
  EXPECT_EQ(ddot(4, dx, 1, dy, 1), single);
  EXPECT_EQ(ddot(5, dx, 1, dy, 1), single);
  EXPECT_EQ(ddot(6, dx, 1, dy, 1), single);
  EXPECT_EQ(ddot(0, dx, 1, dy, 1), 0.0f);
  EXPECT_EQ(ddot(-2, dx, 1, dy, 1), 0.0f);
  // Order matters: e * e before the -1 would round away 2^-24 in the sum.
  const float rx[] = {e, 1.0f, 1.0f, 1.0f, 1.0f}, ry[] = {e, -1.0f, 0.0f, 0.0f, 0.0f};
  EXPECT_EQ(ddot(5, rx, 1, ry, 1), grouped);
}

TEST(Ddot, StridedForms) {
  const float dx[] = {1, 2, 3}, dy[] = {4, 5, 6};
  EXPECT_EQ(ddot(3, dx, -1, dy, 1), 3 * 4 + 2 * 5 + 1 * 6);
  EXPECT_EQ(ddot(2, dx, 2, dy, 1), 1 * 4 + 3 * 5);
  EXPECT_EQ(ddot(3, dx, 1, dy, -1), 1 * 6 + 2 * 5 + 3 * 4);
}

// y + M x as one fused chain per row over the columns in increasing order:
// what dmxpy's groups amount to.
std::vector<float> chain(int rows, const float *y, int cols, int ldm, const float *xv,
                         const float *m, bool reversed = false) {
  std::vector<float> out(y, y + rows);
  for (int i = 0; i < rows; i++)
    for (int k = 0; k < cols; k++) {
      int c = reversed ? cols - 1 - k : k;
      out[i] = madd(xv[c], m[ldm * c + i], out[i]);
    }
  return out;
}

TEST(Dmxpy, ColumnsAddedOnceEachInIncreasingOrder) {
  for (int cols : {1, 2, 3, 7, 8, 15, 16, 31, 100}) {
    const int rows = 9, ldm = 11;
    std::vector<float> m(ldm * cols), xv(cols), y(rows + 1);
    // Values of very different size, so that another order rounds differently.
    for (int c = 0; c < cols; c++) {
      xv[c] = (c % 3 == 0 ? 1.0e4f : 1.0e-3f) * (1.0f + 0.37f * c);
      for (int i = 0; i < ldm; i++) m[ldm * c + i] = (c + i) % 2 ? 1.1f + 0.01f * i : -1.3f;
    }
    for (int i = 0; i <= rows; i++) y[i] = 0.5f + i;
    std::vector<float> want = chain(rows, y.data(), cols, ldm, xv.data(), m.data());
    if (cols >= 7) {
      EXPECT_NE(want, chain(rows, y.data(), cols, ldm, xv.data(), m.data(), true))
          << "values do not tell the order apart";
    }
    dmxpy(rows, y.data(), cols, ldm, xv.data(), m.data());
    for (int i = 0; i < rows; i++) EXPECT_EQ(y[i], want[i]) << "cols " << cols << " row " << i;
    EXPECT_EQ(y[rows], 0.5f + rows) << "row beyond rows";
  }
  float y0 = 3.0f, one = 1.0f;
  dmxpy(0, &y0, 1, 1, &one, &one);
  EXPECT_EQ(y0, 3.0f);
}

TEST(Epslon, MagnitudeTimesSinglePrecisionEpsilon) {
  EXPECT_EQ(epslon(1.0f), 1.1920929e-07f);
  EXPECT_EQ(epslon(-2.0f), 2.3841858e-07f);
  EXPECT_EQ(epslon(0.0f), 0.0f);
}

TEST(Bands, TableForOneHundredRows) {
  struct Case {
    int count, w, first, last;  // rows of the matrix, n = 100, k = 0
  } cases[] = {
      {4, 1, 1, 24},  {4, 2, 25, 49}, {4, 3, 50, 74}, {4, 4, 75, 99}, {2, 1, 1, 49},
      {2, 2, 50, 99}, {1, 1, 1, 99},  {4, 5, 1, 99},  {3, 2, 1, 99}};  // not in the table: all rows
  for (const Case &c : cases) {
    Band r = band(c.count, c.w, 99);
    EXPECT_EQ(1 + r.offset, c.first) << c.count << " workers, worker " << c.w;
    EXPECT_EQ(r.offset + r.length, c.last) << c.count << " workers, worker " << c.w;
  }
}

TEST(Bands, ShortColumnsAreOneBandAndLongerOnesAreCoveredExactly) {
  for (int count : {2, 4}) {
    for (int w = 1; w <= count; w++) {
      Band r = band(count, w, 63);
      EXPECT_EQ(r.offset, 0);
      EXPECT_EQ(r.length, 63);
    }
    for (int L = 64; L <= 1000; L++) {
      int next = 0;
      for (int w = 1; w <= count; w++) {
        Band r = band(count, w, L);
        ASSERT_EQ(r.offset, next) << "L " << L << " worker " << w;
        ASSERT_GE(r.length, L / count - 1);
        next += r.length;
      }
      ASSERT_EQ(next, L) << "L " << L;
    }
  }
  Band r = band(4, 2, 64);
  EXPECT_EQ(r.offset, 16);
  EXPECT_EQ(r.length, 16);
}

TEST(StepWorkers, ShortColumnRuleAndCountsWithoutASplit) {
  struct Case {
    int count, L, want;
  } cases[] = {{0, 99, 0}, {1, 99, 1}, {2, 64, 2}, {4, 64, 4}, {2, 63, 1},
               {4, 63, 1}, {4, 1, 1},  {3, 99, 1}, {8, 99, 1}, {-1, 99, 0}};
  for (const Case &c : cases)
    EXPECT_EQ(step_workers(c.count, c.L), c.want) << c.count << " workers, L " << c.L;
}

// Records the index of every worker started; starts it as usual unless a
// test asks for a failure.
std::vector<int> started;
int failIndex = 0;
int recording_create(pthread_t *t, const pthread_attr_t *attr, void *(*body)(void *), void *arg) {
  int w = static_cast<int>(reinterpret_cast<intptr_t>(arg));
  if (w == failIndex) return EAGAIN;
  started.push_back(w);
  return pthread_create(t, attr, body, arg);
}

class Workers : public ::testing::Test {
 protected:
  void SetUp() override {
    started.clear();
    failIndex = 0;
    thread_create = recording_create;
  }
  void TearDown() override {
    thread_create = pthread_create;
    threads = 0;
  }
  // Step k of order n as dgefa publishes it, with the multipliers given.
  void publish(float *m, int n, int k) {
    nValue = n;
    nlda = n;
    nk = k;
    nkp1 = k + 1;
    na = m;
  }
};

TEST_F(Workers, BandsShowInWhichRowsGoSingly) {
  // Order 100, step 0: column 0 holds e below the pivot, every multiplier
  // is e, the other columns hold -1.  A row updated singly gets the fused
  // value; the first (length mod 4) rows of each band go singly.
  struct Case {
    int count;
    std::vector<int> singles;
  } cases[] = {{1, {1, 2, 3}}, {2, {1, 50, 51}}, {4, {25, 50, 75}}};
  const int n = 100;
  static float m[n * n];
  for (const Case &c : cases) {
    for (int i = 0; i < n * n; i++) m[i] = i < n ? e : -1.0f;
    for (int j = 1; j < n; j++) t1[j] = e;
    publish(m, n, 0);
    threads = c.count;
    run_threads(1, c.count, daxit);
    for (int j = 1; j < n; j++) {
      EXPECT_EQ(m[n * j], -1.0f) << "pivot row, column " << j;
      for (int r = 1; r < n; r++) {
        bool one = std::find(c.singles.begin(), c.singles.end(), r) != c.singles.end();
        ASSERT_EQ(m[n * j + r], one ? single : grouped)
            << c.count << " workers, row " << r << " column " << j;
      }
    }
    for (int r = 0; r < n; r++) EXPECT_EQ(m[r], e) << "pivot column changed";
  }
}

TEST_F(Workers, ColumnWithMultiplierZeroIsLeftAlone) {
  const int n = 100;
  static float m[n * n];
  for (int count : {1, 2, 4}) {
    for (int i = 0; i < n * n; i++) m[i] = i < n ? INFINITY : -0.0f;
    for (int j = 1; j < n; j++) t1[j] = j == 5 ? 0.0f : 2.0f;
    publish(m, n, 0);
    threads = count;
    run_threads(1, count, daxit);
    for (int r = 1; r < n; r++) {
      EXPECT_TRUE(m[n * 5 + r] == 0.0f && std::signbit(m[n * 5 + r])) << count << " row " << r;
      EXPECT_EQ(m[n * 6 + r], INFINITY) << count << " row " << r;
    }
  }
}

// Workers started per step of a factorisation of order n with count set.
std::vector<int> expected_starts(int n, int count) {
  std::vector<int> w;
  for (int k = 0; k < n - 1; k++)
    for (int i = 1; i <= step_workers(count, n - k - 1); i++) w.push_back(i);
  return w;
}

// Tests start real threads; qemu-user keeps about 1 MB for every thread
// ever started, so the orders here stay small enough for it.
TEST_F(Workers, EveryFactorisationStartsAgainFromTheDriversCount) {
  const int n = 70;
  static float m[n * n];
  float rhs[n], norma;
  int piv[n], info;
  for (int count : {1, 2, 4}) {
    threads = count;
    started.clear();
    for (int rep = 0; rep < 2; rep++) {
      matgen(m, n, n, rhs, &norma);
      dgefa(m, n, n, piv, &info);
    }
    std::vector<int> once = expected_starts(n, count), twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(started, twice) << count << " workers";
    EXPECT_EQ(threads, count);
  }
  // 6 steps with L >= 64 start 4 workers, the 63 shorter ones 1.
  EXPECT_EQ(expected_starts(n, 4).size(), 6u * 4 + 63);
  threads = 0;
  started.clear();
  matgen(m, n, n, rhs, &norma);
  dgefa(m, n, n, piv, &info);
  EXPECT_TRUE(started.empty());
}

TEST_F(Workers, OneWorkerReproducesTheCallingThreadBitForBit) {
  for (int n : {100, 300}) {
    static float m0[300 * 300], m1[300 * 300];
    float r0[300], r1[300], norma;
    int p0[300], p1[300], info0 = -1, info1 = -1;
    threads = 0;
    matgen(m0, n, n, r0, &norma);
    dgefa(m0, n, n, p0, &info0);
    dgesl(m0, n, n, p0, r0, 0);
    threads = 1;
    matgen(m1, n, n, r1, &norma);
    dgefa(m1, n, n, p1, &info1);
    dgesl(m1, n, n, p1, r1, 0);
    EXPECT_EQ(0, memcmp(m0, m1, sizeof(float) * n * n)) << n;
    EXPECT_EQ(0, memcmp(p0, p1, sizeof(int) * n)) << n;
    EXPECT_EQ(0, memcmp(r0, r1, sizeof(float) * n)) << n;
    EXPECT_EQ(info0, info1);
  }
}

TEST_F(Workers, ZeroPivotColumnSetsInfoAndStartsNoWorkers) {
  // Column 1 is zero from the diagonal down once step 0 is done (its
  // multipliers are 0), so step 1 records info = 1 and skips the rest.
  float m[9] = {2, 0, 0, 3, 0, 0, 1, 5, 7};  // columns (2,0,0) (3,0,0) (1,5,7)
  int piv[3] = {-1, -1, -1}, info = -1;
  threads = 4;
  dgefa(m, 3, 3, piv, &info);
  EXPECT_EQ(info, 1);
  EXPECT_EQ(piv[0], 0);
  EXPECT_EQ(piv[1], 1);
  EXPECT_EQ(piv[2], 2);
  EXPECT_EQ(started, std::vector<int>{1}) << "only step 0 starts a worker";
  EXPECT_EQ(m[3], 3.0f);
  EXPECT_EQ(m[7], 5.0f);
  EXPECT_EQ(m[8], 7.0f);
}

TEST_F(Workers, LastDiagonalZeroAndTinyOrders) {
  float m[4] = {1, 2, 2, 4};  // singular: the last diagonal becomes 0
  int piv[2], info = -1;
  dgefa(m, 2, 2, piv, &info);
  EXPECT_EQ(info, 1);
  EXPECT_EQ(piv[0], 1);
  EXPECT_EQ(piv[1], 1);
  float one[1] = {0.0f};
  int p1[1] = {-1};
  dgefa(one, 1, 1, p1, &info);
  EXPECT_EQ(p1[0], 0);
  EXPECT_EQ(info, 0);
  int untouched = 42;
  dgefa(one, 1, 0, &untouched, &info);
  EXPECT_EQ(untouched, 42);
  EXPECT_EQ(info, 0);
}

void factorise_with_failing_worker(int w) {
  static float m[100 * 100];
  float rhs[100], norma;
  int piv[100], info;
  failIndex = w;
  threads = 2;
  matgen(m, 100, 100, rhs, &norma);
  dgefa(m, 100, 100, piv, &info);
}

TEST_F(Workers, WorkerThatCannotStartEndsTheRunWithStatusOne) {
  // Every worker of earlier tests has been joined, so the plain fork of a
  // death test is safe here (and works under a user-mode emulator).
  EXPECT_EXIT(factorise_with_failing_worker(2), ::testing::ExitedWithCode(1),
              "thread 2 could not be created");
}

TEST(Dgesl, OrderOneOnlyDivides) {
  float m[1] = {4.0f}, rhs[1] = {10.0f};
  int piv[1] = {0};
  dgesl(m, 1, 1, piv, rhs, 0);
  EXPECT_EQ(rhs[0], 2.5f);
}

TEST(Dgesl, BothJobsSolveTheGeneratedSystem) {
  const int n = 10, lda = 12;
  float m[lda * n], rhs[n], norma;
  int piv[n], info;
  for (int job : {0, 1}) {
    matgen(m, lda, n, rhs, &norma);
    if (job != 0) {  // trans(A) x = column sums, so that x = 1 again
      for (int j = 0; j < n; j++) {
        rhs[j] = 0.0f;
        for (int i = 0; i < n; i++) rhs[j] += m[lda * j + i];
      }
    }
    dgefa(m, lda, n, piv, &info);
    dgesl(m, lda, n, piv, rhs, job);
    for (int i = 0; i < n; i++) EXPECT_NEAR(rhs[i], 1.0f, 1e-4f) << "job " << job << " x" << i;
  }
}

}  // namespace
}  // namespace dravolt
