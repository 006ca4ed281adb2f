// The round trip's check, shared by every build's round-trip test: the
// driver's log parsed by benchlog, every parsed figure the one its console
// showed, two records in one log read alike.
#pragma once

#include "driver_run.h"

void check_round_trip(const benchtest::DriverOutput &out, const char *buildLabel,
                      const char *binary);
