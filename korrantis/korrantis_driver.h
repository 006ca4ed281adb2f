// The driver of korrantis and korrantis2: frame, banner, twelve rows,
// summary, closing, over the kernels of korrantis_kernels.h.
#pragma once

#include "frame.h"
#include "korrantis_kernels.h"

namespace korrantis {

// The whole run.  Returns the exit status.
int run(RunIO &io);

}  // namespace korrantis
