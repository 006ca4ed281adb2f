// Round trip: a program's driver runs in-process at small sizes, benchlog's
// parser reads the log it wrote, and every parsed figure must be the one
// the console showed (roundtrip_check.cpp).  This half is built once per
// build: the linked <binary>_lib is the build, ROUNDTRIP_BINARY its binary,
// and ROUNDTRIP_SMALL_RUN names the header in the program's folder,
// <program>_small_run.h, that runs its driver at small sizes
// (small_run::run), says how many figures the log then holds
// (small_run::kFigures) and rebuilds the console rows the parsed figures
// must have been shown in (small_run::console_rows).
#include <gtest/gtest-spi.h>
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
                   ROUNDTRIP_BINARY, small_run::console_rows);
}

#ifdef ROUNDTRIP_SELF_TEST
// The round trip of a program whose small run rebuilds no console row
// fails: it would check the parsed figures against nothing.  (One build's
// test, ROUNDTRIP_SELF_TEST, checks that for all.)
small_run::ConsoleRows no_rows(const benchlog::Record &) { return {}; }

TEST(ROUNDTRIP_SUITE, FailsWithoutConsoleRows) {
  static benchtest::DriverOutput out;
  out = small_run::run("round trip note\n");
  EXPECT_NONFATAL_FAILURE(
      check_round_trip(out, small_run::kFigures, BUILD_LABEL, ROUNDTRIP_BINARY, no_rows),
      "rebuilds no console row");
}
#endif

}  // namespace
