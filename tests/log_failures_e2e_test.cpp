// The results log's failure paths, for every build the target lists in
// bin/programs.txt: a log path that is a folder ends the run after the
// program's message with status 1; a log on a full disk leaves the run and
// its console as they are, then names the log on standard error and ends
// with status 1; and bin/<program> is a copy of the program's reference
// build.  A listed build whose binary is missing fails.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench_builds.h"
#include "benchtest.h"
#include "logparse.h"
#include "shared_runs.h"

namespace {

using benchtest::BuildEntry;
using benchtest::RunRequest;
using benchtest::RunResult;

const std::string plainRefusal = "Cannot open results file \n\n Press Enter\n";

// What differs between the programs on these paths; a program not in
// `programs` below takes these defaults, which are the run frame's.
struct Program {
  std::string refused = plainRefusal;          // the whole console when the log cannot be opened
  std::vector<std::string> args = {};          // for the full-disk run
  std::string input = "note\n";                // standard input of every run
  std::string fullDiskBinary = "";             // a test build that stands for the program there
  bool sharesFrameUnderEmulator = false;       // its full-disk run there is another program's
  bool firstBuildStandsForAll = false;         // on a full disk, also natively
  std::vector<std::string> standsForAll = {};  // the first listed of these stands for all
};

// The programs whose paths are not the defaults'.
const std::map<std::string, Program> programs = {
    // The builds with the shortest full run under an emulator: brasmoor-armv6
    // on its target (23 s), brasmoor-dp on the others (34 s, against 57 s
    // for brasmoor-armv7a).
    {"brasmoor", {plainRefusal, {}, "note\n", "", false, false, {"brasmoor-armv6", "brasmoor-dp"}}},
    {"velshade", {plainRefusal, {}, "note\n", "", true}},
    // A full dravolt run starts some 50,000 threads; dravolt-small is the
    // same sources at small orders.
    {"dravolt",
     {"\n Cannot open results file \n\n Press Enter\n\n",
      {},
      "\n",
      benchtest::test_program("dravolt-small")}},
    // "OpenMP Version 1" takes minutes on a busy machine (a parallel region
    // per pass), and every build writes its log with the same code.
    {"cindral", {plainRefusal, {}, "\n", "", false, true}},
    {"tessivar",
     {" Cannot open results file \n\n Press Enter\n", {"W", "1000", "R", "5"}, "\n", ""}},
};

bool emulated() { return BENCH_EMULATOR[0] != '\0'; }

// The console with its measured parts blotted out: time stamps, numbers
// (sign and exponent included), the blanks that pad them, and runs of
// figures as one (a figure wider than its field runs into the one before
// it), so that two runs of one build compare equal when they printed the
// same texts, line for line, in the same order.
std::string shape(const std::string &console) {
  static const std::regex time(
      "[A-Z][a-z][a-z] [A-Z][a-z][a-z] [ 0-9][0-9] "
      "[0-9][0-9]:[0-9][0-9]:[0-9][0-9] [0-9]{4}");
  static const std::regex number("[-+]?[0-9][0-9.]*(e[-+][0-9]+)?");
  static const std::regex blanks(" +");
  static const std::regex figures("#( #)+");
  std::string s = std::regex_replace(console, time, "<time>");
  s = std::regex_replace(s, number, "#");
  s = std::regex_replace(s, blanks, " ");
  return std::regex_replace(s, figures, "#");
}

class LogFailures : public ::testing::TestWithParam<BuildEntry> {
 protected:
  // Idle OpenMP threads sleep instead of spinning, so that on a loaded
  // machine one region's spinning threads do not keep the others from
  // running.  The team size stays the runtime's default.
  static void SetUpTestSuite() { setenv("OMP_WAIT_POLICY", "passive", 1); }
  void SetUp() override {
    // The results log is the one benchlog's table of programs has.
    const char *logName =
        benchlog::program_info(benchlog::program_named(GetParam().program))->logName;
    ASSERT_NE(logName, nullptr) << GetParam().program << " is not in the table of programs";
    log = logName;
    if (auto it = programs.find(GetParam().program); it != programs.end()) program = it->second;
    ASSERT_TRUE(benchtest::binary_exists(GetParam().binary))
        << GetParam().binary << " is listed in programs.txt but was not built";
  }
  Program program;
  std::string log;  // the results log's name
};

TEST_P(LogFailures, LogPathThatIsAFolderEndsAfterTheMessage) {
  const std::string dir = benchtest::make_temp_dir();
  const std::string path = dir + "/" + log;
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  RunResult r = benchtest::run_binary(RunRequest{GetParam().binary, program.args, "\n", dir});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, program.refused);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// Under the emulator a full run of some builds takes minutes; the log is
// written by the same code in every build of a program, so there (and for
// cindral everywhere) one build stands for all (the first listed, or the
// program's standsForAll), and brasmoor for velshade, whose frame is the
// same.  The run with a log that works is the build's shared run where it
// has one (shared_runs.h): the one its own end-to-end test checks.  The run
// into the full disk comes first: a program timed by the clock has its
// shared run made beside it (ctest does not hold this case back until that
// run is made, bench_e2e_test's CASE_PER_BUILD), and this case waits for it
// only at the end.
TEST_P(LogFailures, LogOnAFullDiskIsReportedWithStatusOne) {
  const BuildEntry &b = GetParam();
  if (emulated() || program.firstBuildStandsForAll) {
    if (emulated() && program.sharesFrameUnderEmulator) GTEST_SKIP() << "tested with brasmoor here";
    std::string standing;
    for (const std::string &candidate : program.standsForAll)
      if (standing.empty() && benchtest::target_has(candidate)) standing = candidate;
    if (standing.empty())
      for (const BuildEntry &first : benchtest::target_builds())
        if (first.program == b.program) {
          standing = first.binary;
          break;
        }
    if (standing != b.binary) GTEST_SKIP() << "tested with " << standing;
  }
  const std::string binary = program.fullDiskBinary.empty() ? b.binary : program.fullDiskBinary;
  const shared_runs::Plan *shared =
      program.fullDiskBinary.empty() ? shared_runs::plan_of(b.program) : nullptr;
  const std::string input = shared != nullptr ? shared->input : program.input;

  const std::string dir = benchtest::make_temp_dir();
  ASSERT_EQ(symlink("/dev/full", (dir + "/" + log).c_str()), 0);
  RunResult r = benchtest::run_binary(RunRequest{binary, program.args, input, dir});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(log), std::string::npos) << r.err;

  RunResult good = shared != nullptr
                       ? shared_runs::run(binary, b.program, b.label)
                       : benchtest::run_binary(RunRequest{binary, program.args, input, ""});
  ASSERT_EQ(good.status, 0) << good.err;
  // The run measured and showed everything, as with a log that works.
  EXPECT_EQ(shape(r.out), shape(good.out)) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Builds, LogFailures, ::testing::ValuesIn(benchtest::target_builds()),
                         benchtest::ByBinary());

// bin/<program> is the program's reference build, byte for byte; every
// program has exactly one.
TEST(ReferenceBuilds, EachProgramIsInstalledAsItsReferenceBuild) {
  std::map<std::string, std::vector<std::string>> references;
  for (const BuildEntry &b : benchtest::target_builds()) {
    references[b.program];
    if (b.reference) references[b.program].push_back(b.binary);
  }
  ASSERT_FALSE(references.empty()) << "no builds in programs.txt";
  for (const auto &[name, builds] : references) {
    ASSERT_EQ(builds.size(), 1u) << name << " has " << builds.size() << " reference builds";
    ASSERT_TRUE(benchtest::binary_exists(name)) << "bin/" << name << " is missing";
    EXPECT_EQ(benchtest::read_file(benchtest::bin_path(name)),
              benchtest::read_file(benchtest::bin_path(builds[0])))
        << "bin/" << name << " differs from " << builds[0];
  }
}

// The suite the target declares: every build declared for this target
// (the bench_build calls of every folder, benchlog's list of them) is in
// programs.txt, and every program of the table of programs has a build
// somewhere (a build that went missing from the declarations or from the
// list fails here, not silently).  A build of some folders alone
// (BENCH_ONLY) lists only theirs: there the case is not compiled.
#ifndef BENCH_SOME_FOLDERS_ONLY
TEST(ReferenceBuilds, EveryProgramIsDeclared) {
  std::set<std::string> listed;
  for (const BuildEntry &b : benchtest::target_builds()) listed.insert(b.binary);
  std::set<std::string> declared;
  for (const bench_builds::Build &b : bench_builds::kAll) {
    declared.insert(b.program);
    std::istringstream targets(b.targets);
    for (std::string t; targets >> t;) {
      if (t == BENCH_TARGET_NAME) {
        EXPECT_TRUE(listed.count(b.binary))
            << b.binary << " is declared for " << t << " but not in programs.txt";
      }
    }
  }
  for (benchlog::Program p : benchlog::programs())
    EXPECT_TRUE(declared.count(benchlog::program_name(p)))
        << benchlog::program_name(p) << " has no build declared";
}
#endif

}  // namespace
