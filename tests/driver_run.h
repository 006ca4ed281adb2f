// Runs a program's driver in-process: console and log into memory, the
// given text as standard input.  For unit tests that compare whole texts.
// And Scoped, which sets a program's global for one test and puts the
// value back when it goes out of scope.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <type_traits>

#include "frame.h"

namespace benchtest {

struct DriverOutput {
  int status = -1;
  std::string con, log;
  bool logClosed = false;  // the driver closed the log itself (io.log left null)
  long inputLeft = 0;      // bytes of the input the driver did not read
};

// driver(RunIO &) -> exit status.  Drivers close the log at their end;
// one that returned without doing so has it closed here.  Without withLog
// the driver opens its results log itself, in the current folder.
template <class Driver>
DriverOutput run_driver(Driver &&driver, const std::string &input, bool withLog = true) {
  char *conBuf = nullptr, *logBuf = nullptr;
  size_t conLen = 0, logLen = 0;
  RunIO io;
  io.con = open_memstream(&conBuf, &conLen);
  if (withLog) io.log = open_memstream(&logBuf, &logLen);
  io.in = tmpfile();
  fputs(input.c_str(), io.in);
  rewind(io.in);
  DriverOutput r;
  r.status = driver(io);
  r.logClosed = io.log == nullptr;
  r.inputLeft = static_cast<long>(input.size()) - ftell(io.in);
  if (withLog && io.log != nullptr) fclose(io.log);
  fclose(io.con);
  fclose(io.in);
  r.con.assign(conBuf, conLen);
  if (withLog) r.log.assign(logBuf, logLen);
  free(conBuf);
  free(logBuf);
  return r;
}

// Holds a global (a scalar, a function pointer or a plain array) at a
// test's value and restores the one it had when the Scoped ends.
template <class T>
class Scoped {
 public:
  explicit Scoped(T &var) : var_(var) { copy(var, saved_); }
  Scoped(T &var, const T &value) : Scoped(var) { copy(value, var_); }
  ~Scoped() { copy(saved_, var_); }
  Scoped(const Scoped &) = delete;
  Scoped &operator=(const Scoped &) = delete;

 private:
  static void copy(const T &from, T &to) {
    if constexpr (std::is_array_v<T>)
      std::copy(std::begin(from), std::end(from), std::begin(to));
    else
      to = from;
  }
  T &var_;
  T saved_;
};

}  // namespace benchtest
