// Tests only: a driver run in-process into memory buffers, and a watch on
// what console and log had received (flushed) whenever a measurement's
// first thread was created.
#pragma once

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "benchenv.h"
#include "benchtest.h"
#include "driver_run.h"
#include "frame.h"
#include "mflops_expect_testing.h"
#include "threads.h"

namespace mflops_testing {

class MemRun {
 public:
  explicit MemRun(const char *input) : input_(input) {}
  ~MemRun() { unwatch(); }
  MemRun(const MemRun &) = delete;
  MemRun &operator=(const MemRun &) = delete;

  // Runs the driver; con and log then hold all it wrote.
  int run(int (*driver)(RunIO &)) {
    benchtest::DriverOutput r = benchtest::run_driver(driver, input_);
    con = r.con;
    log = r.log;
    logClosed = r.logClosed;
    return r.status;
  }

  // From now on, every creation of a thread with index 0 records the text
  // flushed so far to each stream in conSeen and logSeen.
  void watch() {
    watched_ = this;
    saved_ = thread_create;
    thread_create = watching_create;
  }

  std::string con, log;
  bool logClosed = false;  // the driver closed the log itself
  std::vector<std::string> conSeen, logSeen;

 private:
  void unwatch() {
    if (watched_ != this) return;
    thread_create = saved_;
    watched_ = nullptr;
  }
  static int watching_create(pthread_t *t, const pthread_attr_t *a, void *(*body)(void *),
                             void *arg) {
    if (arg == nullptr) {
      watched_->conSeen.push_back(benchtest::flushed_console());
      watched_->logSeen.push_back(benchtest::flushed_log());
    }
    return pthread_create(t, a, body, arg);
  }

  std::string input_;
  static inline MemRun *watched_ = nullptr;
  static inline decltype(thread_create) saved_ = nullptr;
};

// What the driver tests need of a program.
struct Program {
  int *words, *repeats;
  int (*run)(RunIO &);
  void (*run_kernel)(int kernel, int total, int threads, int passes);
  int (*check)(int n);
};

// Keeps a program's sizes and pass counts as they were when it was made
// and puts them back when it goes, so that a test's small run leaves the
// next test the program's own.
class KeepSizes {
 public:
  explicit KeepSizes(const Program &p) : p_(p) {
    for (int i = 0; i < 3; i++) {
      words_[i] = p.words[i];
      repeats_[i] = p.repeats[i];
    }
  }
  ~KeepSizes() {
    for (int i = 0; i < 3; i++) {
      p_.words[i] = words_[i];
      p_.repeats[i] = repeats_[i];
    }
  }
  KeepSizes(const KeepSizes &) = delete;
  KeepSizes &operator=(const KeepSizes &) = delete;

 private:
  const Program &p_;
  int words_[3], repeats_[3];
};

// A run with the given sizes and 20, 10, 5 passes; returns the status.
inline int run_small(MemRun &mem, const Program &p, int w0, int w1, int w2) {
  const int w[3] = {w0, w1, w2}, r[3] = {20, 10, 5};
  for (int i = 0; i < 3; i++) {
    p.words[i] = w[i];
    p.repeats[i] = r[i];
  }
  return mem.run(p.run);
}

// The check row such a run must give, from the kernels run directly.
inline std::vector<int> small_row(const Program &p) {
  std::vector<int> row;
  for (int kernel : {0, 1})
    for (int passes : {20, 10, 5}) {
      p.run_kernel(kernel, 64, 1, passes);
      row.push_back(p.check(64));
    }
  return row;
}

// The system information the frame showed and logged.
inline mflops_expect::SysInfo sysinfo() {
  return {std::string(config_text(0)), std::string(config_text(1))};
}

// The four rows of six values of the check table below `heading` in a
// console text; empty when the table is not there whole.
inline std::vector<std::vector<int>> check_rows(const std::string &con,
                                                const std::string &heading) {
  const std::vector<std::string> lines = benchtest::split_lines(con);
  std::vector<std::vector<int>> rows;
  for (size_t i = 0; i < lines.size(); i++) {
    if (lines[i] != heading + "\n") continue;
    for (size_t r = i + 1; r < lines.size() && r <= i + 4; r++) {
      std::vector<int> v(6);
      if (sscanf(lines[r].c_str(), " %*dT %d%d%d%d%d%d", &v[0], &v[1], &v[2], &v[3], &v[4],
                 &v[5]) != 6)
        return {};
      rows.push_back(v);
    }
  }
  if (rows.size() != 4) return {};
  return rows;
}

}  // namespace mflops_testing
