/*
 * Holds the settings and data that a run's threads share, turns the selected test number into one
 * kernel call per thread, and adjusts passCount from the measured secs.
 */
#include <cstdint>

#include "benchenv.h"
#include "calibrate.h"
#include "korrantis_kernels.h"

namespace korrantis {

int32_t array[arrayWords];
int32_t andsumx = 0x55555555;
OwnLine<int32_t> andsum1[10];
int wordsToTest;
int passCount;
int testToRun;
int threads;
double runSecs = 0.1;
int words[3] = {3072, 30720, 3072000};

void *runAll(void *arg) {
  // The pointer carries the thread number itself and is never dereferenced; thread 0 arrives as
  // null.
  int t = static_cast<int>(reinterpret_cast<intptr_t>(arg));
  switch (testToRun) {
    case 1:
      inc32words(t);
      break;
    case 2:
      inc16words(t);
      break;
    case 3:
      inc8words(t);
      break;
    case 4:
      inc4words(t);
      break;
    case 5:
      inc2words(t);
      break;
    case 6:
      inc1word(t);
      break;
    default:
      break;
  }
  return nullptr;
}

void checkTime() { calibrate_passes(secs, runSecs, passCount); }

}  // namespace korrantis
