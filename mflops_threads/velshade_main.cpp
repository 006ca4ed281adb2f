/*
 * Sets the driver's three sizes and pass counts from the build's, then runs it.
 */
#include "velshade_driver.h"

int main() {
  for (int i = 0; i < 3; i++) {
    velshade::words[i] = velshade::buildWords[i];
    velshade::repeats[i] = velshade::buildRepeats[i];
  }
  RunIO io;
  return velshade::run(io);
}
