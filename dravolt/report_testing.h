// Test support: the line formats of dravolt's report, for the in-process
// driver tests and the end-to-end tests alike (each without its newline;
// measured figures as printf holes of their width).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "frame_expect.h"

namespace dravolt_lines {

// Heading, the three table rows, and the summary up to and including the
// status line, whose three texts are given (or left as %s holes).
inline std::vector<std::string> report(bool console, const int orders[3],
                                       const char *status[3] = nullptr) {
  std::vector<std::string> l = {" ########################################################",
                                "",
                                console ? " Linpack Single Precision MultiThreaded  Benchmark"
                                        : " Linpack Single Precision MultiThreaded Benchmark",
                                " Using NEON Intrinsics, " + frame_expect::kTime,
                                "",
                                "   MFLOPS 0 to 4 Threads, N 100, 500, 1000",
                                "",
                                " Threads      None        1        2        4",
                                ""};
  for (int i = 0; i < 3; i++) {
    char row[64];
    snprintf(row, sizeof row, " N %4d   %%8.2f %%8.2f %%8.2f %%8.2f ", orders[i]);
    l.push_back(row);
  }
  for (const char *line :
       {"", " NR=norm resid RE=resid MA=machep X0=x[0]-1 XN=x[n-1]-1", "",
        " N              100             500            1000", "", " NR %15.2f %15.2f %15.2f",
        " RE %15.8e %15.8e %15.8e", " MA  1.19209290e-07  1.19209290e-07  1.19209290e-07",
        " X0 %15.8e %15.8e %15.8e", " XN %15.8e %15.8e %15.8e", "", "Thread"})
    l.push_back(line);
  if (status == nullptr)
    l.push_back(" 0 - 4 %s    %s    %s");
  else
    l.push_back(std::string(" 0 - 4 ") + status[0] + "    " + status[1] + "    " + status[2]);
  return l;
}

}  // namespace dravolt_lines
