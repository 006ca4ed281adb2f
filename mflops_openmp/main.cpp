/*
 * Parses the arguments before the run, whose status becomes the exit code.
 */
#include "driver.h"

int main(int argc, char *argv[]) {
  tessivar::parse_args(argc, argv);
  RunIO io;
  return tessivar::run(io);
}
