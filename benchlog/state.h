// benchlog state: the suite runner's machine state and run index.
//
//   benchlog state begin ...   before a program: announces it, reads the
//                              machine's state, warns when the machine is
//                              busy, writes the answer line and a saved state
//   benchlog state end ...     after it: finds the program's record in its
//                              log and appends the run's line to runs.jsonl
//
// The runner (tools/run_suite.sh) keeps only its loop; everything it tells
// about the machine is read here.
#pragma once

#include <CLI/CLI.hpp>

#include "note.h"
#include "probes.h"
#include "run_index.h"

namespace benchlog::state {

// Registers "state" and its two subcommands on the app; returns "state".
CLI::App *add_commands(CLI::App &app);
// Runs the one that was parsed; returns the exit status.
int run_commands();

// "about 45 s", "about 2 min 10 s".
std::string duration_text(double seconds);

}  // namespace benchlog::state
