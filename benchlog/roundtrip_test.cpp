// Round trip: a program's driver runs in-process at small sizes, benchlog's
// parser reads the log it wrote, and every parsed figure must be the one
// the console showed (roundtrip_check.cpp).  This half is built once per
// build: ROUNDTRIP_<PROGRAM> names the program, the linked <binary>_lib the
// build, ROUNDTRIP_BINARY its binary.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "driver_run.h"
#include "roundtrip_check.h"

#if defined(ROUNDTRIP_BRASMOOR)
#include "brasmoor_driver.h"
#elif defined(ROUNDTRIP_VELSHADE)
#include "velshade_driver.h"
#elif defined(ROUNDTRIP_QUENNICK)
#include "quennick.h"
#include "whetstone.h"
#elif defined(ROUNDTRIP_OSTRELLE)
#include "ostrelle.h"
#elif defined(ROUNDTRIP_DRAVOLT)
#include "dravolt_driver.h"
#elif defined(ROUNDTRIP_CINDRAL)
#include "cindral_driver.h"
#include "cindral_kernels.h"
#elif defined(ROUNDTRIP_KORRANTIS) || defined(ROUNDTRIP_KORRANTIS2)
#include "korrantis_driver.h"
#elif defined(ROUNDTRIP_MIREVAND)
#include "mirevand_driver.h"
#include "mirevand_kernels.h"
#elif defined(ROUNDTRIP_TESSIVAR)
#include "tessivar_driver.h"
#include "tessivar_kernels.h"
#else
// A program added to the suite needs its small run below (and its figure
// count in roundtrip_check.cpp).
#error "the round trip has no small run of this program"
#endif

namespace {

benchtest::DriverOutput run_small() {
  const std::string input = "round trip note\n";
#if defined(ROUNDTRIP_BRASMOOR) || defined(ROUNDTRIP_VELSHADE)
#if defined(ROUNDTRIP_BRASMOOR)
  using namespace brasmoor;
  const int w[3] = {64, 128, 256};
#else
  using namespace velshade;
  const int w[3] = {96, 192, 384};
#endif
  const int saved[6] = {words[0], words[1], words[2], repeats[0], repeats[1], repeats[2]};
  for (int i = 0; i < 3; i++) {
    words[i] = w[i];
    repeats[i] = 20 >> i;
  }
  auto out = benchtest::run_driver(run, input);
  for (int i = 0; i < 3; i++) {
    words[i] = saved[i];
    repeats[i] = saved[3 + i];
  }
  return out;
#elif defined(ROUNDTRIP_QUENNICK)
  using namespace quennick;
  x100 = 1;
  repeatPasses = 1;
  calibrateSecs = 0.002;
  runSecs = 0.02;
  return benchtest::run_driver(run, input);
#elif defined(ROUNDTRIP_OSTRELLE)
  ostrelle::runSecs = 0.005;
  return benchtest::run_driver(ostrelle::run, input);
#elif defined(ROUNDTRIP_DRAVOLT)
  const int sizes[3] = {8, 16, 64};
  for (int i = 0; i < 3; i++) dravolt::orders[i] = sizes[i];
  dravolt::runSecs = 1e-5;
  return benchtest::run_driver(dravolt::run, input);
#elif defined(ROUNDTRIP_CINDRAL)
  cindral::runSecs = 0.002;
  cindral::firstW = 320000;
  cindral::sizeCount = 2;
  cindral::bufferBytes = 6 << 20;
  return benchtest::run_driver(cindral::run, input);
#elif defined(ROUNDTRIP_KORRANTIS) || defined(ROUNDTRIP_KORRANTIS2)
  korrantis::words[0] = 3072;
  korrantis::words[1] = 3072;
  korrantis::words[2] = 6144;
  korrantis::runSecs = 0.002;
  return benchtest::run_driver(korrantis::run, input);
#elif defined(ROUNDTRIP_MIREVAND)
  mirevand::sizes[0] = 512;
  mirevand::sizes[1] = 1024;
  mirevand::sizes[2] = 2048;
  mirevand::runSecs = 0.02;
  return benchtest::run_driver(mirevand::run, input);
#elif defined(ROUNDTRIP_TESSIVAR)
  tessivar::words = 10;
  tessivar::repeats = 3;
  return benchtest::run_driver(tessivar::run, input);
#endif
}

TEST(ROUNDTRIP_SUITE, ParsedFiguresAreThoseTheConsoleShowed) {
  check_round_trip(run_small(), BUILD_LABEL, ROUNDTRIP_BINARY);
}

}  // namespace
