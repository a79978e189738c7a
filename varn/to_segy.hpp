// VARN back to SEG-Y: how a VARN file's traces are written as a SEG-Y
// file of revision 2.0, big-endian, with no extended textual header, so
// that the converter reads it back into the same VARN file. Every VARN
// word that came from a SEG-Y field goes back to that field:
//
//   SEG-Y bytes   VARN word
//   9-12          5   field record number, sign-extended
//   13-16         7   trace number within the field record
//   17-20         91  SSN, as the energy source point number
//   21-24         11  CDP number
//   25-28         13  trace number within the CDP
//   29-30         14  trace identification code
//   31-32         15  vertical sums
//   33-34         16  horizontal stacks
//   37-40         18 / 34  source-receiver distance, unscaled: a 32-bit
//                 integer, or an IBM float where some distance is no
//                 whole number
//   109-110       54  delay in milliseconds, the time scalar (215-216) 1
//   115-116       57  samples
//   117-118       58  sample interval, microseconds
//
// The end-of-record flag (word 87) has no field: a record ends where the
// field record number changes, and the reel's traces per record (SEG-Y
// bytes 3213-3214) gives the records' size, as the converter reads them.
// Pure: functions over headers and byte spans.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "samples/ibm.hpp"
#include "segy/scan.hpp"
#include "segy/value_range.hpp"
#include "varn/output_header.hpp"

namespace tarnvik {

inline constexpr std::size_t segy_text_size = 3200;
inline constexpr std::size_t segy_binary_size = 400;

// The sample formats written: IEEE singles (every value kept, the default)
// or IBM floats, rounded to the nearest.
inline constexpr std::int32_t segy_format_ieee = 5;
inline constexpr std::int32_t segy_format_ibm = 1;

// What the headers of a VARN file hold that decides how it is written,
// gathered trace by trace in one pass (note_for_segy), of fixed size.
struct varn_facts {
    std::int64_t traces = 0;
    std::int64_t empty_traces = 0;  // of 0 samples, which the converter skips
    std::int32_t first_sample_count = 0;
    bool one_sample_count = true;
    std::int32_t first_interval = 0;
    std::int32_t first_data_type = 0;
    bool one_data_type = true;
    // Records as the file holds them: a record ends at a trace whose
    // end-of-record flag (word 87) is 1, or before a trace of another SSN.
    std::int64_t records = 0;                  // begun
    std::int64_t open_traces = 0;              // of the record begun last, so far
    std::int32_t open_channels = 0;            // its word 1
    std::int32_t open_ssn = 0;                 // its SSN
    std::int32_t open_field_record = 0;        // its first trace's word 5
    bool open_flagged = false;                 // the record begun last ended with a flag
    std::int64_t first_record_traces = 0;      // of the first record, once ended
    std::int32_t first_channels = 0;           // word 1 of the first trace
    std::int32_t first_ssn = 0;                // of the first record
    std::int32_t first_field_record = 0;       // word 5 of the first trace
    integer_range record_traces;               // of every record but the last
    integer_range ssns;                        // of the records
    bool channels_one_count = true;            // every trace states first_channels
    bool channels_own_sizes = true;            // every record's traces state its size
    bool ssns_count_up = true;                 // each record's SSN the one before's plus 1
    bool ssns_are_field_records = true;        // each record's SSN its word 5
    bool records_follow_field_records = true;  // a record holds one word 5, its neighbours another
    std::int64_t field_record_runs = 0;        // runs of one word 5, as the converter reads them
    std::int32_t run_field_record = 0;         // of the run being read
    std::int64_t run_traces = 0;               // of the run being read, so far
    std::int64_t first_run_traces = 0;         // of the first run, once ended
    integer_range ended_runs;                  // the traces of every run but the last
    // Distances (word 18 over word 34): whether each is a whole number.
    bool distances_whole = true;
    // Distances (word 18 not 0) with no multiplier (word 34 is 0): no
    // distance can be told from them, and 0 is written.
    std::int64_t distances_without_multiplier = 0;
    // Distances whose IBM float, the middle of what scales to the words,
    // is below 0.001: the converter takes such words for IBM floats only
    // when told.
    std::int64_t distances_below_a_thousandth = 0;
    // Words with no SEG-Y field, not zero, that the SEG-Y file cannot
    // carry: the traces that hold any, and the first of those words.
    std::int64_t traces_with_other_words = 0;
    std::int32_t first_other_word = 0;
};

// Adds a trace's header to the facts; end_for_segy closes the last record.
void note_for_segy(varn_facts& facts, const output_trace_header& header);
void end_for_segy(varn_facts& facts);

// How the file is written: the reel header's fields and the form of the
// distances, decided from its facts.
struct segy_plan {
    std::int32_t format = segy_format_ieee;
    std::int32_t samples_per_trace = 0;
    std::int32_t sample_interval = 0;
    std::int32_t traces_per_record = 0;
    std::int32_t sorting_code = 0;
    bool fixed_length = false;   // every trace has the reel's sample count
    bool distances_ibm = false;  // written as IBM floats, some being no whole number
};

segy_plan plan_segy(const varn_facts& facts, std::int32_t format);

// The trace sorting code (SEG-Y bytes 3229-3230) a VARN data type code
// stands for: the converter's reading reversed (0 as recorded, 1 CDP
// ensemble, 2 horizontally stacked); -1 (other) for a velocity scan, 4,
// and any other code.
std::int32_t sorting_code_of_data_type(std::int32_t data_type);

// The textual header: 40 lines of 80 EBCDIC characters saying where the
// file came from (the VARN file `name`, its traces, samples and interval)
// and naming the fields, its last two lines as revision 2.0 asks.
void write_textual_header(const varn_facts& facts, const segy_plan& plan, const std::string& name,
                          std::span<std::uint8_t, segy_text_size> text);

// The binary reel header, big-endian, with the byte order constant.
void write_reel_header(const segy_plan& plan, std::span<std::uint8_t, segy_binary_size> reel);

// A trace header from a VARN header, big-endian; `number` counts the
// traces from 1 (SEG-Y bytes 1-4 and 5-8).
void write_trace_header(const output_trace_header& header, const segy_plan& plan,
                        std::int64_t number, std::span<std::uint8_t, trace_header_size> out);

// What writing samples as IBM floats did to them.
struct ibm_tally {
    std::int64_t rounded = 0;
    std::int64_t infinite = 0;
    std::int64_t not_a_number = 0;
};

// Samples as VARN holds them (IEEE singles, least significant byte first)
// into `out`, in the plan's format, big-endian; each 4 bytes.
void write_samples(std::span<const std::uint8_t> in, std::int32_t format,
                   std::span<std::uint8_t> out, ibm_tally& tally);

// A character in EBCDIC (code page 037); '?' for one it has none of.
std::uint8_t ebcdic_of(char c);

// What the converter's command line, given no option, reads back from the
// SEG-Y file written: where it makes the same records and SSNs as the
// VARN file's, nothing; else the options that do, or that none does.
struct reading_back {
    bool same = true;
    std::string options;  // "--ssn 500", "--channels 24", "" where none does
    std::string why;      // what differs, in words
};
reading_back read_back(const varn_facts& facts, const segy_plan& plan);

}  // namespace tarnvik
