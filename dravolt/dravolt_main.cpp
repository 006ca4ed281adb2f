#include "about.h"
#include "dravolt_driver.h"

int main(int argc, char *argv[]) {
  answer_about(argc, argv,
               "a single-precision Linpack solve of order 100, 500 and 1000 whose column\n"
               "updates run on 0, 1, 2 or 4 worker threads, in MFLOPS.\n",
               "Dravolt.txt");
  RunIO io;
  return dravolt::run(io);
}
