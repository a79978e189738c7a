/*
 * Derives, from a scanned SEG-Y file, the answers the converter's dialogue and command line would
 * need, and decides whether each would refuse the file. suggest_answers settles the sample-count
 * reading first, because walk_of and headers_of then give the trace walk and headers that the
 * channel, distance, record and SSN choices rest on. Its refusal is taken last.
 * command_line_answers adds choose_records and command_line_refusal on top of that.
 * describe_refusal words a refusal into a caller's buffer, cutting it to fit.
 */
#include "segy/suggestions.hpp"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace tarnvik {

namespace {

// Each choice rests on the trace headers of the reading the answers take.
void choose_distances(const trace_headers& h, suggested_answers& answers) {
    const distance_readings& d = h.distances;
    // With no nonzero distance there is nothing to judge, and distances_valid is not set here. The
    // reason tells an empty walk from all-zero values.
    if (d.nonzero == 0) {
        answers.why_distances =
            h.traces == 0 ? distances_reason::no_traces : distances_reason::all_zero;
        return;
    }
    // The 32-bit reading is tried before IBM, so distances plausible both ways are taken as 32-bit
    // integers.
    if (d.int32_modest == d.nonzero) {
        answers.distances_valid = true;
        answers.why_distances = distances_reason::int32;
        return;
    }
    // IBM is taken only when every nonzero distance is sane as an IBM float. A single failure
    // leaves neither.
    if (d.ibm_sane == d.nonzero) {
        answers.distances_valid = true;
        answers.distances_ibm = true;
        answers.why_distances = distances_reason::ibm;
        return;
    }
    // command_line_refusal refuses on this reason unless the user gave the distances.
    answers.why_distances = distances_reason::neither;
}

void choose_channels(const segy_scan& scan, const trace_headers& h, suggested_answers& answers) {
    // The count the reel header states. Below 1, it states none.
    const std::int32_t reel_channels = scan.own.traces_per_record;
    // Every field record but the last, which may be cut short, holds the
    // same number of traces, and the last no more.
    const bool agree = h.field_record_runs >= 2 && h.run_lengths.low == h.run_lengths.high &&
                       h.current_run_length <= h.run_lengths.low;
    // Two or more runs that disagree mark unequal field records, which choose_records answers with
    // one record per field record.
    answers.unequal_field_records = h.field_record_runs >= 2 && !agree;
    const std::int64_t common = agree ? h.run_lengths.low : 0;
    // With only one run seen, that run has not ended, so its current length is the first run's
    // length.
    const std::int64_t first_run =
        h.field_record_runs == 1 ? h.current_run_length : h.first_run_length;
    // The common length is preferred. Example: runs of 48 and 48 with a last run of 30 agree,
    // giving 48.
    const std::int64_t run = common > 0 ? common : first_run;
    if (reel_channels < 1) {
        // The dialogue asks until it has at least 1.
        answers.asks_channels = true;
        // A run of 0, or one too long for int32, falls back to 1 channel. why_channels then says
        // no field record gave the count, since channels no longer equals run.
        answers.channels = run > 0 && run <= INT32_MAX ? static_cast<std::int32_t>(run) : 1;
        answers.why_channels = answers.channels == run ? channels_reason::first_field_record
                                                       : channels_reason::no_field_records;
        answers.channel_count = answers.channels;
    } else if (common > 0 && (h.field_record_runs > 2 || h.current_run_length == common) &&
               common != reel_channels && common <= INT32_MAX) {
        // The reel does state a count, but the field records agree on another, which is only
        // reported. With exactly two runs, this happens only when the last run also reaches the
        // common length, so a cut-short last run cannot decide. Example: reel 24 with runs of 48
        // reports 48.
        answers.reported_channels = static_cast<std::int32_t>(common);
        answers.why_channels = channels_reason::field_records;
        answers.channel_count = answers.reported_channels;
    } else {
        // The reel's count stands, including when the field records agree with it.
        answers.why_channels = channels_reason::reel;
        answers.channel_count = reel_channels;
    }
}

void choose_ssn(const trace_headers& h, const answer_choices& choices, suggested_answers& answers) {
    // The SSN of the last record must fit the word as well as the first.
    const std::int64_t further = answers.records > 0 ? answers.records - 1 : 0;
    if (choices.ssn_given) {
        answers.ssn = choices.ssn;
        answers.why_ssn = ssn_reason::given;
    } else if (h.field_records.any && h.first_field_record > 0 &&
               h.first_field_record + further <= ssn_most) {
        // The first field record number is taken only when it is positive and the last record's
        // SSN still fits. Otherwise the SSN is 1, and why_ssn tells a number that would not fit
        // from a missing one.
        answers.ssn = static_cast<std::int32_t>(h.first_field_record);
        answers.why_ssn = ssn_reason::first_field_record;
    } else {
        answers.ssn = 1;
        answers.why_ssn = h.field_records.any && h.first_field_record > 0
                              ? ssn_reason::does_not_fit
                              : ssn_reason::no_field_record;
    }
    // Set on every branch. Example: 4 records from 1 end at 4.
    answers.last_ssn = static_cast<std::int32_t>(answers.ssn + further);
}

// The command line's records: where no channel count is given and records
// of the one taken would not keep the field records apart (they hold
// unequal numbers of traces, or records of the reel's count would split
// or merge them), one record for each field record, of its own size; so
// too where each record's SSN is to be its field record number.
void choose_records(const trace_headers& h, const answer_choices& choices,
                    suggested_answers& answers) {
    // split means the completed runs differ from the channel count in use, or the unfinished run
    // is longer, so records of channel_count traces would cut across or join field records.
    // Example: runs of 48 against a count of 24 split.
    const bool split = h.field_record_runs >= 2 && (h.run_lengths.low != answers.channel_count ||
                                                    h.current_run_length > answers.channel_count);
    // A channel count given by the user always wins. Records then follow it, and SSNs from field
    // record numbers are dropped even when asked for.
    answers.records_per_field_record =
        !answers.channels_given &&
        (choices.ssn_from_field_records || answers.unequal_field_records || split);
    answers.ssn_from_field_records =
        answers.records_per_field_record && choices.ssn_from_field_records;
    // Otherwise, the records and SSNs set by suggest_answers stand unchanged.
    if (!answers.records_per_field_record) {
        return;
    }
    // Traces of blank headers before the first field record number stand
    // in the first record; where no trace gives a number, they are one.
    integer_range lengths = h.run_lengths;
    // The unfinished last run is joined to the completed runs before their range is taken.
    widen(lengths, h.field_record_runs > 0 ? h.current_run_length : h.blank_before_first_run);
    answers.record_traces = answers.traces_converted > 0 ? lengths : integer_range{};
    // One record per field record, and at least one whenever anything is converted. Nothing
    // converted gives no records and an empty range.
    answers.records =
        answers.traces_converted > 0 ? std::max<std::int64_t>(h.field_record_runs, 1) : 0;
    if (answers.ssn_from_field_records) {
        // Where no trace gives a field record number, ssn, last_ssn and the SSN range all take 0.
        answers.ssn = static_cast<std::int32_t>(h.field_records.any ? h.first_field_record : 0);
        answers.last_ssn = static_cast<std::int32_t>(h.field_records.any ? h.last_field_record : 0);
        answers.field_record_ssns = {};
        widen(answers.field_record_ssns, h.field_records.any ? h.field_records.low : 0);
        widen(answers.field_record_ssns, h.field_records.any ? h.field_records.high : 0);
        answers.why_ssn = ssn_reason::field_record_numbers;
    } else {
        // The record count changed above, so the SSN is chosen again and the new last record is
        // checked against the word.
        choose_ssn(h, choices, answers);
    }
}

// The walk reads a trace with more samples than a VARN trace holds: a
// count above 32767 is negative as the signed word the converter reads.
bool too_long(const trace_walk& walk) {
    // A nonzero long_trace marks such a trace. describe_refusal prints it as the trace's number.
    return walk.long_trace != 0;
}

byte_order other_order(byte_order order) {
    return order == byte_order::big_endian ? byte_order::little_endian : byte_order::big_endian;
}

const char* order_name(byte_order order) {
    return order == byte_order::big_endian ? "big-endian" : "little-endian";
}

// The dialogue's refusals, tested in a fixed order so the first problem found is the one reported:
// byte order, extended headers, format, then the trace walk.
refusal refusal_of(const segy_scan& scan, const suggested_answers& answers) {
    const trace_walk& walk = walk_of(scan, answers);
    // The dialogue reads big-endian numbers only, so a little-endian file is refused before
    // anything else.
    if (scan.order == byte_order::little_endian) {
        return refusal::little_endian;
    }
    if (scan.extended_not_text != 0) {
        return refusal::extended_headers_not_text;
    }
    // Any extended header record refuses the file for the dialogue, whether counted or unended,
    // since the dialogue reads the first trace at byte 3600.
    if (scan.extended_records != 0 || scan.extended_end_missing) {
        return refusal::extended_headers;
    }
    if (!dialogue_reads_format(scan)) {
        return refusal::format;
    }
    if (too_long(walk)) {
        return refusal::trace_too_long;
    }
    // A sample-count choice given by the user overrides the doubt over which reading holds.
    if (scan.readings_in_doubt && !answers.force_given) {
        return refusal::sample_counts_in_doubt;
    }
    // A walk that stops on an unreadable trace is not reported as empty, even with no whole
    // traces.
    if (walk.whole_traces == 0 && !walk.stops) {
        return refusal::no_traces;
    }
    // Whole traces that all have 0 samples leave nothing to convert, since traces_converted leaves
    // them out.
    if (walk.whole_traces > 0 && answers.traces_converted == 0 && !walk.stops) {
        return refusal::no_samples;
    }
    return refusal::none;
}

// What a walk reads, in words: "93 whole traces, to the end of the file".
void describe_walk(const trace_walk& walk, std::int32_t interval, std::span<char> text) {
    // at is what snprintf reports it would write, even when the text is cut, so it can run past
    // the buffer.
    int at = std::snprintf(text.data(), text.size(), "%" PRId64 " whole trace%s", walk.whole_traces,
                           walk.whole_traces == 1 ? "" : "s");
    const auto rest = [&]() {
        const auto used = static_cast<std::size_t>(std::max(at, 0));
        // The offset is clamped to the last byte, so writes after a cut land on the terminator and
        // the text stays ended.
        return text.subspan(std::min(used, text.size() - 1));
    };
    if (walk.empty_traces > 0) {
        const std::span<char> r = rest();
        at += std::snprintf(r.data(), r.size(), " (%" PRId64 " of 0 samples)", walk.empty_traces);
    }
    if (walk.odd_headers > 0) {
        const std::span<char> r = rest();
        at += std::snprintf(r.data(), r.size(),
                            ", %" PRId64
                            " of whose headers give a sample interval (SEG-Y bytes 117-118) "
                            "other than the reel's %d",
                            walk.odd_headers, interval);
        // The first trace's interval is named too only when it also differs from the reel's.
        if (walk.first_interval != interval) {
            const std::span<char> first = rest();
            at += std::snprintf(first.data(), first.size(), " and the first trace's %d",
                                walk.first_interval);
        }
    }
    const std::span<char> r = rest();
    // One ending is said. An unreadable trace comes first. Leftover bytes are then split by
    // whether a trace header was seen in them.
    if (walk.stops) {
        std::snprintf(r.data(), r.size(),
                      ", then trace %" PRId64 " at byte %" PRId64 " cannot be read",
                      walk.stop_trace, walk.stop_offset);
    } else if (walk.fragment > 0 && walk.trailing_header != trailing_kind::none) {
        std::snprintf(r.data(), r.size(), ", then %" PRId64 " bytes that hold no trace",
                      walk.fragment);
    } else if (walk.fragment > 0) {
        std::snprintf(r.data(), r.size(), ", then %" PRId64 " byte%s too few for another",
                      walk.fragment, walk.fragment == 1 ? "" : "s");
    } else {
        std::snprintf(r.data(), r.size(), ", to the end of the file");
    }
}

}  // namespace

bool order_contradicted(const segy_scan& scan) {
    // The byte order constant is overruled only when it decided the order, the reel header read
    // that way is implausible, and the reel header read the other way is plausible.
    return scan.order_from_constant && !plausible_reel(scan.own) &&
           plausible_reel(read_reel_fields(scan.reel_bytes, other_order(scan.order)));
}

bool dialogue_reads_against_constant(const segy_scan& scan) {
    // This holds when the constant says little-endian but the reel is plausible only read
    // big-endian, the order the dialogue reads.
    return order_contradicted(scan) && scan.order == byte_order::little_endian;
}

refusal command_line_refusal(const segy_scan& scan, const suggested_answers& answers) {
    // Unlike the dialogue, the command line accepts little-endian files and extended headers that
    // end. It refuses a contradicted byte order and any format readable_format rejects.
    if (order_contradicted(scan)) {
        return refusal::byte_order_contradicted;
    }
    if (!readable_format(scan.own.format_code)) {
        return refusal::unreadable_format;
    }
    if (scan.extended_end_missing) {
        return refusal::unended_extended_headers;
    }
    if (scan.extended_not_text != 0) {
        return refusal::extended_headers_not_text;
    }
    // From here on, the walk is the one the force answer chose.
    const trace_walk& walk = walk_of(scan, answers);
    if (too_long(walk)) {
        return refusal::trace_too_long;
    }
    if (scan.readings_in_doubt && !answers.force_given) {
        return refusal::sample_counts_in_doubt;
    }
    if (walk.whole_traces == 0 && !walk.stops) {
        return refusal::no_traces;
    }
    if (walk.whole_traces > 0 && answers.traces_converted == 0 && !walk.stops) {
        return refusal::no_samples;
    }
    // Only with one record per field record can a record pass record_traces_most. The longest
    // field record decides.
    if (answers.records_per_field_record && answers.record_traces.high > record_traces_most) {
        return refusal::field_record_too_long;
    }
    // headers_of takes the walk, so these headers match the sample-count reading in use.
    const trace_headers& h = headers_of(scan, walk);
    // In revision 0 the time scalar bytes are unassigned, so scaled delays need the user to say
    // whether the scalar applies.
    if (h.scaled_delays > 0 && scan.own.revision == 0 && !answers.delay_scalar_given) {
        return refusal::delay_scalar_unassigned;
    }
    // scale_delays is true unless the user declined the scalar. Delays that cannot be written once
    // scaled then refuse the file.
    if (answers.scale_delays && h.unwritable_delays > 0) {
        return refusal::unwritable_delay;
    }
    if (answers.why_distances == distances_reason::neither && !answers.distances_given) {
        return refusal::distances_in_doubt;
    }
    if (!answers.limit_distances) {
        // Tested last, and only when distances are not limited. Its result is returned as is, none
        // included.
        return distances_past_word(scan, answers);
    }
    return refusal::none;
}

refusal distances_past_word(const segy_scan& scan, const suggested_answers& answers) {
    const distance_readings& d = headers_of(scan, walk_of(scan, answers)).distances;
    // Both ends are compared by magnitude after conversion to float, so a large negative distance
    // passes the word as surely as a large positive one.
    const auto past = [](double low, double high) {
        return std::fabs(static_cast<float>(low)) > distance_word_most ||
               std::fabs(static_cast<float>(high)) > distance_word_most;
    };
    if (d.nonzero == 0) {
        return refusal::none;
    }
    if (!answers.distances_valid) {
        // Distances judged invalid are checked as the 16-bit reading of bytes 39-40.
        return past(static_cast<double>(d.as_int16.low), static_cast<double>(d.as_int16.high))
                   ? refusal::distances_past_word_int16
                   : refusal::none;
    }
    if (answers.distances_ibm) {
        return past(d.as_ibm.low, d.as_ibm.high) ? refusal::distances_past_word_ibm : refusal::none;
    }
    // Valid and not IBM means the 32-bit reading.
    return past(static_cast<double>(d.as_int32.low), static_cast<double>(d.as_int32.high))
               ? refusal::distances_past_word_int32
               : refusal::none;
}

// Any code other than 1, 2 or 4 gives -1, which suggest_answers takes as no answer and replaces
// with 0.
std::int32_t data_type_of_sorting(std::int32_t sorting_code) {
    switch (sorting_code) {
        case 1:  // as recorded
            return 0;
        case 2:  // CDP ensemble
            return 1;
        case 4:  // horizontally stacked
            return 2;
        default:
            return -1;
    }
}

suggested_answers command_line_answers(const segy_scan& scan, const answer_choices& choices) {
    // choose_records needs channel_count, channels_given and traces_converted from here. It may
    // redo records and SSNs, so the refusal is decided again afterwards.
    suggested_answers answers = suggest_answers(scan, choices);
    choose_records(headers_of(scan, walk_of(scan, answers)), choices, answers);
    answers.refused = command_line_refusal(scan, answers);
    return answers;
}

const trace_walk& walk_of(const segy_scan& scan, const suggested_answers& answers) {
    // The result refers into scan, so it is valid only as long as scan is.
    return answers.force ? scan.by_own : scan.by_reel;
}

suggested_answers suggest_answers(const segy_scan& scan, const answer_choices& choices) {
    suggested_answers answers;
    if (choices.data_type_given) {
        answers.data_type = choices.data_type;
        answers.why_data_type = data_type_reason::given;
    } else if (const std::int32_t told = data_type_of_sorting(scan.own.sorting_code); told >= 0) {
        answers.data_type = told;
        answers.why_data_type = data_type_reason::sorting_code;
    } else {
        answers.data_type = 0;
        answers.why_data_type = data_type_reason::no_sorting_code;
    }
    // The sample counts first: the reading they choose is the one whose
    // trace headers the other answers rest on.
    answers.force = choices.force_given ? choices.force : scan.own_counts_better;
    answers.force_given = choices.force_given;
    // Judged on scan.headers, not the chosen walk. With no traces, or no differing counts, the
    // choice made no difference.
    if (scan.headers.traces == 0) {
        answers.why_force = count_reason::no_traces;
    } else if (scan.headers.counts_differing == 0) {
        answers.why_force = count_reason::all_agree;
    } else {
        answers.why_force = answers.force ? count_reason::own_fit : count_reason::reel_fits;
    }
    // Every answer below rests on this walk and its headers.
    const trace_walk& walk = walk_of(scan, answers);
    const trace_headers& h = headers_of(scan, walk);

    choose_channels(scan, h, answers);
    // A given channel count replaces channel_count only. why_channels and reported_channels keep
    // what choose_channels found.
    if (choices.channels_given) {
        answers.channel_count = choices.channels;
        answers.channels_given = true;
    }
    choose_distances(h, answers);
    if (choices.distances_given) {
        answers.distances_valid = choices.distances_valid;
        // IBM counts only when the given distances are valid.
        answers.distances_ibm = choices.distances_valid && choices.distances_ibm;
        answers.distances_given = true;
    }
    answers.limit_distances = choices.limit_distances;
    answers.delay_scalar_given = choices.delay_scalar_given;
    // Delays are scaled unless the user answered about the delay scalar and declined it.
    answers.scale_delays = !choices.delay_scalar_given || choices.apply_delay_scalar;

    answers.stops = walk.stops;
    // Traces of 0 samples are skipped, so they are left out of the converted count.
    answers.traces_converted = walk.whole_traces - walk.empty_traces;
    // Rounds up. Example: 100 converted traces at 24 channels give 5 records, the last holding 4.
    // A count of 0 or less gives no records.
    answers.records =
        answers.channel_count > 0
            ? (answers.traces_converted + answers.channel_count - 1) / answers.channel_count
            : 0;
    // Chosen after records, since the last record's SSN must fit too.
    choose_ssn(h, choices, answers);
    answers.refused = refusal_of(scan, answers);
    return answers;
}

const char* format_name(std::int32_t code) {
    // Any code not listed is named as no SEG-Y format.
    switch (code) {
        case 1:
            return "4-byte IBM floating point";
        case 2:
            return "4-byte two's complement integer";
        case 3:
            return "2-byte two's complement integer";
        case 4:
            return "4-byte fixed point with gain";
        case 5:
            return "4-byte IEEE floating point";
        case 6:
            return "8-byte IEEE floating point";
        case 7:
            return "3-byte two's complement integer";
        case 8:
            return "1-byte two's complement integer";
        case 9:
            return "8-byte two's complement integer";
        case 10:
            return "4-byte unsigned integer";
        case 11:
            return "2-byte unsigned integer";
        case 12:
            return "8-byte unsigned integer";
        case 15:
            return "3-byte unsigned integer";
        case 16:
            return "1-byte unsigned integer";
        default:
            return "not a SEG-Y format";
    }
}

void describe_refusal(const segy_scan& scan, const trace_walk& walk, refusal why,
                      std::span<char> text) {
    // An empty buffer has no room even for a terminator.
    if (text.empty()) {
        return;
    }
    // Ended first, so refusal::none leaves an empty string.
    text[0] = '\0';
    const reel_reading& own = scan.own;
    // The bytes after the reel and extended headers. Zero or less means the file ends within its
    // headers.
    const std::int64_t after_headers = scan.size - scan.first_trace;
    switch (why) {
        case refusal::none:
            break;
        case refusal::little_endian:
            std::snprintf(text.data(), text.size(),
                          "the file is little-endian (%s: format code %d, %d sample%s per trace, "
                          "%d microseconds; SEG-Y bytes 3225-3226, 3221-3222, 3217-3218), and the "
                          "converter's dialogue reads big-endian numbers only",
                          scan.order_from_constant
                              ? "SEG-Y bytes 3297-3300 hold the byte order constant reversed; "
                                "read so"
                              : "read so its reel header is plausible",
                          own.format_code, own.samples_per_trace,
                          own.samples_per_trace == 1 ? "" : "s", own.sample_interval);
            break;
        case refusal::unreadable_format:
            std::snprintf(text.data(), text.size(),
                          "its format code %d (SEG-Y bytes 3225-3226: %s) is not one the "
                          "converter reads",
                          own.format_code, format_name(own.format_code));
            break;
        case refusal::byte_order_contradicted: {
            // The reel fields are read again in the other order to show the values that made the
            // reel plausible.
            const reel_reading other = read_reel_fields(scan.reel_bytes, other_order(scan.order));
            std::snprintf(text.data(), text.size(),
                          "its byte order constant (SEG-Y bytes 3297-3300) reads %s, but its reel "
                          "header is plausible only read %s (format code %d, %d sample%s per "
                          "trace, %d microseconds; SEG-Y bytes 3225-3226, 3221-3222, "
                          "3217-3218)",
                          order_name(scan.order), order_name(other_order(scan.order)),
                          other.format_code, other.samples_per_trace,
                          other.samples_per_trace == 1 ? "" : "s", other.sample_interval);
            break;
        }
        case refusal::unended_extended_headers:
        case refusal::extended_headers:
            // Both refusals share this case. The text follows whether an end to the extended
            // records was found.
            if (scan.extended_end_missing) {
                std::snprintf(text.data(), text.size(),
                              "SEG-Y bytes 3505-3506 announce a variable number of extended "
                              "textual header records (%d), and no record ending them with "
                              "((SEG: EndText)) was found: where the traces start is not known",
                              own.extended_headers);
            } else {
                std::snprintf(text.data(), text.size(),
                              "%" PRId64
                              " extended textual header record%s (SEG-Y bytes 3505-3506: %d) "
                              "stand%s between the reel header and the first trace, which starts "
                              "at byte %" PRId64
                              "; the converter's dialogue reads the first trace at byte 3600",
                              scan.extended_records, scan.extended_records == 1 ? "" : "s",
                              own.extended_headers, scan.extended_records == 1 ? "s" : "",
                              scan.first_trace);
            }
            break;
        case refusal::extended_headers_not_text: {
            const std::int64_t n = scan.extended_not_text;
            // n is the first record that is no text. It starts after the reel header and n - 1
            // whole extended records, so record 1 starts right at reel_header_size.
            const std::int64_t start = static_cast<std::int64_t>(reel_header_size) +
                                       static_cast<std::int64_t>(extended_header_size) * (n - 1);
            const std::int64_t end = start + static_cast<std::int64_t>(extended_header_size);
            // A record that would run past the end of the file is said to be cut by that end, not
            // to hold no text.
            if (end > scan.size) {
                std::snprintf(text.data(), text.size(),
                              "SEG-Y bytes 3505-3506 announce %d extended textual header "
                              "records, but the file ends within record %" PRId64 " (bytes %" PRId64
                              " to %" PRId64 "): where the traces start is not known",
                              own.extended_headers, n, start, end - 1);
            } else {
                std::snprintf(text.data(), text.size(),
                              "SEG-Y bytes 3505-3506 announce %d extended textual header "
                              "record%s, but record %" PRId64 " (bytes %" PRId64 " to %" PRId64
                              ") is no text, EBCDIC or ASCII: where the traces start is not known",
                              own.extended_headers, own.extended_headers == 1 ? "" : "s", n, start,
                              end - 1);
            }
            break;
        }
        case refusal::format:
            std::snprintf(text.data(), text.size(),
                          "its format code %d (SEG-Y bytes 3225-3226: %s) is not one the "
                          "converter's dialogue converts: it takes 1, 2 and 3 only",
                          own.format_code, format_name(own.format_code));
            break;
        case refusal::no_traces:
            if (after_headers <= 0) {
                std::snprintf(text.data(), text.size(),
                              "the file holds no traces: it ends with its headers, at byte "
                              "%" PRId64,
                              scan.size);
            } else if (walk.trailing_header == trailing_kind::zeros) {
                std::snprintf(text.data(), text.size(),
                              "the file holds no traces: its headers end at byte %" PRId64
                              ", and what follows, %" PRId64
                              " bytes, begins with a trace header of zero bytes that no trace "
                              "in line follows",
                              scan.first_trace, after_headers);
            } else {
                std::snprintf(text.data(), text.size(),
                              "the file holds no traces: after its headers, which end at byte "
                              "%" PRId64 ", %" PRId64
                              " bytes are left, fewer than a trace header (240)",
                              scan.first_trace, after_headers);
            }
            break;
        case refusal::trace_too_long: {
            std::snprintf(text.data(), text.size(),
                          "trace %" PRId64 " (byte %" PRId64
                          ") is read with %u samples (%s), more than a VARN trace holds "
                          "(32767): the converter reads no longer trace, so --fixed-length "
                          "cannot cut it",
                          walk.long_trace, walk.long_offset, static_cast<unsigned>(walk.long_count),
                          walk.long_count_from_reel ? "the reel's count, SEG-Y bytes 3221-3222"
                                                    : "its own count, SEG-Y bytes 115-116");
            break;
        }
        case refusal::sample_counts_in_doubt: {
            // Each reading is worded into its own 512-byte buffer before the sentence is built,
            // and a longer walk text is cut there.
            std::array<char, 512> by_reel{};
            std::array<char, 512> by_own{};
            describe_walk(scan.by_reel, scan.own.sample_interval, by_reel);
            describe_walk(scan.by_own, scan.own.sample_interval, by_own);
            std::snprintf(text.data(), text.size(),
                          "its traces state sample counts other than the reel's, and neither "
                          "reading fills the file exactly with every trace header in line: read "
                          "with the reel's count (%d, SEG-Y bytes 3221-3222), %s; read with each "
                          "trace's own (SEG-Y bytes 115-116), %s",
                          own.samples_per_trace, by_reel.data(), by_own.data());
            break;
        }
        case refusal::field_record_too_long: {
            const trace_headers& h = headers_of(scan, walk);
            integer_range lengths = h.run_lengths;
            // The unfinished last run is included, as choose_records does, so the longest field
            // record is reported.
            widen(lengths, h.current_run_length);
            std::snprintf(text.data(), text.size(),
                          "a field record (SEG-Y bytes 9-12) holds %" PRId64
                          " converted traces, more than the channel count of a VARN record "
                          "holds (%d): it cannot be one record",
                          lengths.high, record_traces_most);
            break;
        }
        case refusal::unwritable_delay: {
            const trace_headers& h = headers_of(scan, walk);
            const auto delay = static_cast<std::int16_t>(h.unwritable_delay);
            const auto scalar = static_cast<std::int16_t>(h.unwritable_scalar);
            // whole chooses the wording: a whole result that is too large, or one that is not a
            // whole millisecond.
            const scaled_delay d = scale_delay(delay, scalar);
            // A negative scalar divides by its magnitude. Example: a delay of 15 with scalar -10
            // gives 1.5 ms.
            const double ms = scalar > 1 ? static_cast<double>(delay) * scalar
                                         : static_cast<double>(delay) / -scalar;
            const std::int64_t more = h.unwritable_delays - 1;
            const int at = std::snprintf(
                text.data(), text.size(),
                "trace %" PRId64
                " gives a delay of %d (SEG-Y bytes 109-110) with the time scalar %d (SEG-Y bytes "
                "215-216), %.10g ms, %s",
                h.first_unwritable_trace, delay, scalar, ms,
                d.whole ? "more than the VARN delay word holds (-32768 to 32767 ms)"
                        : "not a whole millisecond, which the VARN delay word cannot hold");
            // The note on further traces is added only when the first sentence fitted whole,
            // writing on from where it ended.
            if (at > 0 && static_cast<std::size_t>(at) < text.size()) {
                const std::span<char> rest = text.subspan(static_cast<std::size_t>(at));
                if (more > 0) {
                    std::snprintf(rest.data(), rest.size(),
                                  ", nor can the delays of %" PRId64 " more trace%s", more,
                                  more == 1 ? "" : "s");
                }
            }
            break;
        }
        case refusal::delay_scalar_unassigned: {
            const trace_headers& h = headers_of(scan, walk);
            const double scalar = h.first_time_scalar;
            // A positive scalar multiplies; otherwise the delay is divided by its magnitude.
            // Example: a delay of 2 with scalar 100 gives 200 ms.
            const double ms =
                scalar > 0 ? h.first_scaled_delay * scalar : h.first_scaled_delay / -scalar;
            std::snprintf(text.data(), text.size(),
                          "%" PRId64
                          " trace header%s a delay (SEG-Y bytes 109-110) with the time scalar of "
                          "SEG-Y bytes 215-216, the first %d with %d (%.10g ms), but the file is "
                          "of revision 0 (SEG-Y bytes 3501-3502), where those bytes are "
                          "unassigned: whether they scale the delays only the user can say",
                          h.scaled_delays, h.scaled_delays == 1 ? " gives" : "s give",
                          h.first_scaled_delay, h.first_time_scalar, ms);
            break;
        }
        case refusal::distances_in_doubt: {
            const distance_readings& d = headers_of(scan, walk).distances;
            std::snprintf(text.data(), text.size(),
                          "its source-receiver distances (SEG-Y bytes 37-40) are plausible "
                          "neither as 32-bit integers (%" PRId64 " to %" PRId64
                          ") nor as IBM floats (%.6g to %.6g), and bytes 37-38 are not zero, so "
                          "bytes 39-40 alone give none either",
                          d.as_int32.low, d.as_int32.high, d.as_ibm.low, d.as_ibm.high);
            break;
        }
        case refusal::distances_past_word_int16:
        case refusal::distances_past_word_int32:
        case refusal::distances_past_word_ibm: {
            const distance_readings& d = headers_of(scan, walk).distances;
            // The three refusals share this text. The reading named and the range printed follow
            // which refusal was given.
            const bool ibm = why == refusal::distances_past_word_ibm;
            const bool int16 = why == refusal::distances_past_word_int16;
            const double low = ibm     ? d.as_ibm.low
                               : int16 ? static_cast<double>(d.as_int16.low)
                                       : static_cast<double>(d.as_int32.low);
            const double high = ibm     ? d.as_ibm.high
                                : int16 ? static_cast<double>(d.as_int16.high)
                                        : static_cast<double>(d.as_int32.high);
            std::snprintf(text.data(), text.size(),
                          "its source-receiver distances, read as %s, run from %.10g to %.10g, "
                          "and the VARN distance word holds at most %.0f in magnitude: larger "
                          "ones would be written as %.0f, their sign lost",
                          ibm     ? "IBM floats (SEG-Y bytes 37-40)"
                          : int16 ? "16-bit integers (SEG-Y bytes 39-40)"
                                  : "32-bit integers (SEG-Y bytes 37-40)",
                          low, high, static_cast<double>(distance_word_most),
                          static_cast<double>(distance_word_most));
            break;
        }
        case refusal::no_samples: {
            const std::int64_t traces = walk.whole_traces;
            // One trace and many traces are worded apart.
            if (traces == 1) {
                std::snprintf(text.data(), text.size(),
                              "its only trace is read with 0 samples, and the converter skips "
                              "such a trace: it would write nothing");
            } else {
                std::snprintf(text.data(), text.size(),
                              "every one of its %" PRId64
                              " traces is read with 0 samples, and the converter skips such "
                              "traces: it would write nothing",
                              traces);
            }
            break;
        }
    }
}

}  // namespace tarnvik
