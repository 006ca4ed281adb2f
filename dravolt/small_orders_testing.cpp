// Linked only into dravolt-small, the build the end-to-end tests run: the
// program's own main, driver and kernels, set before main to orders 40, 64
// and 100 with no calibration (runSecs 0: the first pass is taken, one
// solve per measurement).  A full run calibrates the unthreaded solve to a
// quarter second and then starts a worker per elimination step for as many
// solves, some 50,000 threads, so its length follows how fast the machine
// can start threads; this one starts 2 x (40 + 64 + 100) x (1 + 2 + 4) =
// 2856.  At order 40 a solve still shows at least 0.01 MFLOPS with four
// workers when a thread takes 50 ms to start (seen: 15 ms on a machine at
// load 80), where order 8 printed 0.00.
#include "dravolt_driver.h"

namespace {

struct SmallOrders {
  SmallOrders() {
    dravolt::orders[0] = 40;
    dravolt::orders[1] = 64;
    dravolt::orders[2] = 100;
    dravolt::runSecs = 0;
  }
} smallOrders;

}  // namespace
