// The round trip's check, shared by every build's round-trip test: the
// driver's log parsed by benchlog, every parsed figure the one its console
// showed, two records in one log read alike.
#pragma once

#include <cstddef>

#include "driver_run.h"

// `figures`: how many the log holds (the small run's small_run::kFigures).
void check_round_trip(const benchtest::DriverOutput &out, size_t figures, const char *buildLabel,
                      const char *binary);
