/*
 * Covers the argument scan, the two printed texts and the process exit separately. The scan runs
 * over a table of argument lists, and the printers write to a memory stream so that their output
 * can be compared as a string. The sample record is const and shared, so a test that needs a
 * variation changes its own copy.
 */
#include "about.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using about::Request;

struct Case {
  std::vector<const char *> args;  // after the program name
  Request expected;
};

TEST(About, OnlyAnArgumentThatIsExactlyHelpOrVersionAsks) {
  const Case cases[] = {
      {{}, Request::run},
      {{"--help"}, Request::help},
      {{"--version"}, Request::version},
      {{"R", "100", "--help"}, Request::help},      // anywhere on the line
      {{"--version", "--help"}, Request::version},  // the first one decides
      {{"-h"}, Request::run},
      {{"--helpme"}, Request::run},
      {{"help"}, Request::run},
      {{"--VERSION"}, Request::run},
      {{"W", "2000", "R", "5"}, Request::run},  // tessivar's own keys
  };
  for (const Case &c : cases) {
    // The vector gets no terminating nullptr; that is enough because request stops at argc and
    // never looks for one.
    std::vector<const char *> argv = {"prog"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(about::request(static_cast<int>(argv.size()), argv.data()), c.expected)
        << (c.args.empty() ? "(none)" : c.args[0]);
  }
}

// The values are positional and must follow the field order of About: every field is a const char
// *, so two swapped entries would still compile. The nullptr is usage, which selects the "Takes no
// arguments" line.
const about::About sample = {
    "brasmoor",
    "floating-point speed.\n",
    "Brasmoor.txt",
    nullptr,
    "Linux/AArch64 v1.0",
    "brasmoor-aarch64 (Linux/AArch64 v1.0), brasmoor-dp (Double Precision v1.0)",
    "v1.2-3-gabcdef0",
    "GNU 12.2.0 -O3 -ffp-contract=off",
    "-fno-tree-vectorize"};

std::string printed(void (*print)(FILE *, const about::About &), const about::About &a) {
  char *buf = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&buf, &size);
  print(f, a);
  // Closing comes before reading buf and size, since open_memstream only guarantees them after a
  // flush or close. The buffer then belongs to the caller, who frees it once the string holds a
  // copy.
  fclose(f);
  std::string text(buf, size);
  free(buf);
  return text;
}

TEST(About, HelpSaysWhatIsMeasuredTheLogAndTheBuilds) {
  EXPECT_EQ(printed(about::print_help, sample),
            "brasmoor: floating-point speed.\n"
            "Appends each run's record to Brasmoor.txt in the current directory.\n"
            "Takes no arguments (any other than --help and --version is ignored).\n"
            "This build: Linux/AArch64 v1.0.\nBuilds of brasmoor for this processor: "
            "brasmoor-aarch64 (Linux/AArch64 v1.0), brasmoor-dp (Double Precision v1.0).\n"
            "--version: the suite's version, this build, its compiler and flags.\n");
  about::About withUsage = sample;
  withUsage.usage = "Arguments: R <passes>, W <words>.";
  const std::string text = printed(about::print_help, withUsage);
  // The newline at the front of the pattern also checks that the usage text starts on a line of
  // its own.
  EXPECT_NE(text.find("\nArguments: R <passes>, W <words>.\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Takes no arguments"), std::string::npos) << text;
}

TEST(About, VersionNamesTheSuiteTheBuildTheCompilerAndTheFlags) {
  EXPECT_EQ(printed(about::print_version, sample),
            "brasmoor, suite version v1.2-3-gabcdef0\n"
            "Build: Linux/AArch64 v1.0\n"
            "Compiler: GNU 12.2.0 -O3 -ffp-contract=off\n"
            "Build flags: -fno-tree-vectorize\n");
  about::About noFlags = sample;
  noFlags.flags = "";
  EXPECT_NE(
      printed(about::print_version, noFlags).find("Build flags: (none beyond the compiler's)\n"),
      std::string::npos);
}

TEST(About, AnswerReturnsWhenNothingIsAsked) {
  const char *argv[] = {"prog", "R", "10"};
  about::answer(3, argv, sample);  // would end the test process otherwise
  SUCCEED();
}

// EXPECT_EXIT runs each call in a child process, so exit ends only that child. It checks the
// status, not what was written to stdout.
TEST(AboutDeathTest, AnswerEndsWithStatusZero) {
  const char *help[] = {"prog", "--help"};
  EXPECT_EXIT(about::answer(2, help, sample), ::testing::ExitedWithCode(0), "");
  const char *version[] = {"prog", "--version"};
  EXPECT_EXIT(about::answer(2, version, sample), ::testing::ExitedWithCode(0), "");
}

}  // namespace
