/*
 * Passes the command line and a description to answer_about before starting the benchmark driver.
 */
#include "about.h"
#include "mirevand_driver.h"
#include "mirevand_layout.h"

int main(int argc, char *argv[]) {
  answer_about(argc, argv,
               "serial and random reading and reading-writing of memory through an index\n"
               "table, in MB/second with 1, 2, 4 and 8 threads over a range of data sizes.\n",
               MIREVAND_LOG_NAME);
  RunIO io;
  // The driver's return value becomes the exit status.
  return mirevand::run(io);
}
