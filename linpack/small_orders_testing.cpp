// Linked only into dravolt-small, the build the end-to-end tests run: the
// program's own main, driver and kernels, set before main to orders 8, 16
// and 32 with no calibration (runSecs 0: the first pass is taken, one
// solve per measurement).  A full run calibrates the unthreaded solve to a
// quarter second and then starts a worker per elimination step for as many
// solves, some 50,000 threads, so its length follows how fast the machine
// can start threads; this one starts 2 x (8 + 16 + 32) x (1 + 2 + 4) = 784.
#include "driver.h"

namespace {

struct SmallOrders {
  SmallOrders() {
    linpack::orders[0] = 8;
    linpack::orders[1] = 16;
    linpack::orders[2] = 32;
    linpack::runSecs = 0;
  }
} smallOrders;

}  // namespace
