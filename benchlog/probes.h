// What the suite runner tells about the machine before a program: read
// from /proc and /sys (under a sysroot for the tests) and the environment.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "note.h"

namespace benchlog::state {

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
// The warning threshold of the 1-minute load average (see probes.cpp).
extern const double kBusyLoad;
bool is_busy(const std::string &load);
// The 1-minute load average's text, "" when it cannot be read.
std::string load1(const std::string &root);
// A file's bytes, at most `max` of them; nothing when it cannot be read.
std::optional<std::string> read_file(const std::string &path, size_t max = 1 << 16);
// The first line of a file as it is, or "".
std::string first_line(const std::string &path);
// An environment variable, nothing when unset.
std::optional<std::string> env(const char *name);
// The processors this process may run on.
std::vector<int> cpu_set();
// Seconds since boot, from /proc/uptime: the wall clock of a run.
double uptime(const std::string &root);
// The local time as 2026-12-25T08:15:33 (iso) or its zone's abbreviation.
std::string local_time(bool iso);

}  // namespace benchlog::state
