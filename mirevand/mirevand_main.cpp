#include "about.h"
#include "mirevand_driver.h"

int main(int argc, char *argv[]) {
  answer_about(argc, argv,
               "serial and random reading and reading-writing of memory through an index\n"
               "table, in MB/second with 1, 2, 4 and 8 threads over a range of data sizes.\n",
               "Mirevand.txt");
  RunIO io;
  return mirevand::run(io);
}
