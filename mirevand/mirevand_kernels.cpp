#include "mirevand_kernels.h"

#include <cstdint>
#include <cstdlib>

#include "benchenv.h"
#include "calibrate.h"

namespace mirevand {

int xi[xiWords];
OwnLine<int> result[8];
int memoryWords;
int threads = 1;
int extraLoops;
int testToRun;
pthread_mutex_t mutex1 = PTHREAD_MUTEX_INITIALIZER;
double runSecs = 0.5;

void serialFill() {
  for (int i = 0; i <= memoryWords; i++) xi[i] = i + 1;
}

void randomFill() {
  // memoryWords * 2^-31 is exact, and so is its product with a value
  // below 2^31: the truncation alone decides the index.
  srand(123);
  for (int i = 0; i <= memoryWords; i++) xi[i] = static_cast<int>(memoryWords * 0x1p-31 * rand());
}

void thread1TestRD(int *data, int t) {
  SegmentWalk w(memoryWords, threads, t);
  const int passes = extraLoops;
  for (int p = 1; p <= passes; p++) {
    for (int s = 0; s < w.perPass; s++) {
      if (w.start < w.end) {
        // Unsigned: the sums and differences wrap as 32-bit two's
        // complement instead of overflowing.
        unsigned g = static_cast<unsigned>(result[t]);
        for (int i = w.start; i < w.end; i += 64) {
          const int *d = data + i;
#define X(k) static_cast<unsigned>(data[d[k]])
          g = (g + X(0)) | X(62) | (X(2) - X(4)) | (X(6) + X(8)) | (X(10) - X(12)) |
              (X(14) + X(16)) | (X(18) - X(20)) | (X(22) + X(24)) | (X(26) - X(28)) |
              (X(30) + X(32)) | (X(34) - X(36)) | (X(38) + X(40)) | (X(42) - X(44)) |
              (X(46) + X(48)) | (X(50) - X(52)) | (X(54) + X(56)) | (X(58) - X(60));
#undef X
          result[t] = static_cast<int>(g);
          // The store happens every block, and no read of one pass can be
          // reused in the next: every block reads its 64 words afresh.
          asm volatile("" ::: "memory");
        }
      }
      w.next(memoryWords);
    }
  }
}

void thread1TestRW(int *data, int t) {
  pthread_mutex_lock(&mutex1);
  SegmentWalk w(memoryWords, threads, t);
  for (int p = 1; p <= extraLoops; p++) {
    for (int s = 0; s < w.perPass; s++) {
      if (w.start < w.end) {
        for (int i = w.start; i < w.end; i += 64) {
          int *d = data + i;
#define COPY(o) data[d[o]] = data[d[o + 2]]
          COPY(0);
          COPY(4);
          COPY(8);
          COPY(12);
          COPY(16);
          COPY(20);
          COPY(24);
          COPY(28);
          COPY(32);
          COPY(36);
          COPY(40);
          COPY(44);
          COPY(48);
          COPY(52);
          COPY(56);
          COPY(60);
#undef COPY
        }
      }
      w.next(memoryWords);
    }
  }
  pthread_mutex_unlock(&mutex1);
}

void *runTests(void *arg) {
  int t = static_cast<int>(reinterpret_cast<intptr_t>(arg));
  switch (testToRun) {
    case 1:
    case 3:
      thread1TestRD(xi, t);
      break;
    case 2:
    case 4:
      thread1TestRW(xi, t);
      break;
    default:
      break;
  }
  return nullptr;
}

bool checkTime() { return calibrate_passes(secs, runSecs, extraLoops); }

}  // namespace mirevand
