// The answers to give the converter for a SEG-Y file, judged from its
// scan, each with its reason; what the converter then makes of the file;
// and, when no answer converts the file as it stands, why not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "segy/scan.hpp"

namespace tarnvik {

// Choices the data cannot tell, given by the user.
struct answer_choices {
    bool data_type_given = false;
    std::int32_t data_type = 0;  // VARN data type code: 0, 1, 2 or 4
    bool ssn_given = false;
    std::int32_t ssn = 0;
    // Each record's SSN is its field record number (SEG-Y bytes 9-12),
    // given in place of a first SSN: the records are then those of the
    // field records, one each.
    bool ssn_from_field_records = false;
    // Given on the converter's command line: what the converter then makes
    // of the file follows them.
    bool channels_given = false;
    std::int32_t channels = 0;  // traces per record, at least 1
    bool force_given = false;
    bool force = false;  // each trace's own sample count
    // How SEG-Y bytes 37-40 hold the distances, given: no doubt to refuse
    // on.
    bool distances_given = false;
    bool distances_valid = false;
    bool distances_ibm = false;
    // Distances past what the VARN distance word holds are written as its
    // most, their sign lost, as the dialogue writes them.
    bool limit_distances = false;
    // Whether the time scalar (SEG-Y bytes 215-216) scales the delay,
    // given: otherwise it does where the file's revision assigns it.
    bool delay_scalar_given = false;
    bool apply_delay_scalar = false;
};

// The SSN is written into a 16-bit word and read back as a signed one.
inline constexpr std::int32_t ssn_most = 32767;

enum class data_type_reason {
    given,
    sorting_code,     // the reel's trace sorting code tells it
    no_sorting_code,  // it tells none: raw field data
};

// The VARN data type code the reel's trace sorting code (SEG-Y bytes
// 3229-3230) tells: as recorded 0 (raw field data), CDP ensemble 1 (CDP
// gathered), horizontally stacked 2 (CDP stacked); -1 for any other code.
std::int32_t data_type_of_sorting(std::int32_t sorting_code);

enum class channels_reason {
    reel,                // the reel's traces per record are kept
    field_records,       // every field record holds the same number of traces, not the reel's
    first_field_record,  // the reel gives none: the first field record's traces
    no_field_records,    // the reel gives none and no trace tells: 1
};

enum class distances_reason { no_traces, all_zero, int32, ibm, neither };

// The most a distance written into the VARN distance word (with its
// multiplier 1) may be in magnitude; the dialogue writes any larger one as
// this, its sign lost.
inline constexpr float distance_word_most = 32000.0F;

enum class count_reason {
    no_traces,  // no whole trace was read
    all_agree,  // every trace states the reel's count
    own_fit,    // traces state other counts, and read by them the traces fit the file
    reel_fits,  // traces state other counts; the reel's fits the file better
};

enum class ssn_reason {
    given,
    first_field_record,
    no_field_record,
    does_not_fit,
    field_record_numbers,  // each record's is its field record number, as given
};

// Enough room for any text describe_refusal writes.
inline constexpr std::size_t refusal_text_capacity = 2048;

// Why no answer converts the file as it stands through the converter's
// dialogue (big-endian, formats 1 to 3, traces from byte 3600), or why
// there is nothing to convert.
enum class refusal {
    none,
    little_endian,
    // The extended textual header records announced are not all text:
    // where the traces start is not known.
    extended_headers_not_text,
    extended_headers,
    format,
    no_traces,
    no_samples,
    // A trace is read with more samples than a VARN trace holds (32767):
    // its count, read as the signed word the converter reads, is negative.
    trace_too_long,
    // Traces state counts other than the reel's, and read neither by
    // theirs nor by the reel's do they fill the file exactly with every
    // header in line: the user must choose.
    sample_counts_in_doubt,
    // Only the command line's: a format code no conversion reads (4, fixed
    // point with gain, and codes SEG-Y does not assign), or extended
    // textual headers whose end was never found.
    unreadable_format,
    // The byte order constant (SEG-Y bytes 3297-3300) gives one order, but
    // the reel header reads plausibly only in the other: --byte-order
    // decides.
    byte_order_contradicted,
    unended_extended_headers,
    // One record for each field record, and one of them holds more traces
    // than the channel count word (VARN word 1) holds.
    field_record_too_long,
    // A delay, its time scalar applied, is no whole millisecond or does not
    // fit the VARN delay word.
    unwritable_delay,
    // Bytes 37-40 read plausibly neither as 32-bit integers nor as IBM
    // floats, and bytes 37-38 are not zero, so bytes 39-40 alone are no
    // distance either: --distances decides.
    distances_in_doubt,
    // Distances, as read (16-bit or 32-bit integers, IBM floats), larger
    // in magnitude than the VARN distance word holds: --limit-distances
    // accepts them written as its most.
    distances_past_word_int16,
    distances_past_word_int32,
    distances_past_word_ibm,
    // Delays with a time scalar in a file of revision 0, where SEG-Y bytes
    // 215-216 are unassigned: --delay-scalar decides.
    delay_scalar_unassigned,
};

struct suggested_answers {
    std::int32_t data_type = 0;
    data_type_reason why_data_type = data_type_reason::no_sorting_code;
    bool asks_channels = false;          // the reel gives no traces per record
    std::int32_t channels = 0;           // the answer to that question, at least 1
    std::int32_t reported_channels = 0;  // the override: 0 keeps the count shown
    channels_reason why_channels = channels_reason::reel;
    bool distances_valid = false;
    bool distances_ibm = false;
    distances_reason why_distances = distances_reason::no_traces;
    bool distances_given = false;     // by the user: no doubt to refuse on
    bool limit_distances = false;     // by the user: larger ones written as the most
    bool delay_scalar_given = false;  // by the user: no doubt to refuse on
    bool scale_delays = true;         // the time scalar scales the delays
    bool force = false;               // trust each trace's own sample count
    bool force_given = false;         // by the user: no doubt to refuse on
    bool channels_given = false;      // by the user: records of that many traces
    count_reason why_force = count_reason::no_traces;
    std::int32_t ssn = 0;
    ssn_reason why_ssn = ssn_reason::no_field_record;

    // What the converter makes of the file with these answers.
    std::int32_t channel_count = 0;  // traces per record it counts
    std::int64_t traces_converted = 0;
    std::int64_t records = 0;  // records begun
    std::int32_t last_ssn = 0;
    bool stops = false;  // it stops at a trace with "Error during data read"
    // Field records (SEG-Y bytes 9-12) hold unequal numbers of traces: no
    // fixed channel count keeps them apart.
    bool unequal_field_records = false;
    // The command line's: one record for each field record, of its own
    // number of traces, where no fixed channel count keeps them apart (or
    // their SSNs are their field record numbers); `channel_count` is then
    // unused. The records hold `record_traces` traces each.
    bool records_per_field_record = false;
    bool ssn_from_field_records = false;  // ... and each record's SSN is its number
    integer_range record_traces;
    // Those SSNs, the field record numbers of the records, where they are.
    integer_range field_record_ssns;
    refusal refused = refusal::none;
};

suggested_answers suggest_answers(const segy_scan& scan, const answer_choices& choices);

// Why the converter's command line, which reads either byte order, every
// readable format and extended textual headers, cannot convert the file;
// refusal::none when it can.
// The order was taken from the byte order constant (SEG-Y bytes
// 3297-3300), yet the reel header is plausible only read the other way:
// one of the two is written wrong, and only the user can say which.
bool order_contradicted(const segy_scan& scan);

// The dialogue reads every file big-endian and no byte order constant: a
// file whose constant reads little-endian, but whose reel header is
// plausible only read big-endian, it reads as it is written, and converts,
// where the command line refuses it. What the dialogue makes of such a
// file is that of the file scanned big-endian.
bool dialogue_reads_against_constant(const segy_scan& scan);

refusal command_line_refusal(const segy_scan& scan, const suggested_answers& answers);

// The answers the converter's command line takes for the file: those given
// in `choices` as its options, the others suggested; `refused` says why the
// command line (not the dialogue) cannot convert the file, or none. The
// command line takes its defaults from here, and the inspector shows them.
suggested_answers command_line_answers(const segy_scan& scan, const answer_choices& choices);

// The distances as the answers read them (SEG-Y bytes 39-40, or 37-40 as
// integers or IBM floats) larger in magnitude than the VARN distance word
// holds: the refusal naming the reading, or refusal::none.
refusal distances_past_word(const segy_scan& scan, const suggested_answers& answers);

// The walk the answers read the file by.
const trace_walk& walk_of(const segy_scan& scan, const suggested_answers& answers);

// The name of a SEG-Y sample format code ("4-byte IBM floating point").
const char* format_name(std::int32_t code);

// Why the file is refused, in words, into `text` (cut to fit, always
// terminated): the same words wherever a file is refused. `walk` is the
// one the answers read the file by (walk_of).
void describe_refusal(const segy_scan& scan, const trace_walk& walk, refusal why,
                      std::span<char> text);

}  // namespace tarnvik
