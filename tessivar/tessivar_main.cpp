/*
 * Passes the command line to answer_about and then to parse_args, and returns the driver's result
 * as exit status, so the keys are read before run starts with a fresh RunIO.
 */
#include "about.h"
#include "tessivar_driver.h"
#include "tessivar_layout.h"

int main(int argc, char *argv[]) {
  answer_about(argc, argv,
               "single-precision speed in MFLOPS of 2, 8 and 32 operations per word on one\n"
               "array that every operation reads and writes, under OpenMP or in one thread as\n"
               "built, each result verified word by word.\n",
               TESSIVAR_LOG_NAME,
               "Arguments: up to three pairs of a key and a number; a key starting with R sets\n"
               "the passes, one starting with W the words of the smallest size.");
  tessivar::parse_args(argc, argv);
  RunIO io;
  return tessivar::run(io);
}
