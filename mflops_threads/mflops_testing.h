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
#include "frame.h"
#include "mflops_expect.h"
#include "threads.h"

namespace mflops_testing {

class MemRun {
 public:
  explicit MemRun(const char *input) {
    snprintf(input_, sizeof input_, "%s", input);
    io.con = open_memstream(&conBuf_, &conLen_);
    io.log = open_memstream(&logBuf_, &logLen_);
    io.in = fmemopen(input_, strlen(input_), "r");
  }
  ~MemRun() {
    unwatch();
    if (io.con) fclose(io.con);
    if (io.log) fclose(io.log);
    if (io.in) fclose(io.in);
    free(conBuf_);
    free(logBuf_);
  }
  MemRun(const MemRun &) = delete;
  MemRun &operator=(const MemRun &) = delete;

  // Runs the driver; con and log then hold all it wrote.
  int run(int (*driver)(RunIO &)) {
    const int status = driver(io);
    fflush(io.con);
    con.assign(conBuf_, conLen_);
    log.assign(logBuf_, logLen_);
    return status;
  }

  // From now on, every creation of a thread with index 0 records the text
  // flushed so far to each stream in conSeen and logSeen.
  void watch() {
    watched_ = this;
    saved_ = thread_create;
    thread_create = watching_create;
  }

  RunIO io;
  std::string con, log;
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
      MemRun &m = *watched_;
      m.conSeen.emplace_back(m.conBuf_ ? std::string(m.conBuf_, m.conLen_) : "");
      m.logSeen.emplace_back(m.logBuf_ ? std::string(m.logBuf_, m.logLen_) : "");
    }
    return pthread_create(t, a, body, arg);
  }

  char input_[256];
  char *conBuf_ = nullptr, *logBuf_ = nullptr;
  size_t conLen_ = 0, logLen_ = 0;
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
