/*
 * Builds a repeatable test matrix, factors it in place with row interchanges, and solves for a
 * right-hand side from the factors. For each elimination step dgefa finds the pivot, turns the
 * column below it into negated multipliers and swaps rows, then updates the remaining columns
 * itself or starts daxit workers that divide the rows through band. Step data reaches the workers
 * through globals, so only one factorisation can run at a time. dgesl needs the matrix and ipvt
 * exactly as dgefa left them.
 */
#include "dravolt_kernels.h"

#include <cmath>
#include <cstdint>

#include "fused.h"
#include "interleave.h"
#include "threads.h"
#include "vec4.h"

namespace dravolt {

int nk;
int nkp1;
int nValue;
int nlda;
float *na;
float t1[maxOrder];
int threads;

void matgen(float a[], int lda, int n, float b[], float *norma) {
  int init = 1325;
  *norma = 0.0f;
  for (int j = 0; j < n; j++) {
    for (int i = 0; i < n; i++) {
      // init stays below 65536, so the product fits in an int. The first value is 3125 * 1325 %
      // 65536 = 11857, giving (11857 - 32768) / 16384, about -1.276.
      init = 3125 * init % 65536;
      a[lda * j + i] = static_cast<float>((init - 32768.0) / 16384.0);
      if (a[lda * j + i] > *norma) *norma = a[lda * j + i];
    }
  }
  for (int i = 0; i < n; i++) b[i] = 0.0f;
  // b becomes the row sums of a, so the exact solution of A x = b is all ones.
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) b[i] = b[i] + a[lda * j + i];
}

int idamax(int n, const float dx[], int incx) {
  if (n < 1) return -1;
  if (n == 1) return 0;
  int index = 0;
  float dmax = std::fabs(dx[0]);
  for (int i = 1; i < n; i++) {
    float v = std::fabs(dx[i * incx]);
    // The strict comparison keeps the lowest index when magnitudes tie.
    if (v > dmax) {
      index = i;
      dmax = v;
    }
  }
  return index;
}

void dscal(int n, float da, float dx[], int incx) {
  if (n <= 0) return;
  if (incx != 1) {
    // With a zero or negative incx the loop condition fails at once and dx is left unchanged.
    for (int i = 0; i < n * incx; i += incx) dx[i] = da * dx[i];
    return;
  }
  int m = n % 5;
  for (int i = 0; i < m; i++) dx[i] = da * dx[i];
  if (n < 5) return;
  for (int i = m; i < n; i += 5) {
    dx[i] = da * dx[i];
    dx[i + 1] = da * dx[i + 1];
    dx[i + 2] = da * dx[i + 2];
    dx[i + 3] = da * dx[i + 3];
    dx[i + 4] = da * dx[i + 4];
  }
}

float ddot(int n, const float dx[], int incx, const float dy[], int incy) {
  float dtemp = 0.0f;
  if (n <= 0) return dtemp;
  if (incx != 1 || incy != 1) {
    // A negative stride starts at the far end: n = 3, incx = -1 gives ix = 2, then 1, then 0.
    int ix = incx < 0 ? (1 - n) * incx : 0;
    int iy = incy < 0 ? (1 - n) * incy : 0;
    for (int i = 0; i < n; i++) {
      dtemp = madd(dx[ix], dy[iy], dtemp);
      ix += incx;
      iy += incy;
    }
    return dtemp;
  }
  int m = n % 5;
  for (int i = 0; i < m; i++) dtemp = madd(dx[i], dy[i], dtemp);
  if (n < 5) return dtemp;
  for (int i = m; i < n; i += 5) {
    dtemp = madd(dx[i], dy[i], dtemp);
    dtemp = madd(dx[i + 1], dy[i + 1], dtemp);
    dtemp = madd(dx[i + 2], dy[i + 2], dtemp);
    dtemp = madd(dx[i + 3], dy[i + 3], dtemp);
    dtemp = madd(dx[i + 4], dy[i + 4], dtemp);
  }
  return dtemp;
}

void daxpy(int n, float da, const float dx[], int incx, float dy[], int incy) {
  // Skipping a zero multiplier also keeps infinities in dx from putting NaN into dy.
  if (n <= 0 || da == 0.0f) return;
  if (incx != 1 || incy != 1) {
    int ix = incx < 0 ? (1 - n) * incx : 0;
    int iy = incy < 0 ? (1 - n) * incy : 0;
    for (int i = 0; i < n; i++) {
      dy[iy] = madd(da, dx[ix], dy[iy]);
      ix += incx;
      iy += incy;
    }
    return;
  }
  // The first n mod 4 elements one at a time, so that the four-lane groups
  // end exactly at element n - 1.
  int m = n % 4;
  for (int i = 0; i < m; i++) dy[i] = madd(da, dx[i], dy[i]);
  if (n < 4) return;
  v4sf da4 = v4dup(da);
  struct Pair {
    v4sf y, x;
  };
  int i = m;
  if constexpr (kInterleave > 1)
    for (; i + 4 * kInterleave <= n; i += 4 * kInterleave)
      interleaved<kInterleave>(
          [&](int lane) {
            return Pair{v4load(dy + i + 4 * lane), v4load(dx + i + 4 * lane)};
          },
          [&](Pair p) { return v4mla(p.y, da4, p.x); },
          [&](int lane, v4sf r) { v4store(dy + i + 4 * lane, r); });
  // Takes the groups left by the interleaved loop, or all of them when kInterleave is 1.
  for (; i < n; i += 4) v4store(dy + i, v4mla(v4load(dy + i), da4, v4load(dx + i)));
}

void dmxpy(int rows, float y[], int cols, int ldm, const float x[], const float m[]) {
  if (rows <= 0) return;
  auto col = [&](int c) { return m + static_cast<intptr_t>(ldm) * c; };
  // Each group adds its columns to y in one pass, in increasing order.
  if (cols % 2 == 1) {
    const float *m0 = col(0);
    for (int i = 0; i < rows; i++) y[i] = madd(x[0], m0[i], y[i]);
  }
  // The remainders peel off 1, 2, 4 and 8 columns before the groups of 16. For cols = 31 the
  // passes take columns 0, 1-2, 3-6, 7-14 and 15-30.
  if (cols % 4 >= 2) {
    int j = cols % 4 - 1;
    const float *m0 = col(j - 1), *m1 = col(j);
    for (int i = 0; i < rows; i++) {
      float s = madd(x[j - 1], m0[i], y[i]);
      y[i] = madd(x[j], m1[i], s);
    }
  }
  if (cols % 8 >= 4) {
    int j = cols % 8 - 1;
    for (int i = 0; i < rows; i++) {
      float s = y[i];
      for (int c = j - 3; c <= j; c++) s = madd(x[c], col(c)[i], s);
      y[i] = s;
    }
  }
  if (cols % 16 >= 8) {
    int j = cols % 16 - 1;
    for (int i = 0; i < rows; i++) {
      float s = y[i];
      for (int c = j - 7; c <= j; c++) s = madd(x[c], col(c)[i], s);
      y[i] = s;
    }
  }
  for (int c0 = cols % 16; c0 + 15 < cols; c0 += 16) {
    for (int i = 0; i < rows; i++) {
      float s = y[i];
      for (int c = c0; c <= c0 + 15; c++) s = madd(x[c], col(c)[i], s);
      y[i] = s;
    }
  }
}

float epslon(float x) { return std::fabs(x) * 0x1p-23f; }

int step_workers(int count, int L) {
  if (count <= 0) return 0;
  // This limit must match the one in band: when only worker 1 starts, band has to give it all L
  // rows.
  if (L > 63 && (count == 2 || count == 4)) return count;
  return 1;
}

Band band(int count, int w, int L) {
  if (L <= 63) return {0, L};
  // Lengths found by subtraction absorb odd remainders, so the bands meet without gaps. L = 99
  // with four workers gives offsets 0, 24, 49, 74 and lengths 24, 25, 25, 25.
  int h = L / 2, H = L - h, q = L / 4, g = H / 2;
  if (count == 2) {
    if (w == 1) return {0, h};
    if (w == 2) return {h, H};
  } else if (count == 4) {
    if (w == 1) return {0, q};
    if (w == 2) return {q, h - q};
    if (w == 3) return {h, g};
    if (w == 4) return {h + g, H - g};
  }
  return {0, L};
}

void *daxit(void *arg) {
  int w = static_cast<int>(reinterpret_cast<intptr_t>(arg));
  int k = nk, n = nValue, lda = nlda;
  float *a = na;
  Band rows = band(threads, w, n - k - 1);
  if (rows.length == 0) return nullptr;
  const float *pivotCol = a + static_cast<intptr_t>(lda) * k + k + 1 + rows.offset;
  // daxpy does the band's first (length mod 4) rows singly, the rest in
  // four-lane groups, and skips a column whose multiplier is 0.
  for (int j = nkp1; j < n; j++)
    daxpy(rows.length, t1[j], pivotCol, 1, a + static_cast<intptr_t>(lda) * j + k + 1 + rows.offset,
          1);
  return nullptr;
}

void dgefa(float a[], int lda, int n, int ipvt[], int *info) {
  *info = 0;
  if (n < 1) return;  // no matrix: nothing to record in ipvt
  for (int k = 0; k < n - 1; k++) {
    float *colk = a + static_cast<intptr_t>(lda) * k;
    // idamax counts from the diagonal, so k is added to get a row of the whole matrix.
    int l = idamax(n - k, colk + k, 1) + k;
    ipvt[k] = l;
    if (colk[l] == 0.0f) {
      *info = k;
      continue;
    }
    if (l != k) {
      float t = colk[l];
      colk[l] = colk[k];
      colk[k] = t;
    }
    float t = -1.0f / colk[k];
    // Multipliers are stored negated, so updates here and in dgesl are additions: pivot 4 over
    // entry 2 stores -0.5.
    dscal(n - k - 1, t, colk + k + 1, 1);

    nValue = n;
    nk = k;
    nlda = lda;
    na = a;
    nkp1 = k + 1;
    int L = n - k - 1;
    int workers = step_workers(threads, L);
    for (int j = k + 1; j < n; j++) {
      float *colj = a + static_cast<intptr_t>(lda) * j;
      t = colj[l];
      // Only columns right of k are swapped; earlier multipliers stay put, which is why dgesl
      // applies the interchanges one step at a time.
      if (l != k) {
        colj[l] = colj[k];
        colj[k] = t;
      }
      // Written even without workers, so n must not exceed maxOrder.
      t1[j] = t;
      if (workers == 0) daxpy(L, t, colk + k + 1, 1, colj + k + 1, 1);
    }
    // Every interchange and multiplier is in place before the first worker
    // starts; the join makes the bands visible to the next pivot search.
    if (workers > 0) run_threads(1, workers, daxit);
  }
  ipvt[n - 1] = n - 1;
  if (a[static_cast<intptr_t>(lda) * (n - 1) + n - 1] == 0.0f) *info = n - 1;
}

void dgesl(float a[], int lda, int n, int ipvt[], float b[], int job) {
  auto col = [&](int k) { return a + static_cast<intptr_t>(lda) * k; };
  if (job == 0) {
    for (int k = 0; k < n - 1; k++) {
      int l = ipvt[k];
      float t = b[l];
      if (l != k) {
        b[l] = b[k];
        b[k] = t;
      }
      daxpy(n - k - 1, t, col(k) + k + 1, 1, b + k + 1, 1);
    }
    // Back substitution: each solved b[k] is removed from the rows above using column k of the
    // upper factor.
    for (int k = n - 1; k >= 0; k--) {
      b[k] = b[k] / col(k)[k];
      float t = -b[k];
      daxpy(k, t, col(k), 1, b, 1);
    }
    return;
  }
  // The transposed system reverses the order: the upper factor is solved first, from the top down.
  for (int k = 0; k < n; k++) {
    float t = ddot(k, col(k), 1, b, 1);
    b[k] = (b[k] - t) / col(k)[k];
  }
  for (int k = n - 2; k >= 0; k--) {
    b[k] = b[k] + ddot(n - k - 1, col(k) + k + 1, 1, b + k + 1, 1);
    // The interchange follows the update here and runs from the last step back, undoing dgefa's
    // swaps in reverse.
    int l = ipvt[k];
    if (l != k) {
      float t = b[l];
      b[l] = b[k];
      b[k] = t;
    }
  }
}

}  // namespace dravolt
