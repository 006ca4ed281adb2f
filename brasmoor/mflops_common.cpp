#include "mflops_common.h"

#include "benchenv.h"

namespace mflops {

void print_headings(FILE *f, const char *label) {
  fprintf(f, "\n Brasmoor %s %s\n", label, timeday);
  fprintf(f, "    FPU Add & Multiply using 1, 2, 4 and 8 Threads\n\n");
  fprintf(f, "        2 Ops/Word              32 Ops/Word\n");
  fprintf(f, " KB     12.8     128   12800    12.8     128   12800\n");
  fprintf(f, " MFLOPS\n");
}

void end_of_test(const RunIO &io) {
  local_time();
  fprintf(io.con, "\n         End of test %s\n", timeday);
  fprintf(io.log, "\n         End of test %s", timeday);
}

}  // namespace mflops
