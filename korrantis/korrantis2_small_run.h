// korrantis2 at the round trip's small sizes: korrantis's run (the build
// makes the same driver stagger its addresses).
#pragma once

#include "korrantis_small_run.h"
