/*
 * Builds the warnings shown about a SEG-Y file before it is converted, from a scan of its headers,
 * the reading of the converter's command line and the suggested dialogue answers. segy_warnings
 * runs its checks in a fixed order: byte order, format code, extended textual headers, sample
 * counts, the walk that matches the answers, numbers too wide for a VARN word, delays,
 * field-record runs and command-line refusals. It appends one sentence for each check that holds,
 * so the vector's order follows the checks. Two local helpers compose the longest sentences, and
 * refusal_text and command_refusal_text turn fixed-size character buffers into strings.
 */
#include <array>
#include <string>
#include <vector>

#include "inspect/report_words.hpp"
#include "inspect/segy_report.hpp"
#include "samples/sample_conversion.hpp"
#include "segy/ssn_range.hpp"

namespace tarnvik {

namespace {

// The sentence names the reel's count bytes only when the walk read the stopping trace with the
// reel's count; otherwise it blames the trace's own count.
std::string stop_text(const trace_walk& walk) {
    std::string text = "with these answers the converter stops at trace " +
                       text_of(walk.stop_trace) + " (byte " + text_of(walk.stop_offset) + "): ";
    if (walk.stop_count_from_reel) {
        text += "its " + text_of(walk.stop_count) +
                " samples, the reel's count (SEG-Y bytes 3221-3222), run past the end of the file";
    } else {
        text += "its " + text_of(walk.stop_count) + " samples run past the end of the file";
    }
    return text + ", and the run ends with \"Error during data read\"";
}

std::string unequal_records_text(const segy_scan& scan, const suggested_answers& answers) {
    const trace_headers& h = scan.headers;
    integer_range lengths = h.run_lengths;
    // The run still open at the end of the walk is not yet in run_lengths; widening by it counts
    // the last run too, so three runs of 24 traces and a final run of 12 read "12 to 24".
    widen(lengths, h.current_run_length);
    std::string text = "field records hold unequal numbers of traces (" +
                       count_of(h.field_record_runs, "run", "runs") + " of " + range_text(lengths) +
                       " traces under field record numbers " + range_text(h.field_records) +
                       ", SEG-Y bytes 9-12): no fixed channel count keeps them apart; with " +
                       count_of(answers.channel_count, "channel", "channels") +
                       " the converter makes " + count_of(answers.records, "record", "records");
    // The SSN span appears only when at least one record is made; a single record shows one number
    // rather than "n to n".
    if (answers.records > 0) {
        text += " (SSN " +
                (answers.records == 1 ? text_of(answers.ssn)
                                      : text_of(answers.ssn) + " to " + text_of(answers.last_ssn)) +
                ")";
    }
    return text + " of their " + count_of(answers.traces_converted, "trace", "traces") +
           "; the command line makes a record of each field record";
}

}  // namespace

std::vector<std::string> segy_warnings(const segy_scan& scan,
                                       const command_line_reading& command_line,
                                       const suggested_answers& answers) {
    std::vector<std::string> warnings;
    // own is the reel header as read in the byte order the scan settled on; the warnings below
    // quote its numbers.
    const reel_reading& own = scan.own;
    if (dialogue_reads_against_constant(command_line.scan)) {
        warnings.push_back(
            "the byte order constant (SEG-Y bytes 3297-3300) reads little-endian, but the reel "
            "header is plausible only read big-endian: the converter's dialogue, which reads "
            "big-endian numbers only, converts the file so; its command line refuses it unless "
            "--byte-order decides");
    }
    // Both readings are quoted side by side, so the user sees what the dialogue will take: a
    // format code of 1 stored little-endian, bytes 01 00, reads 256 big-endian.
    if (scan.order == byte_order::little_endian) {
        const reel_reading& big = scan.big;
        warnings.push_back(
            "the reel header is little-endian: read so, its format code is " +
            text_of(own.format_code) + " (SEG-Y bytes 3225-3226), " +
            count_of(own.samples_per_trace, "sample", "samples") + " per trace (3221-3222), " +
            text_of(own.sample_interval) + " microseconds (3217-3218), " +
            count_of(own.traces_per_record, "trace", "traces") +
            " per record (3213-3214); the converter's dialogue reads big-endian numbers only, and "
            "takes them for format code " +
            text_of(big.format_code) + ", " + count_of(big.samples_per_trace, "sample", "samples") +
            ", " + text_of(big.sample_interval) + " microseconds and " +
            count_of(big.traces_per_record, "trace", "traces") +
            " per record; its command line reads them little-endian");
    } else if (!dialogue_reads_format(scan)) {
        // This check is skipped for a little-endian reel, whose warning above already gives the
        // format code the dialogue sees.
        warnings.push_back(
            "the converter's dialogue accepts format codes 1, 2 and 3 only; SEG-Y bytes "
            "3225-3226 hold " +
            text_of(own.format_code) + " (" + format_name(own.format_code) +
            "): the dialogue refuses the file, and " + command_line_format(scan));
    }
    // The four extended-header cases form one chain, so at most one is given: an ignored count
    // first, then a variable count with no end marker, then a record that is not text, then the
    // plain count.
    if (scan.extended_count_ignored) {
        warnings.push_back("SEG-Y bytes 3505-3506 hold " + text_of(own.extended_headers) +
                           ", a count of extended textual headers, but what follows the "
                           "reel header at byte 3600 is no text: the count is taken for "
                           "unassigned bytes, and the traces for starting there");
    } else if (scan.extended_end_missing) {
        warnings.push_back(
            "the reel header announces a variable number of extended textual "
            "header records (SEG-Y bytes 3505-3506: " +
            text_of(own.extended_headers) + "), but no record ends them with ((SEG: EndText))");
    } else if (scan.extended_not_text != 0) {
        warnings.push_back(
            "the reel header announces " + text_of(scan.extended_records) +
            " extended textual header records (SEG-Y bytes 3505-3506), but record " +
            text_of(scan.extended_not_text) +
            " is no text: the count says more than the file holds, and where the traces start "
            "is not known");
    } else if (scan.extended_records != 0) {
        // A negative count reads "a variable number of (here N)"; the singular wording is used
        // only for a fixed count of exactly one record.
        warnings.push_back(
            "the reel header announces " +
            (own.extended_headers < 0
                 ? "a variable number of (here " + text_of(scan.extended_records) + ")"
                 : text_of(scan.extended_records)) +
            (scan.extended_records == 1 && own.extended_headers >= 0
                 ? " extended textual header record (SEG-Y bytes 3505-3506): the traces start "
                   "after it, at byte "
                 : " extended textual header records (SEG-Y bytes 3505-3506): the traces start "
                   "after them, at byte ") +
            text_of(scan.first_trace) +
            ", where the converter's command line reads the first trace; its dialogue reads it "
            "at byte 3600");
    }
    // The capacity is cast to the count's signed type for the comparison, so a negative sample
    // count never raises this warning.
    if (own.samples_per_trace > static_cast<std::int32_t>(sample_buffer_capacity)) {
        warnings.push_back("the reel gives " + text_of(own.samples_per_trace) +
                           " samples per trace (SEG-Y bytes 3221-3222), more than one output "
                           "trace can hold (" +
                           text_of(sample_buffer_capacity) + ")");
    }
    if (own.traces_per_record == 0) {
        warnings.push_back(
            "the reel gives 0 traces per record (SEG-Y bytes 3213-3214): the "
            "dialogue asks for the number of channels");
    }
    const trace_headers& h = scan.headers;
    // counts_differing counts traces whose own sample count is not the reel's; differing_counts
    // gives the range of counts they state.
    if (h.counts_differing > 0) {
        warnings.push_back(
            count_of(h.counts_differing, "trace header states", "trace headers state") +
            " a sample count (SEG-Y bytes 115-116) other than the reel's " +
            text_of(own.samples_per_trace) + ": " + range_text(h.differing_counts));
    }
    // walk_of picks the walk that matches the answers, so the stop, blank, empty and fragment
    // warnings describe what the converter will actually do.
    const trace_walk& walk = walk_of(scan, answers);
    if (walk.stops) {
        warnings.push_back(stop_text(walk));
    }
    // Only the first blank trace is located by number and byte; any others are only counted.
    if (walk.blank_traces > 0) {
        warnings.push_back(
            "trace " + text_of(walk.first_blank_trace) + " (byte " +
            text_of(walk.first_blank_offset) +
            ") has a trace header of zero bytes, and traces in line follow it: the converter "
            "reads it as a trace of the reel's " +
            count_of(own.samples_per_trace, "sample", "samples") + ", its header blank" +
            (walk.blank_traces > 1
                 ? " (and " +
                       count_of(walk.blank_traces - 1, "more such trace", "more such traces") + ")"
                 : std::string()));
    }
    // Numbers of 4 bytes a VARN word holds the low 16 bits of.
    struct numbers_cut {
        const char* what;
        const char* bytes;
        int word;
        // range is a reference into read, which outlives the loop over these temporaries.
        const integer_range& range;
    };
    // headers_of gives the trace headers gathered along the chosen walk, so the ranges checked
    // match the traces the converter reads.
    const trace_headers& read = headers_of(scan, walk);
    for (const numbers_cut& field :
         {numbers_cut{"field record numbers", "9-12", 5, read.field_records},
          numbers_cut{"trace numbers within the field record", "13-16", 7,
                      read.field_trace_numbers},
          numbers_cut{"CDP numbers", "21-24", 11, read.cdp_numbers},
          numbers_cut{"trace numbers within the CDP", "25-28", 13, read.cdp_trace_numbers}}) {
        // The warning is raised when any value leaves the 16-bit range. For a field record number
        // of 40000, 40000 & 0xFFFF is 40000, which as int16 reads 40000 - 65536 = -25536.
        if (field.range.any && (field.range.low < -32768 || field.range.high > 32767)) {
            // The example value is the high end when that end overflows, otherwise the low end,
            // which must then be below -32768.
            const std::int64_t past = field.range.high > 32767 ? field.range.high : field.range.low;
            warnings.push_back(std::string(field.what) + " (SEG-Y bytes " + field.bytes +
                               (field.range.low == field.range.high ? ") are " : ") run from ") +
                               range_text(field.range) +
                               ", past what the VARN word holds (-32768 to 32767): word " +
                               text_of(field.word) + " takes their low 16 bits, " + text_of(past) +
                               " as " + text_of(static_cast<std::int16_t>(past & 0xFFFF)));
        }
    }
    if (walk.empty_traces > 0) {
        warnings.push_back(count_of(walk.empty_traces, "trace is", "traces are") +
                           " read with 0 samples and " + (walk.empty_traces == 1 ? "is" : "are") +
                           " skipped, not converted");
    }
    // A file with no whole trace gets no fragment warning here.
    if (walk.fragment > 0 && walk.whole_traces > 0) {
        warnings.push_back(count_of(walk.fragment, "byte", "bytes") +
                           " after the last whole trace " + (walk.fragment == 1 ? "is" : "are") +
                           " not converted");
    }
    if (h.scaled_delays > 0) {
        const double scalar = h.first_time_scalar;
        // A positive scalar multiplies and a negative one divides by its magnitude: a delay of 500
        // with scalar -10 means 50 ms, and with scalar 10 it means 5000 ms.
        const double ms =
            scalar > 0 ? h.first_scaled_delay * scalar : h.first_scaled_delay / -scalar;
        warnings.push_back(
            count_of(h.scaled_delays, "trace header gives", "trace headers give") +
            " a delay (SEG-Y bytes 109-110) with a time scalar other than 1 (SEG-Y bytes "
            "215-216): the first, " +
            text_of(h.first_scaled_delay) + " with the scalar " + text_of(h.first_time_scalar) +
            ", means " + real_text(ms) +
            " ms; the dialogue copies the delay word as it stands, so its VARN delay (word 54) "
            "will read " +
            text_of(h.first_scaled_delay) +
            (own.revision == 0
                 ? "; the command line refuses the file, as its revision 0 (SEG-Y bytes "
                   "3501-3502) leaves bytes 215-216 unassigned, unless --delay-scalar decides"
             : h.unwritable_delays > 0
                 ? "; the command line refuses the file, as " +
                       count_of(h.unwritable_delays, "delay, scaled, is", "delays, scaled, are") +
                       " no whole millisecond or more than the word holds, unless "
                       "--delay-scalar ignore copies the delay words"
                 : std::string("; the command line writes the milliseconds")));
    }
    // This is given only when some whole trace was read, since runs need traces.
    if (answers.unequal_field_records && walk.whole_traces > 0) {
        warnings.push_back(unequal_records_text(scan, answers));
    }
    // Distances the dialogue writes as nonsense or limited, SSNs past the
    // word, which the dialogue writes wrapped: the command line refuses
    // such a file, in its words.
    const bool distances_doubted = answers.why_distances == distances_reason::neither ||
                                   distances_past_word(scan, answers) != refusal::none;
    const bool ssns_past = !ssns_fit(ssn_span_of(answers));
    // When command_refusal_text returns empty, the command line does not refuse the file and no
    // warning is added.
    if (distances_doubted || ssns_past) {
        const std::string refused = command_refusal_text(command_line);
        if (!refused.empty()) {
            warnings.push_back("the command line refuses the file: " + refused);
        }
    }
    return warnings;
}

std::string refusal_text(const segy_scan& scan, const suggested_answers& answers) {
    // The buffer is zero-initialised, so a buffer left untouched yields an empty string; data() is
    // read up to the first zero byte.
    std::array<char, refusal_text_capacity> text{};
    describe_refusal(scan, walk_of(scan, answers), answers.refused, text);
    return text.data();
}

std::string command_refusal_text(const command_line_reading& command_line) {
    std::array<char, refusal_text_capacity> text{};
    // An empty result is what segy_warnings takes to mean the command line accepts the file.
    describe_command_refusal(command_line.scan, command_line.given, command_line.turned, text);
    return text.data();
}

}  // namespace tarnvik
