/*
 * Lets answer_about deal with the arguments first, then runs the driver on a local RunIO and
 * returns its result.
 */
#include "about.h"
#include "cindral_driver.h"
#include "cindral_layout.h"

int main(int argc, char *argv[]) {
  answer_about(argc, argv,
               "memory reading speed in MB/second of nine loops over doubles, floats and\n"
               "integers across sixteen data sizes, serially or under OpenMP as built.\n",
               CINDRAL_LOG_NAME);
  RunIO io;
  return cindral::run(io);
}
