// The command line's other way (--to-segy): a VARN file written as SEG-Y
// revision 2.0 (varn/to_segy.hpp says how). Its headers are walked first:
// a file that is no whole VARN file is refused before anything is
// created, and what they hold decides the reel header. Then its traces go
// through the same blocks and writer as a conversion's, at the speed of
// copying them, the samples turned big-endian (or IBM).
#pragma once

#include "driver/command_line.hpp"
#include "driver/run_state.hpp"

namespace tarnvik {

// Writes the VARN file open in `run.place.input` as SEG-Y into the output
// the settings name. Ends with the files left for end_run_files.
[[nodiscard]] step write_segy(const command_line& line, run_state& run);

// What the command line tells of a VARN file it wrote as SEG-Y, on
// standard error: what the SEG-Y file cannot carry, what IBM floats did to
// the samples, and what the converter reads back from it where that is
// not the VARN file's words, with the options that read it back so.
void report_segy_notices(console& con, const run_state& run, const char* name, const char* output);

// The line that ends a run that wrote SEG-Y: "a.varn: 96 traces written as
// SEG-Y into b.sgy (revision 2.0, format 5, IEEE floats); b.sgy is N bytes".
void say_segy_written(std::FILE* out, const run_state& run, const char* input, const char* output,
                      bool regular);

}  // namespace tarnvik
