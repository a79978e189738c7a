#pragma once

#include "driver/command_line.hpp"
#include "driver/run_state.hpp"

namespace tarnvik {

// One whole run: the dialogue, every trace, and the end. Returns the exit
// status.
int run_conversion(run_state& run);

// One whole run as the command line says. Returns the exit status.
int run_command_line(run_state& run, const command_line& line);

// What the conversion of one file came to, for a caller that converts
// many: the run's end, and what the output holds.
struct file_conversion {
    int status = 0;          // 0, 1, or 2 for a wrong file name
    bool converted = false;  // every trace converted, the output in order
    step ended;              // how the run ended; ended.interrupted by an interrupt
    std::int64_t traces = 0;
    std::int64_t records = 0;
    std::int64_t bytes = 0;  // the output's length: where the next trace would go
};

// One file converted as the command line says, with the console as the
// caller set it up; nothing is said of how it ended, and an interrupt is
// left to the caller.
file_conversion convert_file(run_state& run, const command_line& line);

}  // namespace tarnvik
