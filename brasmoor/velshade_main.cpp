/*
 * Handles the command line, loads the full-size settings and returns the driver's status as the
 * exit code.
 */
#include "about.h"
#include "brasmoor_layout.h"
#include "velshade_driver.h"

int main(int argc, char *argv[]) {
  answer_about(argc, argv,
               "brasmoor's add-and-multiply speed written with four-lane vector operations,\n"
               "in MFLOPS with 1, 2, 4 and 8 threads over 12.3 KB, 123 KB and 12.3 MB of data.\n",
               BRASMOOR_LOG_NAME);
  // Both arrays are zero until filled here, before run reads them.
  for (int i = 0; i < 3; i++) {
    velshade::words[i] = velshade::buildWords[i];
    velshade::repeats[i] = velshade::buildRepeats[i];
  }
  RunIO io;
  return velshade::run(io);
}
