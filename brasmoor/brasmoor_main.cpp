/*
 * Copies the build's sizes and passes into words and repeats, which start as zeros, and then runs
 * the driver; answer_about sees the arguments before any of this.
 */
#include "about.h"
#include "brasmoor_driver.h"
#include "brasmoor_layout.h"

int main(int argc, char *argv[]) {
  answer_about(argc, argv,
               "floating-point add-and-multiply speed in MFLOPS, 2 and 32 operations per\n"
               "word, with 1, 2, 4 and 8 threads over 12.8 KB, 128 KB and 12.8 MB of data.\n",
               BRASMOOR_LOG_NAME);
  for (int i = 0; i < 3; i++) {
    brasmoor::words[i] = brasmoor::buildWords[i];
    brasmoor::repeats[i] = brasmoor::buildRepeats[i];
  }
  RunIO io;
  return brasmoor::run(io);
}
