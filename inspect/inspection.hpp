// The inspections tarnvik-inspect makes, one for each kind of file it is
// given (a SEG-Y file, a VARN file, the folder of a survey's outputs), and
// the storage they share. The program's door chooses which.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "inspect/figure.hpp"
#include "inspect/options.hpp"
#include "inspect/picture_file.hpp"
#include "inspect/section_grid.hpp"
#include "inspect/summary.hpp"
#include "platform/progress.hpp"
#include "samples/sample_conversion.hpp"
#include "segy/scan.hpp"
#include "varn/varn_reader.hpp"

namespace tarnvik {

// All storage of an inspection; nothing is allocated per trace. The file
// is open in `reader` before an inspection of a file begins.
struct inspection {
    varn_reader reader;
    varn_trace trace;
    problem_log problems;
    varn_summary summary;
    section_grid section;
    picture_file picture;
    figure_subject subject;
    // A trace's samples with gain applied, and the gain's own room.
    std::array<float, sample_buffer_capacity> gained{};
    std::array<float, sample_buffer_capacity> gain_scratch{};
    segy_scan segy;
    // The file scanned in the other byte order, where its byte order
    // constant and its reel header disagree: as --byte-order would read it,
    // and, where the constant reads little-endian, as the dialogue reads it.
    segy_scan segy_turned;
    progress_line progress;
};

// A SEG-Y file: the report, or the answers file for the converter.
int inspect_segy(const inspect_options& chosen, inspection& run);

// A VARN file: the summary, the table of its trace headers, or a figure.
int inspect_varn(const inspect_options& chosen, inspection& run);

// The manifests of a survey in a folder, by their file names; none where
// the folder is no survey's or cannot be read.
std::vector<std::string> manifests_in(const char* dir);

// A folder of a survey's outputs: the summary of its manifests `names`.
int inspect_folder(const inspect_options& chosen, std::vector<std::string> names);

}  // namespace tarnvik
