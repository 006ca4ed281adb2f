/*
 * Passes a default RunIO to the driver, whose status becomes the exit code.
 */
#include "driver.h"

int main() {
  RunIO io;
  return cindral::memoryReadingSpeed(io);
}
