// What a user must know about a SEG-Y file before converting it, in words:
// the warnings, each with the SEG-Y bytes it rests on, the report that
// shows the scan and the suggested answers with their reasons, and a
// complete answers file for the converter.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "segy/remedies.hpp"
#include "segy/scan.hpp"
#include "segy/suggestions.hpp"

namespace tarnvik {

// The file as the converter's command line reads it: its scan, the file
// scanned in the other byte order where its byte order constant and its
// reel header disagree (else nullptr), the options the report was told
// of, and the answers they give (command_line_answers).
struct command_line_reading {
    const segy_scan& scan;
    const segy_scan* turned;
    command_choices given;
    suggested_answers answers;
};

// Why the command line refuses the file, and the options that convert it;
// empty where it converts the file as it stands.
std::string command_refusal_text(const command_line_reading& command_line);

// `scan` is the file as the dialogue reads it, `command_line` as the
// command line does: the same scan unless the dialogue reads the file
// against its byte order constant (dialogue_reads_against_constant).
std::vector<std::string> segy_warnings(const segy_scan& scan,
                                       const command_line_reading& command_line,
                                       const suggested_answers& answers);

// Why no answer converts the file as it stands; empty when one does.
std::string refusal_text(const segy_scan& scan, const suggested_answers& answers);

// The report: the scan, the warnings, the dialogue's suggested answers
// (or why it cannot convert the file) and the command line that converts
// it, its defaults written out, or why it does not and what converts it.
// The file is shown as the dialogue reads it (`scan`); the command line's
// part follows `command_line`, as segy_warnings takes them.
void print_segy_report(std::FILE* out, const char* name, const segy_scan& scan,
                       const command_line_reading& command_line, const suggested_answers& answers,
                       const std::vector<std::string>& warnings);

// The converter's command line converting `input` into `output` with the
// answers it takes by default, each written out as its option, the names
// quoted for a POSIX shell where they need it.
std::string command_line_text(const segy_scan& scan, const suggested_answers& command_line,
                              const std::string& input, const std::string& output);

// The converter's answers, one line a question, converting `input` into
// `output`; `same_file` when the output is the input (converted in place,
// after its confirmation). Only for a file that is not refused.
void print_answers(std::FILE* out, const char* input, const char* output, bool same_file,
                   const suggested_answers& answers);

}  // namespace tarnvik
