/*
 * Runs the driver on a default RunIO, returning its status.
 */
#include "bus.h"

int main() {
  RunIO io;
  return bus_read::runKorrantis(io);
}
