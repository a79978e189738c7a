// The folder form of the command line,
//
//     tarnvik [OPTIONS] INPUT... DIR/
//
// each INPUT converted into DIR/NAME.varn with the options given, in this
// process. Each output is made in a folder of the run's own in DIR and
// moved into its name when whole; a line of the manifest is added as each
// input ends, saying how the output was made and which file it is; a
// rerun converts only what is not done, and replaces or removes nothing in
// DIR that a line of its manifests does not account for. One sync of the
// file system at the end makes the outputs durable.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/command_line.hpp"
#include "survey/plan.hpp"

namespace tarnvik {

struct survey_job {
    std::vector<std::string> inputs;
    std::string dir;
    shard part;
    bool verify = false;  // a done input's output is read again and its checksum compared
    int jobs = 1;         // inputs converted at once, each on a thread of its own
};

// The most inputs whose ends wait to be said behind one still being
// converted: the lines come in the list's order, and a job takes no
// further input while this many wait, so that what is held does not grow
// with the list.
inline constexpr std::size_t ends_held_at_most = 64;

// Runs the survey: `options` are the command line's, for every input.
// Returns the exit status: 0 when every input converted or was done
// already, 1 when any failed or was refused (or standard output or the
// manifest could not be written), 2 for operands that clash.
int run_survey(const survey_job& job, const command_line& options);

}  // namespace tarnvik
