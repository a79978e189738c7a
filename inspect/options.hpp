// tarnvik-inspect's command line: which file, and what to show of it,
// read with CLI11; and the exit statuses every inspection ends with.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "inspect/figure.hpp"
#include "inspect/figure_format.hpp"
#include "segy/suggestions.hpp"

namespace tarnvik {

// 0 when there is nothing to warn about, 1 when problems or warnings were
// found, 2 when the command line is wrong or a file cannot be read or
// written.
inline constexpr int status_well_formed = 0;
inline constexpr int status_problems = 1;
inline constexpr int status_trouble = 2;

struct inspect_options {
    std::string file;
    bool headers = false;
    bool json = false;  // the report as one JSON object
    std::string image;  // empty: no figure
    figure_format format = figure_format::png;
    figure_options figure;
    bool figure_given = false;   // a figure option was given
    std::string answers_output;  // --answers: the converter's output name
    bool answers_given = false;
    answer_choices choices;
    bool choices_given = false;
    std::int64_t first_trace = 1;
    std::int64_t last_trace = INT64_MAX;
    bool traces_given = false;
};

// Reads the arguments into `chosen`. Returns 0 to go on, or the exit
// status to end with: 0 after --help (printed, and `help` set), 2 for a
// wrong command line (said on standard error).
int parse_inspect_options(int argc, char** argv, inspect_options& chosen, bool& help);

// Where a walk over the file shows its progress: standard error, when it
// is a terminal; but not while the table's rows go to a terminal, where
// they show how far the walk has come. nullptr: nowhere.
std::FILE* progress_terminal(const inspect_options& chosen);

}  // namespace tarnvik
