// Helpers for the tests of every program: matching output against the
// programs' printf formats, and running a built binary in a fresh folder.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace benchtest {

// True when text is exactly what fmt could print: fixed text byte for byte,
// each conversion (%d %u %x %f %e %g %s %c with flags, width, precision)
// by its kind and field width, so a number narrower than its width must be
// padded to that width and a wider one may widen the field.  %s matches any
// text, newlines included.
bool format_matches(std::string_view text, std::string_view fmt);

// text split after each '\n' (each piece keeps its newline; a last piece
// without one is kept as it is).
std::vector<std::string> split_lines(std::string_view text);

// What printf would print for these arguments, as a string of any length:
// a test's expected line built from the same format the program prints with.
std::string fmt(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Matches text line by line against a list of line formats (each without
// its newline; text must end in a newline after the last one).  The failure
// message names the first line that differs.
::testing::AssertionResult lines_match(std::string_view text, const std::vector<std::string> &fmts);

// The guard against work the compiler removed: timed(1) is the seconds of
// the work at its base size, timed(4) of four times the work.  The fastest
// of `tries` of each, taken in turns, and the larger must take more than
// twice as long.  A busy machine can stretch the small side of a round, so
// up to `rounds` rounds are made: work that is really done shows the ratio
// in one of them, work that has disappeared in none.
::testing::AssertionResult work_scales(const std::function<double(int)> &timed, int tries = 5,
                                       int rounds = 3);

// Whether text is a local time string as local_time() leaves it in timeday:
// "Www Mmm dd hh:mm:ss yyyy\n", the day of the month padded with a blank.
bool is_timeday(std::string_view text);

// Seconds of one call of f, by the monotonic clock.
double seconds_of(const std::function<void()> &f);

// A fresh empty folder in the build tree's test-tmp/, removed with
// everything in it when the test process ends.
std::string make_temp_dir();

std::string read_file(const std::string &path);
void write_file(const std::string &path, std::string_view bytes);

// Where the built programs are, and whether one was built for this target.
// A path (with a '/') is taken as it is.
std::string bin_path(const std::string &binary);
// A program built for the tests only (not in bin/), by its path.
std::string test_program(const std::string &name);
bool binary_exists(const std::string &binary);

// One line of the target's bin/programs.txt: a build that the target has.
struct BuildEntry {
  std::string program, binary, label;
  bool reference = false;  // installed as bin/<program> too
};
void PrintTo(const BuildEntry &b, std::ostream *os);  // its binary's name
// Every build listed, in the file's order (empty when the file is missing).
const std::vector<BuildEntry> &target_builds();
// Whether the target has this build: a test of a build that is listed and
// whose binary is missing must fail, not skip.
bool target_has(const std::string &binary);

// A binary's name as it stands in a test's name ('-' is not allowed there).
std::string test_name(const std::string &binary);
// A parameterised test's name generator over a table of builds: each
// case is named by its build's binary.
struct ByBinary {
  template <class Param>
  std::string operator()(const ::testing::TestParamInfo<Param> &info) const {
    return test_name(info.param.binary);
  }
};

// The rows of a test's table of builds whose binary the target lists:
// the builds a parameterised end-to-end test runs here.
template <class Table>
auto listed_builds(const Table &table) {
  std::vector<std::decay_t<decltype(*std::begin(table))>> here;
  for (const auto &b : table)
    if (target_has(b.binary)) here.push_back(b);
  return here;
}

// Whether a test's table of builds has a row for every build of the
// program that the target lists (a build missing from it would go
// untested).
template <class Table>
::testing::AssertionResult covers(const Table &table, const std::string &program) {
  for (const BuildEntry &listed : target_builds()) {
    if (listed.program != program) continue;
    bool found = false;
    for (const auto &b : table) found = found || listed.binary == b.binary;
    if (!found)
      return ::testing::AssertionFailure()
             << listed.binary << " is listed in programs.txt and missing from the test's table";
  }
  return ::testing::AssertionSuccess();
}

// A row of an end-to-end test's table of builds: the binary and the label
// it shows.  A test's own rows derive from it to add what else differs.
struct BuildRow {
  const char *binary;
  const char *label;
};
// Its binary's name: how test names and messages show a row, a derived
// one too.
std::ostream &operator<<(std::ostream &os, const BuildRow &b);

// The fixture of an end-to-end test made once per build of its table
// (Row: a BuildRow or a row derived from it; INSTANTIATE with
// listed_builds(table)): a listed build whose binary is missing fails.
template <class Row>
class BuildTest : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(binary_exists(this->GetParam().binary))
        << this->GetParam().binary << " is listed in programs.txt but was not built";
  }
};

struct RunRequest {
  std::string binary;                 // name in the build's bin folder, or a path
  std::vector<std::string> args;      // after the program name
  std::string input;                  // standard input, then end of file
  std::string dir;                    // run here; empty: a fresh folder
  long vmemKiB = 0;                   // address-space limit, 0: none
  std::vector<std::string> env = {};  // NAME=value: set for the run, over the inherited
};

struct RunResult {
  int status = -1;                                  // exit status, or 128 + signal
  std::string out, err;                             // standard output and standard error
  std::string dir;                                  // the folder it ran in
  std::string file(const std::string &name) const;  // a file it left there
};

// Runs the binary (through the target's emulator when cross-built).
RunResult run_binary(const RunRequest &req);

// A fresh folder (make_temp_dir) holding one file with the given bytes.
std::string seeded_dir(const std::string &file, std::string_view bytes);

// A run that several tests read (a build's one full-size run), made once per
// build tree: the first test to ask makes it in a fresh folder (seeded with
// seedFile when given) while any other waits for it, and what it left, its
// status, console and files, is kept in test-runs/ of the build tree for the
// tests after it, until the binary changes.  run.dir must be empty.  The
// result's dir is the kept copy: read its files, never run in it (seed a
// folder of your own with seeded_dir).
RunResult shared_run(const RunRequest &run, const std::string &seedFile = "",
                     std::string_view seed = "");

}  // namespace benchtest
