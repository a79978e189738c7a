// The inspector's reports as JSON (tarnvik-inspect --json), for scripts
// and notebooks: one object of the same values the text reports show,
// gathered from the same records. Its members are listed in README and in
// the manual page of tarnvik-inspect.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "inspect/segy_report.hpp"
#include "inspect/summary.hpp"
#include "inspect/survey_summary.hpp"
#include "segy/scan.hpp"
#include "segy/suggestions.hpp"
#include "varn/varn_reader.hpp"

namespace tarnvik {

// The summary of a VARN file and its problems, as one JSON object and a
// line break.
std::string varn_summary_json(const std::string& name, std::int64_t file_size,
                              const varn_summary& summary, const problem_log& problems);

// The report of a SEG-Y file: the scan, the warnings, the dialogue's
// suggested answers or why it refuses the file, and the command line with
// its defaults or why it refuses the file. The file is described as the
// dialogue reads it (`scan`), the command line as it reads the file
// (`command_line`), as print_segy_report takes them.
std::string segy_report_json(const std::string& name, const segy_scan& scan,
                             const command_line_reading& command_line,
                             const suggested_answers& answers,
                             const std::vector<std::string>& warnings);

// The summary of a survey's folder.
std::string survey_summary_json(const std::string& dir, const survey_summary& summary);

}  // namespace tarnvik
