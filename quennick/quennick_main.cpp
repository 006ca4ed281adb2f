#include "about.h"
#include "frame.h"
#include "quennick.h"

int main(int argc, char *argv[]) {
  answer_about(argc, argv,
               "the Whetstone benchmark's eight modules run by 1, 2, 4 and 8 threads at\n"
               "once, reported per module (MFLOPS, MOPS) and in MWIPS.\n",
               "Quennick.txt");
  RunIO io;
  return quennick::run(io);
}
