/*
 * Hands the arguments to answer_about, then runs the benchmark on a default RunIO.
 */
#include "about.h"
#include "ostrelle.h"
#include "ostrelle_layout.h"

int main(int argc, char *argv[]) {
  answer_about(argc, argv,
               "the Dhrystone 2 benchmark run by 1, 2, 4 and 8 threads at once, reported\n"
               "in Dhrystones per second and VAX MIPS.\n",
               OSTRELLE_LOG_NAME);
  RunIO io;
  // The driver's status becomes the exit status, for example 130 after SIGINT.
  return ostrelle::run(io);
}
