// benchlog state: the suite runner's machine state and run index.
//
//   benchlog state begin ...   before a program: announces it, reads the
//                              machine's state, warns when the machine is
//                              busy, writes the answer line and a saved state
//   benchlog state end ...     after it: finds the program's record in its
//                              log and appends the run's line to runs.jsonl
//
// The runner (tools/run_suite.sh) keeps only its loop; everything it tells
// about the machine is read here.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace benchlog::state {

// Registers "state" and its two subcommands on the app; returns "state".
CLI::App *add_commands(CLI::App &app);
// Runs the one that was parsed; returns the exit status.
int run_commands();

// What the runner writes into every answer line, as "key=value" fields in
// this order (the line drops whole fields from the end when it is full).
using Fields = std::vector<std::pair<std::string, std::string>>;

struct Sources {
  std::string sysroot;  // prefix of every /proc and /sys path ("" for the real ones)
  std::string host, suite, march;
  // The environment's OpenMP settings, as the runtime will read them.
  std::optional<std::string> ompNumThreads, ompThreadLimit, ompProcBind, ompPlaces;
  std::vector<int> cpus;  // the run's CPU set
  std::string tz;         // the local time zone's abbreviation
};

// The fields from what Sources names, those whose source exists.
Fields gather(const Sources &s);
// The answer line: human text first (cut to the line's limit), then as many
// whole fields as fit into `max` bytes.
std::string note_line(const std::string &human, const Fields &fields, size_t max = 1022);
// "ours", "runtime" or "none": who places the OpenMP threads.
std::string omp_bind(const std::optional<std::string> &procBind,
                     const std::optional<std::string> &places);
// The OpenMP team of a run with `cpus` processors.
int omp_team(int cpus, const std::optional<std::string> &numThreads,
             const std::optional<std::string> &threadLimit);
// Processors of `cpus` kept busy between two readings of /proc/stat; none
// when neither reading has a line for any of them.
std::optional<double> busy_between(const std::string &statBefore, const std::string &statAfter,
                                   const std::vector<int> &cpus);
// "about 45 s", "about 2 min 10 s".
std::string duration_text(double seconds);

// The record a program wrote into its log: the log's bytes from `from` on
// (as text starting at that offset) hold records of other runs too when
// runs share the log; ours is the one of our program and build (and of our
// answer line, when the record holds one).  Returns [start, end) in the
// log; the whole text's range when it holds no record the reader knows (a
// program of another layout); nothing when it holds records, none ours.
std::optional<std::pair<uint64_t, uint64_t>> own_record(const std::string &text, uint64_t from,
                                                        const std::string &program,
                                                        const std::string &label,
                                                        const std::string &note);

}  // namespace benchlog::state
