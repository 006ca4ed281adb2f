// Runs a program's driver in-process: console and log into memory, the
// given text as standard input.  For unit tests that compare whole texts.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "frame.h"

namespace benchtest {

struct DriverOutput {
  int status = -1;
  std::string con, log;
};

// driver(RunIO &) -> exit status.  Drivers close the log at their end;
// one that returned without doing so has it closed here.
template <class Driver>
DriverOutput run_driver(Driver &&driver, const std::string &input) {
  char *conBuf = nullptr, *logBuf = nullptr;
  size_t conLen = 0, logLen = 0;
  RunIO io;
  io.con = open_memstream(&conBuf, &conLen);
  io.log = open_memstream(&logBuf, &logLen);
  io.in = tmpfile();
  fputs(input.c_str(), io.in);
  rewind(io.in);
  DriverOutput r;
  r.status = driver(io);
  if (io.log != nullptr) fclose(io.log);
  fclose(io.con);
  fclose(io.in);
  r.con.assign(conBuf, conLen);
  r.log.assign(logBuf, logLen);
  free(conBuf);
  free(logBuf);
  return r;
}

}  // namespace benchtest
