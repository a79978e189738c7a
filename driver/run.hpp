#pragma once

#include "driver/command_line.hpp"
#include "driver/run_state.hpp"

namespace tarnvik {

// One whole run: the dialogue, every trace, and the end. Returns the exit
// status.
int run_conversion(run_state& run);

// One whole run as the command line says. Returns the exit status.
int run_command_line(run_state& run, const command_line& line);

}  // namespace tarnvik
