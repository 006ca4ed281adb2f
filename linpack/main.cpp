/*
 * Passes a default RunIO to the driver and exits with its status.
 */
#include "driver.h"

int main() {
  RunIO io;
  return linpack::run_dravolt(io);
}
