// The field records of a SEG-Y file (SEG-Y bytes 9-12) as the converter
// reads its traces, one after the other, found by walking the trace
// headers ahead of the conversion. Where the converter writes a record for
// each field record, every trace of a record states how many traces the
// record holds, so each one's size must be known before its first trace is
// written. The walk keeps a table of the field records ahead, of fixed
// size, refilled as the conversion takes them: each refill reads the
// headers the conversion holds in its own input block already, and goes
// further (through a window of the file mapped, kept from one refill to
// the next until the walk ends) only to finish a field record that runs
// past it. So a field record costs the conversion no call to the
// system where it fits the block, and a file of a million field records
// costs no more memory than a file of one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "segy/scan.hpp"

namespace tarnvik {

struct field_record {
    // Its traces the converter writes: a trace read with 0 samples is
    // skipped and counts in none; one whose header is blank stands in the
    // field record before it (or in the first).
    std::int64_t traces = 0;
    std::int64_t number = 0;  // SEG-Y bytes 9-12; 0 where no trace of it gives one
    std::int64_t offset = 0;  // of its first trace's header
};

// Field records found at most in one refill of the table.
inline constexpr std::size_t field_records_ahead = 4096;

struct field_record_walk {
    trace_walk walk;
    field_record open;      // the one being counted; no traces before the first
    bool numbered = false;  // a trace of the open one gave its number
    // Scratch: only found[next, count) are ever read.
    std::array<field_record, field_records_ahead> found;
    std::size_t next = 0;
    std::size_t count = 0;
    bool ended = false;  // the traces have ended: no refill finds more
    int error = 0;       // the system's error number of a failed read
};

// Starts the walk at the file's first trace, reading each trace with its
// own sample count or with the reel's, as the conversion does. The walk
// reads through the scan's workspace, which it takes over: the scan
// is done with it.
void start_field_records(const segy_scan& scan, bool own_counts, scan_workspace& work,
                         field_record_walk& records);

// The next field record, into `record`; false where none is left, or where
// the file could not be read (`records.error` then says why). `held` is
// what the caller holds of the file in memory, from byte `held_offset`.
[[nodiscard]] bool next_field_record(int fd, const segy_scan& scan, scan_workspace& work,
                                     field_record_walk& records, field_record& record,
                                     std::span<const std::uint8_t> held = {},
                                     std::int64_t held_offset = 0);

// Ends the walk: the window of the file it holds mapped is unmapped.
void end_field_records(scan_workspace& work);

}  // namespace tarnvik
