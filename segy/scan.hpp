// What a SEG-Y file holds, read from its headers alone: the reel header in
// the byte order the file is written in, where its first trace starts
// after any extended textual headers, and two walks over its trace headers
// by the converter's own rule, once with the reel's sample count and once
// with each trace's own, gathering what the answers of a conversion depend
// on. One pass, header bytes only, fixed-size records, nothing allocated.
//
// The inspector reports it; a conversion chooses its answers from it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/progress.hpp"
#include "platform/system.hpp"
#include "segy/reel_header.hpp"
#include "segy/trace_header.hpp"
#include "segy/value_range.hpp"

namespace tarnvik {

enum class text_encoding { ebcdic, ascii, zeros, unknown };

inline constexpr std::size_t text_header_size = 3200;      // SEG-Y bytes 1-3200
inline constexpr std::size_t extended_header_size = 3200;  // each extended textual header
inline constexpr std::size_t text_lines = 40;
inline constexpr std::size_t text_line_length = 80;

// Reel header fields beyond the four the converter takes.
inline constexpr std::size_t format_word_offset = 3224;          // SEG-Y bytes 3225-3226
inline constexpr std::size_t sorting_code_offset = 3228;         // SEG-Y bytes 3229-3230
inline constexpr std::size_t byte_order_constant_offset = 3296;  // SEG-Y bytes 3297-3300
inline constexpr std::size_t revision_offset = 3500;             // SEG-Y bytes 3501-3502
inline constexpr std::size_t extended_headers_offset = 3504;     // SEG-Y bytes 3505-3506
static_assert(format_word_offset + 1 == format_code_offset);

// The SEG-Y sample formats and the bytes of one sample; 0 for a code that
// is no format.
constexpr std::int32_t segy_sample_size(std::int32_t format_code) {
    switch (format_code) {
        case 1:   // IBM floating point
        case 2:   // 32-bit integer
        case 4:   // fixed point with gain
        case 5:   // IEEE single
        case 10:  // unsigned 32-bit integer
            return 4;
        case 3:   // 16-bit integer
        case 11:  // unsigned 16-bit integer
            return 2;
        case 6:   // IEEE double
        case 9:   // 64-bit integer
        case 12:  // unsigned 64-bit integer
            return 8;
        case 7:   // 24-bit integer
        case 15:  // unsigned 24-bit integer
            return 3;
        case 8:   // 8-bit integer
        case 16:  // unsigned 8-bit integer
            return 1;
        default:
            return 0;
    }
}

// The binary reel header's fields read in one byte order.
struct reel_reading {
    std::int32_t format_code = 0;        // SEG-Y bytes 3225-3226
    std::int32_t samples_per_trace = 0;  // SEG-Y bytes 3221-3222, unsigned
    std::int32_t sample_interval = 0;    // SEG-Y bytes 3217-3218, unsigned, microseconds
    std::int32_t traces_per_record = 0;  // SEG-Y bytes 3213-3214, unsigned
    std::int32_t sorting_code = 0;       // SEG-Y bytes 3229-3230, signed
    std::int32_t revision = 0;           // SEG-Y bytes 3501-3502, as stored
    std::int32_t extended_headers = 0;   // SEG-Y bytes 3505-3506, signed: -1 for a variable number
};

reel_reading read_reel_fields(std::span<const std::uint8_t, reel_header_size> reel,
                              byte_order order);

// A reel reading is plausible when its format code is a SEG-Y format and
// its sample count and interval are not zero.
bool plausible_reel(const reel_reading& reading);

// The code of a 3200-byte text: EBCDIC or ASCII when nine bytes in ten of
// those that are not NUL, and 16 at least, are text of that code (NUL
// bytes pad some headers); all zeros; or neither.
text_encoding encoding_of(std::span<const std::uint8_t, text_header_size> text);

// The 16- and 32-bit fields of a trace header in the file's byte order.
std::uint16_t field16(const input_trace_header& header, std::size_t offset, byte_order order);
std::uint32_t field32(const input_trace_header& header, std::size_t offset, byte_order order);

// The value of an IBM float, exactly, in double precision (which holds
// every IBM value, also those beyond the range of a single).
double ibm_value(std::uint32_t word);

enum class trailing_kind { none, zeros, out_of_line };

// The most samples a VARN trace holds: its count is a signed word.
inline constexpr std::int32_t varn_samples_most = 32767;
// The most traces a VARN record's channel count (word 1) states.
inline constexpr std::int32_t record_traces_most = 32767;

// One walk over the traces as the converter reads them.
struct trace_walk {
    bool own_counts = false;    // each trace's own sample count, or the reel's where they differ
    std::int64_t position = 0;  // of the next trace header
    std::int64_t whole_traces = 0;
    std::int64_t empty_traces = 0;  // a sample count of 0: skipped, not written
    // Bytes after the last whole trace that are not read as a trace: fewer
    // than a header, or bytes that start with a header of no trace
    // (trailing_header).
    std::int64_t fragment = 0;
    // What stands where the walk ended: a trace header of zero bytes, or
    // one out of line (its sample interval, SEG-Y bytes 117-118, neither
    // the reel's nor the first trace's) whose samples would run past the
    // end of the file. Padding or junk a writer left after the traces, not
    // a trace: the walk ends before it and leaves its bytes out.
    trailing_kind trailing_header = trailing_kind::none;
    // Whole traces whose own sample count (SEG-Y bytes 115-116) is not the
    // reel's: where any is, the walk may have read samples as headers, and
    // no header is taken for padding.
    std::int64_t counts_other = 0;
    // The sample count the last whole trace was read with: 0 for a trace
    // skipped, not written.
    std::int32_t last_count = 0;
    // Traces whose header is all zero bytes, read with the reel's count
    // because the traces after them stand in line: a trace whose header
    // was blanked, not the end of the traces. The first of them, counted
    // from 1, and its byte.
    std::int64_t blank_traces = 0;
    std::int64_t first_blank_trace = 0;
    std::int64_t first_blank_offset = 0;
    bool last_blank = false;  // the last whole trace is one of them
    // The run of blank headers the walk is in, looked through once: where
    // the first header after it that is not blank stands, and whether
    // traces in line follow the run there. Every blank header before that
    // byte has the same answer.
    std::int64_t blank_run_end = 0;
    bool blank_run_followed = false;
    // Headers of whole traces whose sample interval (SEG-Y bytes 117-118)
    // is neither the reel's nor the first trace's: bytes of samples read as
    // a header, where the walk has lost the traces.
    std::int64_t odd_headers = 0;
    // Of those, the ones read with samples, which the converter writes: a
    // header out of line read with none is skipped, and writes nothing.
    std::int64_t odd_written = 0;
    std::int64_t last_odd_trace = 0;  // the last of those headers, counted from 1
    std::int32_t first_interval = 0;  // of the first trace's header
    bool ended = false;
    // The converter stops with "Error during data read" at this trace: its
    // samples run past the end of the file.
    bool stops = false;
    std::int64_t stop_trace = 0;        // counted from 1
    std::int64_t stop_offset = 0;       // of its header
    std::int32_t stop_count = 0;        // the sample count it is read with, unsigned
    bool stop_count_from_reel = false;  // that count is the reel's (SEG-Y bytes 3221-3222)
    // The first trace read with more samples than a VARN trace holds, which
    // the converter cannot read (it reads the count as a signed word);
    // long_trace is 0 when none is.
    std::int64_t long_trace = 0;  // counted from 1
    std::int64_t long_offset = 0;
    std::int32_t long_count = 0;
    bool long_count_from_reel = false;  // the converter reads it with the reel's count
};

// The least distance an IBM float in SEG-Y bytes 37-40 is taken for, read
// as the distance; anything smaller is more likely some other number.
inline constexpr double least_ibm_distance = 1e-3;

// The readings of SEG-Y bytes 37-40 (source-receiver distance).
struct distance_readings {
    std::int64_t zero = 0;  // fields of four zero bytes
    std::int64_t nonzero = 0;
    integer_range as_int16;             // bytes 39-40
    integer_range as_int32;             // bytes 37-40
    real_range as_ibm;                  // bytes 37-40, IBM floats
    std::int64_t int32_modest = 0;      // nonzero fields within a seismic line's offsets
    std::int64_t ibm_sane = 0;          // nonzero fields whose IBM reading is a plausible distance
    std::int64_t upper_half_spare = 0;  // nonzero fields whose bytes 37-38 only extend 39-40's sign
};

// What the trace headers hold, gathered along one walk.
struct trace_headers {
    std::int64_t traces = 0;            // headers read
    std::int64_t counts_differing = 0;  // traces whose own count is not the reel's
    integer_range differing_counts;     // the counts they state
    // Field record numbers (SEG-Y bytes 9-12) and the runs of traces that
    // share one, over the traces converted: a trace read with 0 samples is
    // skipped, not written, and counts in no record.
    integer_range field_records;
    // The other numbers of 4 bytes a VARN word takes the low 16 bits of,
    // over the traces converted: trace numbers within the field record
    // (SEG-Y bytes 13-16), CDP numbers (21-24) and trace numbers within
    // the CDP (25-28).
    integer_range field_trace_numbers;
    integer_range cdp_numbers;
    integer_range cdp_trace_numbers;
    std::int64_t first_field_record = 0;
    std::int64_t last_field_record = 0;
    std::int64_t field_record_runs = 0;
    std::int64_t first_run_length = 0;
    integer_range run_lengths;  // of every run but the last, which may be cut short
    std::int64_t current_run_length = 0;
    // Traces of blank headers before the first field record number: they
    // count in the first run.
    std::int64_t blank_before_first_run = 0;
    integer_range delays;  // SEG-Y bytes 109-110 as the converter copies them
    // The delays in milliseconds, as SEG-Y defines them: the word with its
    // time scalar (SEG-Y bytes 215-216) applied where that is one.
    real_range delays_ms;
    integer_range intervals;  // SEG-Y bytes 117-118, microseconds
    // Delays with a time scalar (SEG-Y bytes 215-216, a power of ten): the
    // delay word alone does not give their time in milliseconds.
    std::int64_t scaled_delays = 0;
    std::int32_t first_scaled_delay = 0;
    std::int32_t first_time_scalar = 0;
    // Delays whose scaled time is not a whole millisecond or does not fit
    // the VARN delay word, and the first of them (its trace counted from 1).
    std::int64_t unwritable_delays = 0;
    std::int64_t first_unwritable_trace = 0;
    std::int32_t unwritable_delay = 0;
    std::int32_t unwritable_scalar = 0;
    distance_readings distances;
};

// Traces of each identification code (SEG-Y bytes 29-30), by the code's
// 16 bits read unsigned. A file holds a handful of codes, so only the
// counts from `low` to `high` are kept, each set to 0 as the range first
// takes it in: a tally is cleared and copied at the cost of that range,
// not of all 65536 codes, for each of the thousands of files of a survey.
struct trace_id_tally {
    // Scratch: only counts[low, high] are ever read.
    std::array<std::int64_t, 65536> counts;
    std::uint32_t low = 1;  // no code is counted while low > high
    std::uint32_t high = 0;
};

void clear_tally(trace_id_tally& tally);
void count_trace_id(trace_id_tally& tally, std::uint16_t code);
void copy_tally(const trace_id_tally& from, trace_id_tally& to);
// The traces counted of `code`; 0 for a code never met.
std::int64_t traces_of_code(const trace_id_tally& tally, std::uint16_t code);

// The evidence that a file is a SEG-Y file, weighed against other
// readings of it.
struct segy_evidence {
    bool long_enough = false;         // a whole reel header
    bool text = false;                // the textual header is EBCDIC or ASCII
    bool format_big = false;          // the format code read big-endian is a SEG-Y format
    bool format_little = false;       // ... read little-endian
    bool plausible_big = false;       // the binary reel header read big-endian is plausible
    bool plausible_little = false;    // ... read little-endian
    bool first_trace_agrees = false;  // the first trace header states the reel's count or interval
    bool no_trace = false;            // the file ends before a first trace header
};

segy_evidence weigh_segy(int fd, std::int64_t size);

// The walks read trace headers through a block of the file. Where traces
// are short, one read brings many headers (a gigabyte of traces without
// samples holds 4.5 million); where they are long, each header is read
// alone, so that the samples between them are not: to copy more than a few
// kilobytes costs more than a read of the header alone.
inline constexpr std::size_t header_block_size = 256 * 1024;

struct header_block {
    // Scratch: only bytes[0, size) is ever read, so a scan that reuses
    // this storage need not clear it.
    std::array<std::uint8_t, header_block_size> bytes;
    std::int64_t offset = 0;           // of bytes[0] in the file
    std::size_t size = 0;              // bytes read into it
    std::int64_t last_trace_size = 0;  // of the trace the walk passed last; 0 before the first
    // Where the system maps the file, a window of it at a time: each
    // header is taken from memory, with no call to the system however long
    // the traces, and the memory the mapping holds stays that of a window.
    bool mapping = false;
    mapped_file mapped;
    // A piece of the file the caller holds in memory already (a reader's
    // own block), looked in first: a header within it costs no call to the
    // system and no fault of a mapped page.
    const std::uint8_t* held = nullptr;
    std::int64_t held_offset = 0;  // in the file of held[0]
    std::size_t held_size = 0;
};

// What the walks work in: the block of the file, the header read last, and
// what each walk gathers. Each scan holds its own, so that files scanned
// at once on several threads share nothing.
struct scan_workspace {
    header_block block;
    input_trace_header header;
    trace_headers along_reel;
    trace_headers along_own;
    trace_id_tally ids_along_reel;
    trace_id_tally ids_along_own;
};

struct segy_scan {
    std::int64_t size = 0;  // of the whole file
    std::array<std::uint8_t, reel_header_size> reel_bytes{};
    text_encoding encoding = text_encoding::unknown;

    // The byte order the file is written in: the constant of SEG-Y bytes
    // 3297-3300 where it stands, else the order in which the format code,
    // sample count and interval are plausible (big-endian when both are).
    byte_order order = byte_order::big_endian;
    bool order_from_constant = false;
    reel_reading big;  // the reel read big-endian, as the converter's dialogue reads it
    reel_reading own;  // read in the file's own byte order
    // The converter's own reading: four fields, the format code from SEG-Y
    // byte 3226 alone.
    reel_summary dialogue_reel;

    // Where the first trace starts: after the reel header and the extended
    // textual headers its SEG-Y bytes 3505-3506 announce.
    std::int64_t extended_records = 0;  // those followed; for a variable number, those found
    bool extended_end_missing = false;  // a variable number whose ((SEG: EndText)) was not found
    // The first of the records announced that does not read as text
    // (EBCDIC or ASCII), or that the file ends within, counted from 1; 0
    // when every one does.
    std::int64_t extended_not_text = 0;
    // The count is taken for unassigned bytes: what stands at byte 3600 is
    // no text (a whole record of it, or a trace header agreeing with the
    // reel).
    bool extended_count_ignored = false;
    std::int64_t first_trace = reel_header_size;

    std::int32_t bytes_per_sample = 0;  // of the walks; 0 for a code that is no format
    trace_walk by_reel;  // the converter's reading when each trace's count is not trusted
    trace_walk by_own;   // ... when it is
    // Traces state counts other than the reel's: the two walks read the
    // file differently.
    bool two_readings = false;
    // Each trace's own count reads the file better: it reads the file
    // exactly to its end with every header in line (whichever the reel's
    // count does too: counts that lead from header to header to the end
    // are the file's own evidence); else, where neither does so, it reads
    // to the end where the reel's does not, or skips no trace for want of
    // samples, or leaves fewer bytes behind.
    bool own_counts_better = false;
    // Two readings, and neither reads the file exactly to its end with
    // every header in line: only the user can choose.
    bool readings_in_doubt = false;
    trace_headers headers;     // along the better of the two walks
    trace_id_tally trace_ids;  // ... and its traces of each identification code
    // Along the other walk, which an option may choose instead: what is
    // decided for the traces read so rests on these (headers_of).
    trace_headers other_headers;
    scan_workspace workspace;
};

// One step of a walk: reads the next trace header into `header` and moves
// past the trace as the converter would. False once the walk has ended;
// `error` then holds the system's error number where a read failed. Where
// the block maps the file, it runs within read_mapped.
bool walk_one_trace(int fd, const segy_scan& scan, trace_walk& walk, header_block& block,
                    input_trace_header& header, int& error);

// Whether a trace the converter writes begins a field record of its own,
// after traces whose last number (SEG-Y bytes 9-12) is `last` (`numbered`:
// any gave one). A trace whose header is blank (a walk's last_blank) gives
// no number: it stands in the field record before it, or in the first.
// Any other begins one where its number is not the last one's, so that a
// number that comes back later begins a field record again.
constexpr bool begins_field_record(bool blank, bool numbered, std::int64_t last,
                                   std::int64_t number) {
    return !blank && (!numbered || number != last);
}

// The walk reads the file exactly to its end, every header in line.
bool reads_whole_file(const trace_walk& walk);

// What the trace headers hold along `walk`, one of the scan's two.
const trace_headers& headers_of(const segy_scan& scan, const trace_walk& walk);

// Whether the converter's dialogue reads the file as it stands: big-endian,
// traces from byte 3600, format code (SEG-Y byte 3226) 1, 2 or 3.
bool dialogue_reads_format(const segy_scan& scan);

// What the caller knows of the file before it is scanned: its byte order,
// where the user has said it.
struct scan_request {
    bool order_given = false;
    byte_order order = byte_order::big_endian;
};

// The steps of a scan between reading the reel header and walking the
// traces: the byte order, from the byte order constant (SEG-Y bytes
// 3297-3300) where it stands, else the order in which the reel header reads
// plausibly and the first trace header agrees with it; then where the first
// trace starts, after the extended textual headers announced, each read as
// text before it is skipped.
void choose_byte_order(int fd, segy_scan& scan);
void find_first_trace(int fd, segy_scan& scan);

// Reads the reel header and walks the trace headers. Returns 0, or the
// system's error number. Where a progress line is given, the walks show on
// it how far they have come: the two of them go through twice the size.
int scan_segy(int fd, std::int64_t size, segy_scan& scan, const scan_request& request = {},
              progress_line* progress = nullptr);

}  // namespace tarnvik
