// Every program of the build folder answers --help and --version without
// measuring: exit status 0, the answer on standard output, nothing on
// standard error and nothing left in its folder (no results log).  And the
// folder holds only what a user runs.
#include <dirent.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "benchtest.h"

namespace {

struct Build {
  std::string program, binary, label, flags;
};

std::string first_line(const std::string &text) { return text.substr(0, text.find('\n')); }

// bin/programs.txt: program, binary, label, reference, flags; tab separated.
std::vector<Build> builds() {
  std::vector<Build> list;
  std::istringstream in(benchtest::read_file(benchtest::bin_path("programs.txt")));
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
    f.resize(5);
    list.push_back(Build{f[0], f[1], f[2], f[4]});
  }
  return list;
}

std::vector<std::string> entries(const std::string &dir) {
  std::vector<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
        names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

TEST(About, EveryProgramAnswersHelpWithoutMeasuring) {
  const std::vector<Build> all = builds();
  ASSERT_FALSE(all.empty());
  for (const Build &b : all) {
    benchtest::RunResult r =
        benchtest::run_binary(benchtest::RunRequest{b.binary, {"--help"}, "", ""});
    EXPECT_EQ(r.status, 0) << b.binary;
    EXPECT_EQ(r.err, "") << b.binary;
    EXPECT_TRUE(entries(r.dir).empty()) << b.binary << " left files in its folder";
    EXPECT_EQ(r.out.rfind(b.program + ": ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("This build: " + b.label + ".\nBuilds of " + b.program +
                         " for this processor: "),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(b.binary + " (" + b.label + ")"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(".txt in the current directory.\n"), std::string::npos) << r.out;
  }
}

TEST(About, EveryProgramAnswersVersionWithoutMeasuring) {
  const std::string version = first_line(benchtest::read_file(benchtest::bin_path("version.txt")));
  const std::string compiler =
      first_line(benchtest::read_file(benchtest::bin_path("compiler.txt")));
  ASSERT_NE(version, "");
  for (const Build &b : builds()) {
    // Arguments after it change nothing, tessivar's keys included.
    benchtest::RunResult r =
        benchtest::run_binary(benchtest::RunRequest{b.binary, {"--version", "R", "1"}, "", ""});
    EXPECT_EQ(r.status, 0) << b.binary;
    EXPECT_EQ(r.err, "") << b.binary;
    EXPECT_TRUE(entries(r.dir).empty()) << b.binary << " left files in its folder";
    EXPECT_EQ(r.out, b.program + ", suite version " + version + "\nBuild: " + b.label +
                         "\nCompiler: " + compiler + "\nBuild flags: " +
                         (b.flags.empty() ? "(none beyond the compiler's)" : b.flags) + "\n");
  }
}

// bin/ holds the programs (each build, and each reference build under its
// program's name) and the suite runner's lists; test executables are
// elsewhere.
TEST(BinFolder, HoldsOnlyProgramsAndTheirLists) {
  // The runner's lists and the log reader, which a board package carries too.
  std::set<std::string> expected = {"programs.txt", "compiler.txt", "version.txt", "march.txt",
                                    "benchlog"};
  for (const Build &b : builds()) {
    expected.insert(b.binary);
    expected.insert(b.program);
  }
  std::vector<std::string> names = entries(BENCH_BIN_DIR);
  ASSERT_FALSE(names.empty());
  for (const std::string &n : names) EXPECT_TRUE(expected.count(n)) << n << " in bin/";
}

}  // namespace
