// Which form of the command line a run takes, by its operands (the
// conventions of cp and mv): INPUT OUTPUT converts one file; INPUT... DIR/,
// where the last operand is a folder that exists or ends in '/', converts
// each INPUT into DIR; several INPUTs and an OUTPUT that is no folder would
// join them into OUTPUT.
#pragma once

#include "driver/command_line.hpp"

namespace tarnvik {

struct console;

enum class command_form { one_file, folder, joined };

command_form form_of(const command_line& line);

// The folder form: the survey's own options checked, then the survey run.
// Returns the exit status.
int run_folder_command(console& con, const command_line& line);

// The joined form: several inputs into one OUTPUT. Returns the exit
// status.
int run_joined_command(console& con, const command_line& line);

// What the one-file form may not be given (the survey options), and an
// OUTPUT it may not add to (one a join is still writing): 0, or the exit
// status of the refusal (said).
[[nodiscard]] int check_one_file_command(console& con, const command_line& line);

}  // namespace tarnvik
