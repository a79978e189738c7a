// The summary of a survey converted into a folder (tarnvik INPUT... DIR/),
// read from the manifests in DIR through the manifest's own code: each
// input's current line (in whichever manifest: the one that made the file
// under its output's name, else the latest written), its output present
// as that line made it, the failures with their reasons, the totals, and
// the temporary files of runs in DIR.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "manifest/manifest.hpp"
#include "manifest/output_lines.hpp"

namespace tarnvik {

// One manifest file of the folder, as read.
struct manifest_file {
    std::string name;  // its file name in the folder
    std::vector<manifest_entry> entries;
    std::size_t unreadable = 0;  // lines that are not whole
};

// An input whose current line says it did not convert, or whose output is
// not as that line recorded.
struct survey_trouble {
    std::string input;
    std::string what;  // the reason, or what is wrong with the output
};

// The temporary files in the folder: those of runs converting into it now,
// and those left by runs that did not end, which the next run removes.
struct survey_temporaries {
    std::size_t runs_going = 0;
    std::size_t files_left = 0;
    std::int64_t bytes_left = 0;
};

struct survey_summary {
    std::size_t manifests = 0;
    std::size_t inputs = 0;  // each input once, however spelled
    std::size_t converted = 0;
    std::size_t failed = 0;
    std::size_t refused = 0;
    std::size_t outputs_missing = 0;  // converted, but the output is not as recorded
    std::size_t unreadable_lines = 0;
    std::int64_t traces = 0;  // in the outputs as recorded
    std::int64_t bytes = 0;
    std::vector<survey_trouble> troubles;  // in the order the manifests name the outputs
    survey_temporaries temporaries;
};

// What stands under an output's file name in the folder now.
using output_state_of = std::function<file_state(const std::string& file_name)>;
// The checksum of an output's first `size` bytes by the digest `by`;
// false when they cannot be read.
using output_sum_of = std::function<bool(const std::string& file_name, checksum_kind by,
                                         std::int64_t size, std::uint64_t& sum)>;

// Gathers the summary: for each input its current line counts; an output
// the line made (the same file, untouched) is as recorded, and one of its
// size that is another file, or that a line of an earlier version names,
// is read for its checksum.
survey_summary summarise_survey(const std::vector<manifest_file>& manifests,
                                const output_state_of& state_of, const output_sum_of& sum_of);

// Prints the summary, then the troubles, or that there are none.
void print_survey_summary(std::FILE* out, const char* dir, const survey_summary& summary);

// Whether the survey is whole: everything converted, every output as
// recorded, every line readable.
bool survey_whole(const survey_summary& summary);

}  // namespace tarnvik
