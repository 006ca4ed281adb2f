#include "benchtest.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

namespace {

using benchtest::fmt;
using benchtest::format_matches;
using benchtest::lines_match;

struct Case {
  const char *text;
  const char *fmt;
  bool matches;
};

TEST(FormatMatches, FieldsByKindAndWidth) {
  const Case cases[] = {
      {"      42", "%8d", true},
      {"42", "%8d", false},  // too narrow: the padding is missing
      {"     42", "%8d", false},
      {"123456789", "%8d", true},  // a wider number widens the field
      {"  -12345", "%8d", true},
      {"   00042", "%8d", false},
      {"00042", "%05d", true},
      {"4.2", "%8d", false},
      {"   12.50", "%8.2f", true},
      {"   12.5 ", "%8.2f", false},
      {"12345.678", "%8.2f", false},
      {"12345.68", "%8.2f", true},
      {"123456.78", "%8.2f", true},
      {"     nan", "%8.2f", true},
      {"    -nan", "%8.2f", true},
      {"  3", "%3.0f", true},
      {"1.500000", "%f", true},
      {" 1.23e+05", "%9.2e", true},
      {"1.23e+05", "%9.2e", false},
      {"0.5", "%g", true},
      {"1e+06", "%g", true},
      {"Brasmoor x y", "Brasmoor %s %s", true},
      {"Brasmoor  y", "Brasmoor %s %s", true},
      {"Brasmoor x", "Brasmoor %s %s", false},
      {"a\nb", "%s", true},
      {"12|ab", "%2d|%s", true},
      {"100%", "%d%%", true},
      {"ff", "%x", true},
      {"", "", true},
      {" ", "", false},
      {"x", "%c", true},
      {"  12  34", "%4d%4d", true},
      {"1234", "%2d%2d", true},  // ambiguous but printable: 12 and 34
      {"12   ", "%-5d", true},
      {"   12", "%-5d", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(format_matches(c.text, c.fmt), c.matches)
        << "\"" << c.text << "\" against \"" << c.fmt << "\"";
}

TEST(FormatMatches, AcceptsWhatPrintfWrites) {
  const double values[] = {0.0, 1.0, -1.5, 99999.994, 1e9, 123.456, 1e-7};
  const char *fmts[] = {"%8.2f", "%10.3f", "%12.1f", "%9.2e", "%g", "%12.0f"};
  for (const char *fmt : fmts)
    for (double v : values) {
      char buf[64];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
      snprintf(buf, sizeof buf, fmt, v);
#pragma GCC diagnostic pop
      EXPECT_TRUE(format_matches(buf, fmt)) << buf << " " << fmt;
    }
  for (int v : {0, 7, -7, 12345678, 2147483647}) {
    char buf[32];
    snprintf(buf, sizeof buf, "%8d", v);
    EXPECT_TRUE(format_matches(buf, "%8d")) << buf;
  }
}

TEST(Fmt, PrintsWhatPrintfPrintsAtAnyLength) {
  EXPECT_EQ(fmt("%8d|%7.1f|%s", 42, 2.5, "x"), "      42|    2.5|x");
  EXPECT_EQ(fmt("%s", ""), "");
  const std::string wide(1000, 'w');  // longer than any fixed buffer would hold
  EXPECT_EQ(fmt("[%s]%5d", wide.c_str(), 7), "[" + wide + "]    7");
}

TEST(LinesMatch, NamesTheFirstLineThatDiffers) {
  EXPECT_TRUE(lines_match("a 1\nb  2\n", {"a %d", "b %2d"}));
  auto r = lines_match("a 1\nb 2\n", {"a %d", "b %2d"});
  EXPECT_FALSE(r);
  EXPECT_NE(std::string(r.message()).find("line 2"), std::string::npos) << r.message();
  EXPECT_FALSE(lines_match("a 1\n", {"a %d", "b"}));
  EXPECT_FALSE(lines_match("a 1\nextra\n", {"a %d"}));
  EXPECT_FALSE(lines_match("a 1", {"a %d"}));
}

TEST(WorkScales, PassesRealWorkAndFailsVanishedWork) {
  EXPECT_TRUE(benchtest::work_scales([](int times) { return 0.01 * times; }));
  EXPECT_FALSE(benchtest::work_scales([](int) { return 0.01; }));
  // A busy spell that stretches every small try of the first round only.
  int calls = 0;
  EXPECT_TRUE(benchtest::work_scales([&](int times) {
    calls++;
    return calls <= 10 && times == 1 ? 0.5 : 0.01 * times;
  }));
  EXPECT_GT(calls, 10);
}

TEST(RunBinary, RunsInAFreshFolderWithInputAndExitStatus) {
  // The first build the target lists, asked for its version: it answers and
  // ends without touching a log, so the run is quick everywhere.
  ASSERT_FALSE(benchtest::target_builds().empty()) << "no programs.txt";
  const benchtest::BuildEntry &b = benchtest::target_builds().front();
  benchtest::RunResult r = benchtest::run_binary({b.binary, {"--version"}, "", "", 0});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(b.label), std::string::npos) << r.out;
  benchtest::RunResult again = benchtest::run_binary({b.binary, {"--version"}, "", "", 0});
  EXPECT_NE(again.dir, r.dir);
  benchtest::RunResult missing = benchtest::run_binary({"no_such_binary", {}, "", "", 0});
  EXPECT_NE(missing.status, 0);
}

// A run's env entries are set over the inherited environment: a new name
// is added, an inherited one replaced, the rest passed on.  (A program of
// this machine prints its environment, so natively only.)
TEST(RunBinary, EnvIsSetOverTheInheritedOne) {
  if (BENCH_EMULATOR[0] != '\0') GTEST_SKIP() << "runs a program of this machine";
  setenv("BENCHTEST_KEPT", "inherited", 1);
  setenv("BENCHTEST_REPLACED", "inherited", 1);
  benchtest::RunRequest request{"/usr/bin/env", {}, "", "", 0};
  request.env = {"BENCHTEST_REPLACED=set", "BENCHTEST_NEW=set"};
  benchtest::RunResult r = benchtest::run_binary(request);
  unsetenv("BENCHTEST_KEPT");
  unsetenv("BENCHTEST_REPLACED");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string lines = "\n" + r.out;
  for (const char *line :
       {"\nBENCHTEST_KEPT=inherited\n", "\nBENCHTEST_REPLACED=set\n", "\nBENCHTEST_NEW=set\n"})
    EXPECT_NE(lines.find(line), std::string::npos) << line << " missing from:\n" << r.out;
  EXPECT_EQ(lines.find("BENCHTEST_REPLACED=inherited"), std::string::npos) << r.out;
}

// A shared run is made once and kept: later calls read what the first
// left, until the binary changes; a changed request is a run of its own.
// The binary is a copy of the shared_run tool (a program of this target
// that prints its argument back and exits with status 1).
TEST(SharedRun, IsMadeOnceAndAgainWhenTheBinaryChanges) {
  const std::string binary = benchtest::make_temp_dir() + "/tool";
  benchtest::write_file(binary, benchtest::read_file(BENCHTEST_TOOL));
  ASSERT_EQ(chmod(binary.c_str(), 0755), 0);
  const benchtest::RunRequest run{binary, {"nobuild"}, "", ""};
  benchtest::RunResult first = benchtest::shared_run(run, "seed.txt", "earlier\n");
  EXPECT_EQ(first.status, 1);
  EXPECT_EQ(first.out, "nobuild: not a build of this target with a shared run\n");
  EXPECT_EQ(first.file("seed.txt"), "earlier\n");
  // A mark in the kept folder: a run made again would not have it.
  benchtest::write_file(first.dir + "/mark", "kept");
  benchtest::RunResult again = benchtest::shared_run(run, "seed.txt", "earlier\n");
  EXPECT_EQ(again.dir, first.dir);
  EXPECT_EQ(again.out, first.out);
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.file("mark"), "kept");

  benchtest::RunResult other = benchtest::shared_run(run, "seed.txt", "another\n");
  EXPECT_NE(other.dir, first.dir);
  EXPECT_EQ(other.file("seed.txt"), "another\n");
  benchtest::RunRequest withEnv = run;
  withEnv.env = {"OMP_NUM_THREADS=1"};
  benchtest::RunResult envRun = benchtest::shared_run(withEnv, "seed.txt", "earlier\n");
  EXPECT_NE(envRun.dir, first.dir) << "a run with another environment is another run";

  const struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, binary.c_str(), times, 0), 0);
  benchtest::RunResult remade = benchtest::shared_run(run, "seed.txt", "earlier\n");
  EXPECT_EQ(remade.out, first.out);
  EXPECT_EQ(remade.file("seed.txt"), "earlier\n");
  EXPECT_EQ(remade.dir, first.dir);
  EXPECT_EQ(remade.file("mark"), "") << "the run was not made again for the changed binary";

  std::error_code ignored;
  for (const std::string &files : {first.dir, other.dir, envRun.dir})
    std::filesystem::remove_all(std::filesystem::path(files).parent_path(), ignored);
}

}  // namespace
