// What to answer the converter's dialogue for a SEG-Y file, judged from
// its headers: the answers, why each, the warnings a user must see before
// converting, the report that shows it all, and a complete answers file
// for the converter.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "inspect/segy_survey.hpp"

namespace tarnvik {

// Choices the data cannot tell, given on the command line.
struct answer_choices {
    std::int32_t data_type = 0;  // VARN data type code: 0, 1, 2 or 4
    bool ssn_given = false;
    std::int32_t ssn = 0;
};

struct suggested_answers {
    std::int32_t data_type = 0;
    bool asks_channels = false;          // the reel gives no traces per record
    std::int32_t channels = 0;           // the answer to that question
    std::int32_t reported_channels = 0;  // the override: 0 keeps the count shown
    bool distances_valid = false;
    bool distances_ibm = false;
    bool force = false;  // trust each trace's own sample count
    std::int32_t ssn = 0;
    bool converts = false;  // the converter accepts the format and reads to the end
    std::int64_t traces_converted = 0;
    std::string why_channels;
    std::string why_distances;
    std::string why_force;
    std::string why_ssn;
};

suggested_answers suggest_answers(const segy_survey& survey, const answer_choices& choices);

// What a user must know before converting, each with the SEG-Y bytes it
// rests on.
std::vector<std::string> segy_warnings(const segy_survey& survey, const suggested_answers& answers);

void print_segy_report(std::FILE* out, const char* name, const segy_survey& survey,
                       const suggested_answers& answers, const std::vector<std::string>& warnings);

// The converter's answers, one line a question, converting `input` into
// `output`; `same_file` when the output is the input (converted in place,
// after its confirmation).
void print_answers(std::FILE* out, const char* input, const char* output, bool same_file,
                   const segy_survey& survey, const suggested_answers& answers);

}  // namespace tarnvik
