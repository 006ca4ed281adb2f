/*
 * Passes the arguments and a description of the measurement to answer_about before the driver
 * opens the log, then returns run's status as the exit status.
 */
#include "about.h"
#include "korrantis_driver.h"
#include "korrantis_layout.h"

#if defined(STAGGERED)
#define KORRANTIS_STARTS ", the threads' starting\naddresses staggered"
#else
#define KORRANTIS_STARTS ""
#endif

int main(int argc, char *argv[]) {
  answer_about(argc, argv,
               "reading speed in MB/second of a shared array at strides of 32, 16, 8, 4, 2\n"
               "and 1 words with 1, 2, 4 and 8 threads" KORRANTIS_STARTS ".\n",
               KORRANTIS_LOG_NAME);
  RunIO io;
  return korrantis::run(io);
}
