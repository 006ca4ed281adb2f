/*
 * Passes the arguments to answer_about before the benchmark starts, then runs it on a default
 * RunIO and returns its status.
 */
#include "about.h"
#include "frame.h"
#include "quennick.h"
#include "quennick_layout.h"

int main(int argc, char *argv[]) {
  answer_about(argc, argv,
               "the Whetstone benchmark's eight modules run by 1, 2, 4 and 8 threads at\n"
               "once, reported per module (MFLOPS, MOPS) and in MWIPS.\n",
               QUENNICK_LOG_NAME);
  RunIO io;
  return quennick::run(io);
}
