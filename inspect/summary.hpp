// The summary of a VARN file: what its trace headers hold, in ranges, and
// what its samples amount to, gathered trace by trace in one pass.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include "segy/value_range.hpp"
#include "varn/varn_reader.hpp"

namespace tarnvik {

struct varn_summary {
    // Whether the records' channel counts are checked against the traces
    // they hold: where the summary is shown. The table and the figure show
    // the words as they stand.
    bool checks_channels = true;
    std::int64_t traces = 0;
    integer_range sample_count;
    integer_range sample_interval;
    integer_range delay;  // word 54, milliseconds
    integer_range data_type_code;
    integer_range channel_count;
    integer_range ssn;
    integer_range multiplier;
    real_range distance;
    std::int64_t traces_without_multiplier = 0;  // word 34 is 0: no distance to tell
    // Records: a trace whose end-of-record flag (word 87) is 1 completes
    // one; a trace of another SSN (word 91) begins the next, and the one
    // before is cut short (as the last record of one conversion is, where
    // another conversion follows it in the same file).
    std::int64_t complete_records = 0;
    integer_range complete_traces;              // the traces each complete record holds
    std::int64_t cut_records = 0;               // cut short by the next one's SSN
    std::int64_t traces_after_last_record = 0;  // of a record not complete (yet)
    std::int16_t open_record_ssn = 0;
    std::int16_t last_record_ssn = 0;  // the SSN of the record begun last
    std::int32_t record_channels = 0;  // word 1 of the first trace of the record begun last
    // Trace types: seismic (1), dead (2) and any other code.
    std::int64_t seismic_traces = 0;
    std::int64_t dead_traces = 0;
    std::int64_t other_type_traces = 0;
    integer_range other_types;
    // Amplitudes of every finite sample. The squares are summed for each
    // trace (in lanes, sample_loops.hpp), the traces' sums into a partial
    // sum of up to squares_partial_traces traces, and the partial sums into
    // the file's: up to two million traces no sum takes more than about two
    // thousand terms, and the rounding of a billion traces stays below
    // 10^-9 of the sum, far from the seven digits printed.
    std::int64_t samples = 0;
    double amplitude_low = 0;
    double amplitude_high = 0;
    double sum_of_squares = 0;
    double partial_squares = 0;
    std::int64_t partial_traces = 0;
};

inline constexpr std::int64_t squares_partial_traces = 1024;

// Adds a trace to the summary. A record whose SSN (word 2) repeats or goes
// below the SSN of the record before it is noted as a problem at its first
// trace: a converter counts its records up, so the SSNs start again there,
// as where a survey was converted twice into one output. Where the summary
// checks channels, so is a record that breaks what a converter writes:
// every trace of a record states the traces it holds (word 1), and a
// complete record holds that many.
void add_to_summary(const varn_trace& trace, varn_summary& summary, problem_log& problems);

// After the last trace: a file with no trace is noted as a problem, as is
// (where the summary checks channels) a last record of more traces than its
// traces state.
void end_summary(const varn_summary& summary, problem_log& problems);

// Prints the summary, then the problems found or that there are none.
void print_summary(std::FILE* out, const char* name, std::int64_t file_size,
                   const varn_summary& summary, const problem_log& problems);

// Prints the problems kept, one to a line after `prefix`, and how many
// more there are.
void print_problems(std::FILE* out, const char* prefix, const problem_log& problems);

}  // namespace tarnvik
