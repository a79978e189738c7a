#pragma once

#include "driver/command_line.hpp"
#include "driver/run_state.hpp"

namespace tarnvik {

// The exit status of each way a run ends, for the dialogue and for the
// command line. An interrupted run ends by its signal instead, where the
// system has such an ending (the status given is for one that has none).
int dialogue_status(run_end ending);
int command_line_status(run_end ending);

// One whole run: the dialogue, every trace, and the end. Returns the exit
// status.
int run_conversion(run_state& run);

// One whole run as the command line says. Returns the exit status.
int run_command_line(run_state& run, const command_line& line);

}  // namespace tarnvik
