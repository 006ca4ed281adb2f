// Tests only: a driver run in-process into memory buffers, and a watch on
// what console and log had received (flushed) whenever a measurement's
// first thread was created.
#pragma once

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame.h"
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

}  // namespace mflops_testing
