// Round trip: a program's driver runs in-process at small sizes, benchlog's
// parser reads the log it wrote, and every parsed figure must be the one
// the console showed (roundtrip_check.cpp).  This half is built once per
// build: the linked <binary>_lib is the build, ROUNDTRIP_BINARY its binary,
// and ROUNDTRIP_SMALL_RUN names the header in the program's folder,
// <program>_small_run.h, that runs its driver at small sizes
// (small_run::run) and says how many figures the log then holds
// (small_run::kFigures).
#include <gtest/gtest.h>

#if !__has_include(ROUNDTRIP_SMALL_RUN)
// A program added to the suite needs its small run in its folder.
#error "the round trip has no small run of this program"
#endif
#include ROUNDTRIP_SMALL_RUN
#include "roundtrip_check.h"

namespace {

TEST(ROUNDTRIP_SUITE, ParsedFiguresAreThoseTheConsoleShowed) {
  check_round_trip(small_run::run("round trip note\n"), small_run::kFigures, BUILD_LABEL,
                   ROUNDTRIP_BINARY);
}

}  // namespace
