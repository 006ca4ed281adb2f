// The full-size run of a build that more than one test reads: the
// program's own end-to-end test checks it whole, console and record, and
// that it appended to the earlier record its log was seeded with; the
// full-disk test compares its console with that of a run into a log that
// cannot be written.  Made once per build tree (benchtest::shared_run);
// ctest makes it first, as a setup test (shared_run.<binary>) of the
// tests that read it.
#pragma once

#include <cstdlib>
#include <map>
#include <string>

#include "benchtest.h"

namespace shared_runs {

struct Plan {
  std::string input;   // standard input
  std::string log;     // the results log's name
  std::string seed;    // what the log holds before the run, or
  std::string banner;  // the banner's start of an earlier record of the build, or
  std::string (*seedFor)(const std::string &label) = nullptr;  // that, by the build's label
  // An OpenMP program's team for the build (see run), or nullptr.
  const char *(*teamFor)(const std::string &label) = nullptr;
};

// cindral's: the start of an earlier record, its hash line twice in
// "OpenMP Version 1", as that build logs it.
inline std::string cindral_seed(const std::string &label) {
  const std::string hash = " " + std::string(53, '#') + "\n\n";
  return (label == "OpenMP Version 1" ? hash + hash : hash) + "     Memory Reading Speed Test " +
         label + " by Halvorne\n\n               Start of test an earlier run\n";
}

// cindral's team: "OpenMP Version 1" opens a parallel region for every
// pass, at least 460,000 in a run, and with a second thread each of them waits
// until that thread is scheduled, so on a busy machine the run's time
// follows the load (117-160 s on two busy processors, against 35-40 s for
// the other builds).  It runs with a team of one, which runs every region
// and the same code; its teams of many threads are checked in-process, by
// its unit tests and under the race detector.  The others run with two.
inline const char *cindral_team(const std::string &label) {
  return label == "OpenMP Version 1" ? "1" : "2";
}

// An earlier record of the build, whole in its frame (hash line, banner,
// the system information and the additional information), its table left
// out.
inline std::string earlier_record(const std::string &banner, const std::string &label) {
  return " " + std::string(53, '#') + "\n\n" + banner + label +
         " Tue Dec 22 20:06:15 2026\n\n   (an earlier run)\n\nSYSTEM INFORMATION\n\n"
         "From File /proc/cpuinfo\nearlier \n\nFrom File /proc/version\nearlier \n\n"
         "Additional information - an earlier run\n\n";
}

// brasmoor's: lines of another build's, then an earlier record of the
// same build, so that the one run shows both left as they were.
inline std::string brasmoor_seed(const std::string &label) {
  return "an earlier record\nof another build\n" + earlier_record(" Brasmoor ", label);
}

// What the log holds before the run: by default an earlier record of the
// same build.
inline std::string seed_of(const Plan &s, const std::string &label) {
  if (s.seedFor != nullptr) return s.seedFor(label);
  if (s.banner.empty()) return s.seed;
  return earlier_record(s.banner, label);
}

// By program; the programs not listed have no shared run (their runs are
// small, or each test's run differs).
inline const Plan *plan_of(const std::string &program) {
  static const std::map<std::string, Plan> plans = {
      {"brasmoor", {"e2e run\n", "Brasmoor.txt", "", "", brasmoor_seed}},
      {"velshade",
       {"vector e2e\n", "Brasmoor.txt", " #####\n Brasmoor Linux/ARM v1.0 earlier\n", ""}},
      {"quennick", {"first run\n", "Quennick.txt", "", "  Quennick Benchmark "}},
      {"ostrelle", {"first note\n", "Ostrelle.txt", "", "  Ostrelle Benchmark "}},
      {"korrantis", {"first run\n", "Korrantis.txt", "", " Korrantis "}},
      {"korrantis2", {"first run\n", "Korrantis.txt", "", " Korrantis "}},
      {"mirevand", {"first run\n", "Mirevand.txt", "", " Mirevand "}},
      {"cindral", {"x\n", "Cindral.txt", "", "", cindral_seed, cindral_team}},
  };
  auto it = plans.find(program);
  return it == plans.end() ? nullptr : &it->second;
}

// The shared run of a build (binary, label) of the program, which must
// have a Plan.  An OpenMP program runs with idle threads that sleep and the
// team its plan gives, whatever this process's environment says: with one
// thread per processor every parallel region of a loaded machine waits for
// descheduled members, and the run's time grows with the load.
inline benchtest::RunResult run(const std::string &binary, const std::string &program,
                                const std::string &label) {
  const Plan *s = plan_of(program);
  if (s == nullptr) {
    ADD_FAILURE() << program << " has no shared run";
    return {};
  }
  benchtest::RunRequest request{binary, {}, s->input, ""};
  if (s->teamFor != nullptr)
    request.env = {"OMP_WAIT_POLICY=passive", std::string("OMP_NUM_THREADS=") + s->teamFor(label)};
  return benchtest::shared_run(request, s->log, seed_of(*s, label));
}

}  // namespace shared_runs
