// The summary of a survey converted into a folder (tarnvik INPUT... DIR/),
// read from the manifests in DIR through the manifest's own code: every
// input converted exactly once, its output present with the size
// recorded, the failures with their reasons, and the totals.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "manifest/manifest.hpp"

namespace tarnvik {

// One manifest file of the folder, as read.
struct manifest_file {
    std::string name;  // its file name in the folder
    std::vector<manifest_entry> entries;
    std::size_t unreadable = 0;  // lines that are not whole
};

// An input whose last line (in the manifest that names it last) says it
// did not convert, or whose output is not as recorded.
struct survey_trouble {
    std::string input;
    std::string what;  // the reason, or what is wrong with the output
};

struct survey_summary {
    std::size_t manifests = 0;
    std::size_t inputs = 0;  // distinct inputs named
    std::size_t converted = 0;
    std::size_t failed = 0;
    std::size_t refused = 0;
    std::size_t outputs_missing = 0;  // converted, but the output is gone or not its size
    std::size_t converted_twice = 0;  // converted in the manifests of two shards
    std::size_t unreadable_lines = 0;
    std::int64_t traces = 0;  // in the outputs of the inputs converted
    std::int64_t bytes = 0;
    std::vector<survey_trouble> troubles;  // in the order of the manifests
};

// The size of an output now, by its file name in the folder; -1 where it
// is missing.
using output_size_of = std::function<std::int64_t(const std::string& file_name)>;

// Gathers the summary: for each input the last line about it counts, and
// its output is looked for in the folder under the output's file name.
survey_summary summarise_survey(const std::vector<manifest_file>& manifests,
                                const output_size_of& size_of);

// Prints the summary, then the troubles, or that there are none.
void print_survey_summary(std::FILE* out, const char* dir, const survey_summary& summary);

// Whether the survey is whole: everything converted exactly once, every
// output as recorded, every line readable.
bool survey_whole(const survey_summary& summary);

}  // namespace tarnvik
