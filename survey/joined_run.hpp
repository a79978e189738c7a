// The joined form of the command line,
//
//     tarnvik [OPTIONS] INPUT1 INPUT2 ... OUTPUT
//
// several inputs and a last operand that is no folder: each input is
// converted with its own defaults and appended to OUTPUT, in the order
// given. A manifest beside OUTPUT records each input's byte range in it; a
// rerun resumes after the last input completed, cutting OUTPUT back to its
// end, so that nothing is doubled.
#pragma once

#include <string>
#include <vector>

#include "driver/command_line.hpp"

namespace tarnvik {

// The manifest of a joined OUTPUT: beside it, OUTPUT.manifest.jsonl.
std::string joined_manifest_name_for(const std::string& output);

// Whether a join into OUTPUT is going on, or ended without ending its
// input (its manifest's last line claims the bytes after the inputs it
// records): what is added to OUTPUT then would be taken for that run's
// bytes.
bool join_left_unended(const std::string& output);

// Runs the joined form. Returns the exit status: 0 when every input is
// in OUTPUT, 1 when one failed (the inputs after it are not joined) or
// OUTPUT cannot be used.
int run_joined(const std::vector<std::string>& inputs, const std::string& output,
               const command_line& options);

}  // namespace tarnvik
