// The folder form of the command line,
//
//     tarnvik [OPTIONS] INPUT... DIR/
//
// each INPUT converted into DIR/NAME.varn with the options given, one
// after another in this process. Each output is made under a temporary
// name in DIR and renamed into place when whole; a line of the manifest is
// added as each input ends; a rerun converts only what is not done. One
// sync of the file system at the end makes the outputs durable.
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

// The temporary name an output is made under, beside it in DIR.
std::string temporary_name_for(const std::string& output);

// Runs the survey: `options` are the command line's, for every input.
// Returns the exit status: 0 when every input converted or was done
// already, 1 when any failed or was refused, 2 for operands that clash.
int run_survey(const survey_job& job, const command_line& options);

}  // namespace tarnvik
