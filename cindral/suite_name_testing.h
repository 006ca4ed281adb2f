// Each build has its own test executable; the build leads every suite name
// so that the tests of the three stay apart in ctest.
#pragma once

#include "cindral_kernels.h"

#if CINDRAL_SCHEME == 0
#define SUITE(name) Serial_##name
#elif CINDRAL_SCHEME == 1
#define SUITE(name) Omp1_##name
#else
#define SUITE(name) Omp2_##name
#endif
