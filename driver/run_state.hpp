// All storage of one run. Every record exists once, of fixed size; nothing
// is allocated per trace.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/block_files.hpp"
#include "platform/console.hpp"
#include "platform/system.hpp"
#include "samples/sample_conversion.hpp"
#include "segy/field_records.hpp"
#include "segy/reel_header.hpp"
#include "segy/scan.hpp"
#include "segy/trace_header.hpp"
#include "varn/conversion_settings.hpp"
#include "varn/output_header.hpp"
#include "varn/to_segy.hpp"
#include "varn/varn_reader.hpp"

namespace tarnvik {

// How a run ends, which decides what becomes of its files when
// end_run_files puts them in order.
enum class run_outcome {
    // Every trace converted: the output is cut to the traces written, or
    // takes the input's place.
    converted,
    // A trace could not be read or written, or an interrupt stopped the
    // loop: an output keeps the whole traces written before; an input
    // converted in place stays as it was.
    failed,
    // The dialogue did not finish (the answers ran out, or an interrupt
    // came at a question): an output this run created is removed; an
    // input stays as it was.
    abandoned,
    // An answer was refused or the confirmation declined: an output stays
    // as it stands; an input stays as it was.
    refused,
};

// Each way a run ends. Each front end gives each its exit status from a
// table of its own (dialogue_status, command_line_status).
enum class run_end {
    // Every trace converted: the output cut to its length, or in the
    // input's place.
    converted,
    // The dialogue stopped before converting, as answered: a declined
    // confirmation, a sample format it does not read, a refused fixed
    // length.
    declined,
    // Nothing converted: a file, an answer or an option cannot be used.
    refused,
    // A trace could not be read or written, or the output could not be
    // cut, closed or put in place.
    failed,
    // The dialogue's answers ran out before it was complete.
    answers_ended,
    // An interrupt (SIGINT, SIGTERM, SIGHUP): the program ends by it.
    interrupted,
    // Every trace converted, but the output could not be reopened by its
    // name to cut it to its length: what the name leads to is left alone.
    output_not_reopened,
};

// A step either lets the run go on or ends it, one way or another.
struct step {
    bool ends = false;
    run_end ending = run_end::converted;
    run_outcome outcome = run_outcome::converted;
};
inline constexpr step go_on{};
constexpr step end_run(run_end ending, run_outcome outcome) {
    return {true, ending, outcome};
}

// The record counting state of the trace loop.
struct record_state {
    std::int32_t record_trace_counter = 0;  // traces written so far in the current record
    // The traces the current record holds: the channel count, or those of
    // its field record.
    std::int32_t record_size = 0;
    std::int32_t current_ssn = 0;  // SSN of the record being written
    std::int64_t traces_written = 0;
    std::int64_t traces_skipped = 0;  // of no samples
    std::int64_t records = 0;         // begun
    integer_range record_sizes;       // of those begun, where each is a field record's
    integer_range ssns;               // of those begun
};

// Where a trace waiting to be written begins, and how much console text had
// been printed when its header was built: a failed write-out is reported at
// the trace it reached.
// Set whole as each trace is placed; no default, so that the ring of them
// costs nothing to make.
struct trace_mark {
    std::int64_t start;
    std::int64_t console_mark;
};

inline constexpr std::size_t largest_output_trace = output_header_size + 4 * sample_buffer_capacity;
static_assert(largest_output_trace < output_block_size);
// One mark for each trace the output blocks can hold, the shortest traces
// included: a header alone, as a SEG-Y trace of no samples is written.
inline constexpr std::size_t trace_mark_capacity =
    output_block_count * (output_block_size / output_header_size + 1);

// A run's files and what it holds of them: the input and its lock (in
// place), the output and its lock, the writer thread, the temporary file
// and the input's directory. They are opened by the dialogue and ended
// once, in order, by end_run_files.
struct placement {
    input_file input;
    output_file output;
    bool output_open = false;
    bool in_place = false;        // the output replaces the input at the end
    bool created_output = false;  // this run created the output file
    const char* input_name = nullptr;
    const char* output_name = nullptr;  // in place: the input's
    file_identity input_identity;
    file_identity output_identity;
    // Where the input lies (0 for found, or the system's reason why not),
    // and what its replacement could not take over when converted in place.
    file_place input_place;
    int input_place_error = 0;
    kept_attributes kept;
    std::int64_t read_position = 0;   // the next input trace
    std::int64_t write_position = 0;  // the next output trace
    std::int64_t next_trace = 1;      // its number, counted from 1
    // The traces not yet known to be written, oldest first: a ring, counted
    // from the start of the run. Only the marks from first_mark to end_mark
    // are ever read, each set first.
    std::array<trace_mark, trace_mark_capacity> marks;
    std::uint64_t first_mark = 0;
    std::uint64_t end_mark = 0;
};

// What a run that writes SEG-Y (--to-segy) holds: the walk over the VARN
// file's headers before anything is written, what it found, how the file
// is written, and what IBM floats did to the samples.
struct segy_writing {
    varn_reader reader;
    varn_trace trace;
    problem_log problems;
    varn_facts facts;
    segy_plan plan;
    ibm_tally tally;
    output_trace_header header{};
    std::int64_t traces_written = 0;
};

struct run_state {
    console con;
    conversion_settings settings;
    reel_summary reel;
    input_trace_header trace_in;
    output_trace_header trace_out{};
    record_state record;
    placement place;
    segy_scan scan;  // of the input, read from the command line
    // The input's field records, found ahead of the trace loop where each
    // is a record.
    field_record_walk field_records;
    segy_writing writing;  // where the run writes SEG-Y
};

}  // namespace tarnvik
