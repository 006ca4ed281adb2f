#include "whetstone.h"

#include <cmath>
#include <cstdint>

#include "benchenv.h"

namespace quennick {

int x100 = 100;
int n1mult = 10;
int n3mult = 5;
int n7mult = 10;
int repeatPasses = 1;
int n1, n2, n3, n4, n5, n6, n7, n8;
int test;

float results[65][9];
double score[66][10];
double timec[66][10];
pthread_mutex_t mutext = PTHREAD_MUTEX_INITIALIZER;

thread_local float Check;

namespace {

// With the standard counts the If, Fixpt and Equal modules compute the same
// values in every iteration, and GCC would compute them once (or not at
// all).  An empty asm that claims to change a value makes it unknown to the
// compiler at that point, so every statement of every iteration is executed
// as written; it emits no instruction.
inline void opaque(int &v) { asm volatile("" : "+r"(v)); }

// Modules 2 and 6 divide by t2.  Knowing it is 2.0, GCC would multiply by
// 0.5 instead; a divisor whose value the compiler cannot see keeps the
// division that the module counts (and that a run-time argument gets).
inline float divisor(float v) {
  asm volatile("" : "+m"(v));
  return v;
}

}  // namespace

void MFLOPS1(float w[4], float t, int thread) {
  const int count = n1 * n1mult;
  for (int i = 0; i < count; i++) {
    w[0] = (w[0] + w[1] + w[2] - w[3]) * t;
    w[1] = (w[0] + w[1] - w[2] + w[3]) * t;
    w[2] = (w[0] - w[1] + w[2] + w[3]) * t;
    w[3] = (-w[0] + w[1] + w[2] + w[3]) * t;
  }
  Check += w[3];
  results[thread][1] = w[3];
}

void MFLOPS2(float w[4], float t, int thread) {
  const int count = 6 * n2;
  const float d = divisor(t2);
  for (int i = 0; i < count; i++) {
    w[0] = (w[0] + w[1] + w[2] - w[3]) * t;
    w[1] = (w[0] + w[1] - w[2] + w[3]) * t;
    w[2] = (w[0] - w[1] + w[2] + w[3]) * t;
    w[3] = (-w[0] + w[1] + w[2] + w[3]) / d;
  }
  Check += w[3];
  results[thread][2] = w[3];
}

void MIPSInt(int j, int k, int l, float w[4], int thread) {
  float stored = 0.0f;
  for (int i = 0; i < n4; i++) {
    opaque(j);
    opaque(k);
    opaque(l);
    j = j * (k - j) * (l - k);
    opaque(j);
    // GCC would factor this statement into j * k; keeping the two
    // products apart keeps its four operations.
    int lk = l * k;
    opaque(lk);
    k = lk - (l - j) * k;
    opaque(k);
    l = (l - k) * (k + j);
    opaque(j);
    opaque(k);
    opaque(l);
    w[l - 2] = static_cast<float>(j + k + l);
    stored = static_cast<float>(j * k * l);
    w[k - 2] = stored;
  }
  Check += stored;
  results[thread][4] = w[0] + w[1];
}

void MOPSCOS(float t, float t2, float &x, float &y, int thread) {
  for (int i = 1; i < n5; i++) {
    x = t * atan(t2 * sin(x) * cos(x) / (cos(x + y) + cos(x - y) - 1.0));
    y = t * atan(t2 * sin(y) * cos(y) / (cos(x + y) + cos(x - y) - 1.0));
  }
  Check += y;
  results[thread][5] = y;
}

void MFLOPS3(float &x, float &y, float &z, float t0, float t1, float t2, int thread) {
  t2 = divisor(t2);
  for (int i = 0; i < n6; i++) {
    x = y;
    y = z;
    x = t0 * (x + y);
    y = t1 * (x + y);
    z = (x + y) / t2;
  }
  Check += z;
  results[thread][6] = z;
}

void MIPSEqu(float w[4], int j, int k, int l, int thread) {
  const int count = n7 * n7mult;
  for (int i = 0; i < count; i++) {
    opaque(j);
    opaque(k);
    opaque(l);
    w[j] = w[k];
    w[k] = w[l];
    w[l] = w[j];
  }
  Check += w[l];
  results[thread][7] = w[l];
}

float MOPSExp(float x, float t1, int thread) {
  for (int i = 0; i < n8; i++) {
#ifdef QUENNICK_EXP_BY_PRODUCT
    x = exp(log(x) * (0.5 / t1));
#else
    x = sqrt(exp(log(x) / t1));
#endif
  }
  Check += x;
  results[thread][8] = x;
  return x;
}

void *whetstones(void *arg) {
  const int thread = static_cast<int>(reinterpret_cast<intptr_t>(arg));
  const int m = test;
  const int passes = repeatPasses;
  float w[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float t = t0;
  double ops = 0.0;

  Check = 0.0f;
  switch (m) {
    case 1:
      w[0] = 1.0f, w[1] = -1.0f, w[2] = -1.0f, w[3] = -1.0f;
      for (int p = 0; p < passes; p++) {
        MFLOPS1(w, t, thread);
        t = 1.0f - t;
      }
      ops = 16.0 * n1;
      break;
    case 2:
      w[0] = 1.0f, w[1] = -1.0f, w[2] = -1.0f, w[3] = -1.0f;
      for (int p = 0; p < passes; p++) {
        MFLOPS2(w, t, thread);
        t = 1.0f - t;
      }
      ops = 96.0 * n2;
      break;
    case 3: {
      int j = 1;
      const int count = n3 * n3mult;
      for (int p = 0; p < passes; p++) {
        for (int i = 0; i < count; i++) {
          opaque(j);
          if (j == 1)
            j = 2;
          else
            j = 3;
          opaque(j);
          if (j > 2)
            j = 0;
          else
            j = 1;
          opaque(j);
          if (j < 1)
            j = 1;
          else
            j = 0;
        }
      }
      Check += static_cast<float>(j);
      results[thread][3] = static_cast<float>(j);
      ops = 3.0 * n3;
      break;
    }
    case 4:
      for (int p = 0; p < passes; p++) MIPSInt(1, 2, 3, w, thread);
      ops = 15.0 * n4;
      break;
    case 5:
      x = 0.5f, y = 0.5f;
      for (int p = 0; p < passes; p++) {
        MOPSCOS(t, t2, x, y, thread);
        t = 1.0f - t;
      }
      ops = 26.0 * n5;
      break;
    case 6:
      x = 1.0f, y = 1.0f, z = 1.0f;
      for (int p = 0; p < passes; p++) MFLOPS3(x, y, z, t0, t1, t2, thread);
      ops = 6.0 * n6;
      break;
    case 7:
      w[0] = 1.0f, w[1] = 2.0f, w[2] = 3.0f;
      for (int p = 0; p < passes; p++) {
        MIPSEqu(w, 0, 1, 2, thread);
        if (w[0] + w[1] == 23.2f) w[2] += 2.0f;
      }
      ops = 3.0 * n7;
      break;
    case 8:
      x = 0.75f;
      for (int p = 0; p < passes; p++) x = MOPSExp(x, t1, thread);
      ops = 4.0 * n8;
      break;
    default:
      return nullptr;
  }

  pthread_mutex_lock(&mutext);
  end_time();
  if (m == 1) secs = secs / n1mult;
  if (m == 3) secs = secs / n3mult;
  if (m == 7) secs = secs / n7mult;
  timec[thread][m] = secs;
  if (m == 1)
    timec[thread][9] = secs;
  else
    timec[thread][9] += secs;
  score[thread][m] = ops * passes / (secs * 1000000.0);
  pthread_mutex_unlock(&mutext);
  return nullptr;
}

}  // namespace quennick
