/*
 * Hands the arguments to answer_about first, then runs the driver on a RunIO and returns its
 * status.
 */
#include "about.h"
#include "dravolt_driver.h"
#include "dravolt_layout.h"

int main(int argc, char *argv[]) {
  answer_about(argc, argv,
               "a single-precision Linpack solve of order 100, 500 and 1000 whose column\n"
               "updates run on 0, 1, 2 or 4 worker threads, in MFLOPS.\n",
               DRAVOLT_LOG_NAME);
  RunIO io;
  return dravolt::run(io);
}
