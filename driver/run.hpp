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

// What the conversion of one file came to, for a caller that converts
// many: the run's end, and what the output holds.
struct file_conversion {
    bool wrong_names = false;  // the names were refused (said): nothing was opened
    step ended;                // how the run ended
    std::int64_t traces = 0;
    std::int64_t records = 0;
    std::int64_t bytes = 0;  // the output's length: where the next trace would go
};

// What the command line tells of a file it converts on an evidence of its
// own, on standard error: a count of extended textual headers it ignores,
// traces whose headers are blank, numbers past the VARN words that take
// their low 16 bits. Said by the one-file run unless --quiet, and by a
// survey for each input it converts; `settings` are the run's.
void report_notices(console& con, const segy_scan& scan, const conversion_settings& settings,
                    const char* name);

// One file converted as the command line says, with the console as the
// caller set it up; nothing is said of how it ended, and an interrupt is
// left to the caller.
file_conversion convert_file(run_state& run, const command_line& line);

}  // namespace tarnvik
