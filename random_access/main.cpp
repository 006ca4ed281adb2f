/*
 * Hands a default-constructed RunIO to run_mirevand, whose result becomes the exit status.
 */
#include "driver.h"

int main() {
  RunIO io;
  return mirevand::run_mirevand(io);
}
