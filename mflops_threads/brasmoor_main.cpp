/*
 * Copies the build's three sizes and pass counts in before the driver runs.
 */
#include "brasmoor_driver.h"

int main() {
  for (int i = 0; i < 3; i++) {
    brasmoor::words[i] = brasmoor::buildWords[i];
    brasmoor::repeats[i] = brasmoor::buildRepeats[i];
  }
  RunIO io;
  return brasmoor::run(io);
}
