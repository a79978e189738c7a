// What a SEG-Y file holds, read from its headers alone before converting
// it: the textual and binary reel headers, and a walk over the trace
// headers by the converter's own rule, once with the reel's sample count
// and once with each trace's own, gathering what the dialogue's answers
// depend on. One pass, header bytes only, constant memory.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "inspect/value_range.hpp"
#include "segy/reel_header.hpp"

namespace tarnvik {

enum class text_encoding { ebcdic, ascii, zeros, unknown };

inline constexpr std::size_t text_header_size = 3200;
inline constexpr std::size_t text_lines = 40;
inline constexpr std::size_t text_line_length = 80;

// SEG-Y bytes 3501-3502 (revision) and 3505-3506 (extended textual headers).
inline constexpr std::size_t revision_offset = 3500;
inline constexpr std::size_t extended_headers_offset = 3504;

// One walk over the traces as the converter reads them.
struct trace_walk {
    bool own_counts = false;    // each trace's own sample count, or the reel's where they differ
    std::int64_t position = 0;  // of the next trace header
    std::int64_t whole_traces = 0;
    std::int64_t empty_traces = 0;  // a sample count of 0: skipped, not written
    std::int64_t fragment = 0;      // bytes after the last whole trace, fewer than a header
    bool ended = false;
    // The converter stops with "Error during data read" at this trace: its
    // sample count is negative, or its samples run past the end of the file.
    bool stops = false;
    std::int64_t stop_trace = 0;   // counted from 1
    std::int64_t stop_offset = 0;  // of its header
    std::int32_t stop_count = 0;   // the sample count it is read with
};

// The readings of SEG-Y bytes 37-40 (source-receiver distance).
struct distance_readings {
    std::int64_t zero = 0;  // fields of four zero bytes
    std::int64_t nonzero = 0;
    integer_range as_int16;             // bytes 39-40
    integer_range as_int32;             // bytes 37-40
    real_range as_ibm;                  // bytes 37-40, IBM floats
    std::int64_t int32_modest = 0;      // nonzero fields within a survey's offsets
    std::int64_t ibm_sane = 0;          // nonzero fields whose IBM reading is a plausible distance
    std::int64_t upper_half_spare = 0;  // nonzero fields whose bytes 37-38 only extend 39-40's sign
};

// What the trace headers hold, gathered along one walk.
struct trace_headers {
    std::int64_t counts_differing = 0;            // traces whose own count is not the reel's
    integer_range differing_counts;               // the counts they state
    std::array<std::int64_t, 65536> trace_ids{};  // traces of each identification code
    integer_range field_records;
    std::int64_t first_field_record = 0;
    std::int64_t field_record_runs = 0;  // runs of traces sharing a field record number
    std::int64_t first_run_length = 0;
    std::int64_t common_run_length = 0;  // of every run but the last, when they agree; else 0
    std::int64_t current_run_length = 0;
    std::int64_t last_field_record = 0;
    bool run_lengths_agree = true;
    integer_range delays;     // SEG-Y bytes 109-110, milliseconds
    integer_range intervals;  // SEG-Y bytes 117-118, microseconds
    distance_readings distances;
};

struct segy_survey {
    std::int64_t size = 0;  // of the whole file
    text_encoding encoding = text_encoding::unknown;
    std::array<std::string, text_lines> text;  // the textual header, line by line, as UTF-8
    reel_summary reel;
    std::int32_t format_word = 0;  // SEG-Y bytes 3225-3226 as a big-endian number
    std::int32_t revision = 0;
    std::int32_t extended_headers = 0;  // signed: -1 for a variable number
    std::int32_t reel_bytes_per_sample = 4;

    trace_walk by_reel;  // the converter's reading when each trace's count is not trusted
    trace_walk by_own;   // ... when it is
    // Each trace's own count reads the file better: it reads to the end
    // where the reel's does not, or skips no trace for want of samples, or
    // leaves fewer bytes behind.
    bool own_counts_better = false;
    trace_headers headers;  // along the better of the two walks
};

// Whether the file starts as a VARN file does: the marker 0x55AA at bytes
// 118-119 of its first trace header, or of its second where the first is
// damaged.
bool looks_like_varn(int fd, std::int64_t size);

// Whether the file starts with a SEG-Y reel header: 3600 bytes or more,
// with a textual header of EBCDIC or ASCII text, or a format code in the
// binary header (in either byte order).
bool looks_like_segy(int fd, std::int64_t size);

// Reads the reel header and walks the trace headers. Returns 0, or the
// system's error number.
int survey_segy(int fd, std::int64_t size, segy_survey& survey);

}  // namespace tarnvik
