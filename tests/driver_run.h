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

namespace detail {
struct Buffers {
  char *conBuf = nullptr, *logBuf = nullptr;
  size_t conLen = 0, logLen = 0;
};
inline Buffers *&running() {
  static Buffers *b = nullptr;
  return b;
}
inline std::string text(char *buf, size_t len) { return buf ? std::string(buf, len) : ""; }
}  // namespace detail

// While run_driver runs a driver (from its threads too): what the driver
// has flushed so far to its console and its log.
inline std::string flushed_console() {
  detail::Buffers *b = detail::running();
  return b ? detail::text(b->conBuf, b->conLen) : "";
}
inline std::string flushed_log() {
  detail::Buffers *b = detail::running();
  return b ? detail::text(b->logBuf, b->logLen) : "";
}

// driver(RunIO &) -> exit status.  Drivers close the log at their end;
// one that returned without doing so has it closed here.  Without withLog
// the driver opens its results log itself, in the current folder.
template <class Driver>
DriverOutput run_driver(Driver &&driver, const std::string &input, bool withLog = true) {
  detail::Buffers b;
  RunIO io;
  io.con = open_memstream(&b.conBuf, &b.conLen);
  if (withLog) io.log = open_memstream(&b.logBuf, &b.logLen);
  io.in = tmpfile();
  fputs(input.c_str(), io.in);
  rewind(io.in);
  DriverOutput r;
  detail::running() = &b;
  r.status = driver(io);
  detail::running() = nullptr;
  r.logClosed = io.log == nullptr;
  r.inputLeft = static_cast<long>(input.size()) - ftell(io.in);
  if (withLog && io.log != nullptr) fclose(io.log);
  fclose(io.con);
  fclose(io.in);
  r.con = detail::text(b.conBuf, b.conLen);
  if (withLog) r.log = detail::text(b.logBuf, b.logLen);
  free(b.conBuf);
  free(b.logBuf);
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
