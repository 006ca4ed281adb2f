/*
 * Writes a run's opening and closing text, stamped from the shared timeday, which print_headings
 * uses as it stands.
 */
#include "mflops_common.h"

#include "benchenv.h"
#include "brasmoor_layout.h"

namespace mflops {

void print_headings(FILE *f, const char *label) {
  fprintf(f, BRASMOOR_BANNER, label, timeday);
  fprintf(f, BRASMOOR_HEADINGS);
}

void end_of_test(const RunIO &io) {
  // Called once before both prints, so their times agree.
  local_time();
  fprintf(io.con, BRASMOOR_END_OF_TEST_CON, timeday);
  fprintf(io.log, BRASMOOR_END_OF_TEST_LOG, timeday);
}

}  // namespace mflops
