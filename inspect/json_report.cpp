/*
 * Builds the JSON text of the inspector's three reports (a VARN file's summary, a SEG-Y file's
 * report and a survey folder's summary) by appending to one string. Every helper writes through a
 * json_text, whose `first` flag decides whether a comma goes before the next member: open sets it,
 * and key and close clear it. Each report opens an unnamed outer object, puts its members in a
 * fixed order, closes it and adds a line break. Values not met or not applicable are written as
 * null, so those members are written in either case.
 */
#include "inspect/json_report.hpp"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "inspect/segy_report.hpp"
#include "manifest/manifest.hpp"

namespace tarnvik {

namespace {

// An object being written: members are separated by commas as they come.
struct json_text {
    // The whole report so far; each report returns it with a line break added.
    std::string text;
    bool first = true;  // no member yet in the innermost object or list
};

// Puts the comma when a member came before, then the quoted name and colon. An empty name writes
// no name, for list elements and the outer object. After open(j, "", '{'), the first put writes
// `"kind":"varn"` and the next one starts with a comma.
void key(json_text& j, std::string_view name) {
    if (!j.first) {
        j.text += ',';
    }
    j.first = false;
    if (!name.empty()) {
        append_json_string(j.text, name);
        j.text += ':';
    }
}

// Clearing the comma flag after the bracket keeps a comma from coming right after `{` or `[`.
void open(json_text& j, std::string_view name, char bracket) {
    key(j, name);
    j.text += bracket;
    j.first = true;
}

// The closed object or list is itself a member of its parent, so the flag is cleared and the
// parent's next member gets its comma.
void close(json_text& j, char bracket) {
    j.text += bracket;
    j.first = false;
}

// The longest int64, "-9223372036854775808", is 20 characters, so 24 bytes hold it and its
// terminating nul.
void put(json_text& j, std::string_view name, std::int64_t value) {
    key(j, name);
    char number[24];
    std::snprintf(number, sizeof number, "%" PRId64, value);
    j.text += number;
}

// Doubles with every digit they need to read back the same.
void put_real(json_text& j, std::string_view name, double value) {
    // Seventeen significant digits read back as the same double. The longest form, such as
    // "-1.2345678901234567e-308", is 24 characters and fits in 32 bytes.
    key(j, name);
    char number[32];
    std::snprintf(number, sizeof number, "%.17g", value);
    j.text += number;
}

void put_text(json_text& j, std::string_view name, std::string_view value) {
    key(j, name);
    append_json_string(j.text, value);
}

void put_bool(json_text& j, std::string_view name, bool value) {
    key(j, name);
    j.text += value ? "true" : "false";
}

void put_null(json_text& j, std::string_view name) {
    key(j, name);
    j.text += "null";
}

// {"low":L,"high":H}, or null when no value was met.
void put_range(json_text& j, std::string_view name, const integer_range& range) {
    if (!range.any) {
        put_null(j, name);
        return;
    }
    open(j, name, '{');
    put(j, "low", range.low);
    put(j, "high", range.high);
    close(j, '}');
}

void put_real_range(json_text& j, std::string_view name, const real_range& range) {
    if (!range.any) {
        put_null(j, name);
        return;
    }
    open(j, name, '{');
    put_real(j, "low", range.low);
    put_real(j, "high", range.high);
    close(j, '}');
}

void put_problems(json_text& j, const problem_log& problems) {
    put(j, "problem_count", problems.count);
    open(j, "problems", '[');
    // Only the first problems_kept texts are stored. Where the count is larger, problem_count
    // gives the full count and the list holds just the stored ones.
    const auto kept = std::min(problems.count, static_cast<std::int64_t>(problems_kept));
    for (std::int64_t i = 0; i < kept; ++i) {
        // The empty name makes each text a bare string element of the list.
        put_text(j, "", problems.texts[static_cast<std::size_t>(i)].data());
    }
    close(j, ']');
}

const char* encoding_name(text_encoding encoding) {
    switch (encoding) {
        case text_encoding::ebcdic:
            return "ebcdic";
        case text_encoding::ascii:
            return "ascii";
        case text_encoding::zeros:
            return "zeros";
        // unknown breaks out to the return after the switch, which also catches any value outside
        // the listed enumerators.
        case text_encoding::unknown:
            break;
    }
    return "unknown";
}

const char* order_word(byte_order order) {
    // Any order other than little_endian is written as "big".
    return order == byte_order::little_endian ? "little" : "big";
}

// How a walk over the traces ends: at the end of the file, with bytes too
// few for another trace, or at a trace the converter cannot read.
void put_walk(json_text& j, std::string_view name, const trace_walk& walk) {
    open(j, name, '{');
    put(j, "whole_traces", walk.whole_traces);
    // An unreadable trace takes precedence: a walk that stops reports "unreadable_trace" even when
    // it also left a fragment.
    put_text(j, "ends", walk.stops ? "unreadable_trace" : walk.fragment > 0 ? "fragment" : "end");
    // The stop's trace and offset are written only for a walk that stops; otherwise both are null,
    // so the keys stay in place.
    if (walk.stops) {
        put(j, "stop_trace", walk.stop_trace);
        put(j, "stop_offset", walk.stop_offset);
    } else {
        put_null(j, "stop_trace");
        put_null(j, "stop_offset");
    }
    put(j, "fragment_bytes", walk.fragment);
    put(j, "headers_out_of_line", walk.odd_headers);
    close(j, '}');
}

// What the converter makes of the file with the answers.
void put_outcome(json_text& j, const suggested_answers& answers) {
    put(j, "traces_converted", answers.traces_converted);
    put(j, "records", answers.records);
    put_bool(j, "stops", answers.stops);
}

void put_dialogue(json_text& j, const segy_scan& scan, const suggested_answers& answers) {
    open(j, "dialogue", '{');
    // Any refusal other than refusal::none counts as refused.
    const bool refused = answers.refused != refusal::none;
    put_bool(j, "refused", refused);
    // A refused file gets its refusal text and null answers. Its dialogue object closes here
    // without the converted-trace outcome.
    if (refused) {
        put_text(j, "refusal", refusal_text(scan, answers));
        put_null(j, "answers");
        close(j, '}');
        return;
    }
    put_null(j, "refusal");
    open(j, "answers", '{');
    put(j, "data_type", answers.data_type);
    // The channel count is written only where the dialogue asks for one.
    if (answers.asks_channels) {
        put(j, "channels", answers.channels);
    } else {
        put_null(j, "channels");
    }
    if (answers.reported_channels > 0) {
        put(j, "channels_to_report", answers.reported_channels);
    } else {
        put_null(j, "channels_to_report");
    }
    put_bool(j, "distances", answers.distances_valid);
    // distances_ibm is true only when the distances are also valid.
    put_bool(j, "distances_ibm", answers.distances_valid && answers.distances_ibm);
    put_bool(j, "trace_sample_counts", answers.force);
    put_bool(j, "fix_output_length", false);
    put(j, "ssn", answers.ssn);
    close(j, '}');
    put_outcome(j, answers);
    close(j, '}');
}

void put_command_line(json_text& j, const std::string& name, const command_line_reading& reading) {
    const segy_scan& scan = reading.scan;
    const suggested_answers& command_line = reading.answers;
    open(j, "command_line", '{');
    // An empty refusal text means the command line accepts the file.
    const std::string refusal = command_refusal_text(reading);
    put_bool(j, "refused", !refusal.empty());
    if (!refusal.empty()) {
        put_text(j, "refusal", refusal);
        put_null(j, "text");
        close(j, '}');
        return;
    }
    put_null(j, "refusal");
    // The output file is named OUTPUT in the command line's text.
    put_text(j, "text", command_line_text(scan, command_line, name, "OUTPUT"));
    put(j, "data_type", command_line.data_type);
    // Records of their field records' own sizes have no channel count.
    if (command_line.records_per_field_record) {
        put_null(j, "channels");
    } else {
        put(j, "channels", command_line.channel_count);
    }
    put_bool(j, "records_per_field_record", command_line.records_per_field_record);
    // Three values: "none" for invalid distances, otherwise "ibm" or "int" by distances_ibm.
    put_text(j, "distances",
             !command_line.distances_valid ? "none"
             : command_line.distances_ibm  ? "ibm"
                                           : "int");
    put_text(j, "sample_counts", command_line.force ? "trace" : "reel");
    put(j, "ssn", command_line.ssn);
    put_bool(j, "ssn_from_field_records", command_line.ssn_from_field_records);
    put_text(j, "byte_order", order_word(scan.order));
    put_outcome(j, command_line);
    // Record trace ranges belong only to records sized by their field records; otherwise the
    // member is null.
    if (command_line.records_per_field_record) {
        put_range(j, "record_traces", command_line.record_traces);
    } else {
        put_null(j, "record_traces");
    }
    close(j, '}');
}

}  // namespace

std::string varn_summary_json(const std::string& name, std::int64_t file_size,
                              const varn_summary& summary, const problem_log& problems) {
    json_text j;
    open(j, "", '{');
    put_text(j, "kind", "varn");
    put_text(j, "file", name);
    put(j, "size", file_size);
    put(j, "traces", summary.traces);
    put_range(j, "samples_per_trace", summary.sample_count);
    put_range(j, "sample_interval_us", summary.sample_interval);
    put_range(j, "delay_ms", summary.delay);
    put_range(j, "data_type_code", summary.data_type_code);
    put_range(j, "channels", summary.channel_count);
    put_range(j, "ssn", summary.ssn);
    open(j, "records", '{');
    put(j, "complete", summary.complete_records);
    put_range(j, "complete_traces", summary.complete_traces);
    put(j, "cut_short", summary.cut_records);
    put(j, "traces_after_last", summary.traces_after_last_record);
    // The open record's SSN exists only when traces follow the last complete record.
    if (summary.traces_after_last_record > 0) {
        put(j, "open_ssn", summary.open_record_ssn);
    } else {
        put_null(j, "open_ssn");
    }
    close(j, '}');
    open(j, "trace_types", '{');
    put(j, "seismic", summary.seismic_traces);
    put(j, "dead", summary.dead_traces);
    put(j, "other", summary.other_type_traces);
    put_range(j, "other_codes", summary.other_types);
    close(j, '}');
    put_real_range(j, "distances", summary.distance);
    put_range(j, "distance_multipliers", summary.multiplier);
    put(j, "traces_without_multiplier", summary.traces_without_multiplier);
    // The guard avoids a division by zero. The RMS is sqrt((sum_of_squares + partial_squares) /
    // samples): for example, 4 samples with squares summing to 8 + 0 give sqrt(2), about 1.414.
    if (summary.samples > 0) {
        open(j, "amplitude", '{');
        put_real(j, "minimum", summary.amplitude_low);
        put_real(j, "maximum", summary.amplitude_high);
        put_real(j, "rms",
                 std::sqrt((summary.sum_of_squares + summary.partial_squares) /
                           static_cast<double>(summary.samples)));
        close(j, '}');
    } else {
        put_null(j, "amplitude");
    }
    put(j, "finite_samples", summary.samples);
    put_problems(j, problems);
    close(j, '}');
    return j.text + "\n";
}

std::string segy_report_json(const std::string& name, const segy_scan& scan,
                             const command_line_reading& command_line,
                             const suggested_answers& answers,
                             const std::vector<std::string>& warnings) {
    // The reel header's own values, as read from the file.
    const reel_reading& own = scan.own;
    json_text j;
    open(j, "", '{');
    put_text(j, "kind", "segy");
    put_text(j, "file", name);
    put(j, "size", scan.size);
    put_text(j, "byte_order", order_word(scan.order));
    put_bool(j, "byte_order_from_constant", scan.order_from_constant);
    put_text(j, "textual_header", encoding_name(scan.encoding));
    put(j, "format_code", own.format_code);
    put_text(j, "format", format_name(own.format_code));
    put(j, "samples_per_trace", own.samples_per_trace);
    put(j, "sample_interval_us", own.sample_interval);
    put(j, "traces_per_record", own.traces_per_record);
    put(j, "sorting_code", own.sorting_code);
    put(j, "revision", own.revision);
    put(j, "extended_headers", own.extended_headers);
    put(j, "first_trace_offset", scan.first_trace);
    open(j, "traces", '{');
    // With bytes_per_sample zero, both walks are written as null.
    if (scan.bytes_per_sample == 0) {
        put_null(j, "by_reel_count");
        put_null(j, "by_own_counts");
    } else {
        put_walk(j, "by_reel_count", scan.by_reel);
        put_walk(j, "by_own_counts", scan.by_own);
    }
    put_bool(j, "read_by_own_counts", scan.own_counts_better);
    put(j, "counts_differing", scan.headers.counts_differing);
    put_range(j, "differing_counts", scan.headers.differing_counts);
    put_range(j, "field_records", scan.headers.field_records);
    put_range(j, "delay_word", scan.headers.delays);
    put_real_range(j, "delay_ms", scan.headers.delays_ms);
    put_range(j, "sample_interval_us", scan.headers.intervals);
    close(j, '}');
    const distance_readings& d = scan.headers.distances;
    open(j, "distance_readings", '{');
    put(j, "zero", d.zero);
    put(j, "nonzero", d.nonzero);
    put_range(j, "as_int16", d.as_int16);
    put_range(j, "as_int32", d.as_int32);
    put_real_range(j, "as_ibm", d.as_ibm);
    // The reading is plausible only when there are nonzero readings and every one of them passes.
    // For example, 10 nonzero readings with 9 modest ones give false, and no nonzero readings also
    // give false.
    put_bool(j, "int32_plausible", d.nonzero > 0 && d.int32_modest == d.nonzero);
    put_bool(j, "ibm_plausible", d.nonzero > 0 && d.ibm_sane == d.nonzero);
    close(j, '}');
    // The warnings as a list of strings, in the order they were given.
    open(j, "warnings", '[');
    for (const std::string& warning : warnings) {
        put_text(j, "", warning);
    }
    close(j, ']');
    put_dialogue(j, scan, answers);
    put_command_line(j, name, command_line);
    close(j, '}');
    return j.text + "\n";
}

// The counts are cast to int64 so that put can write them.
std::string survey_summary_json(const std::string& dir, const survey_summary& summary) {
    json_text j;
    open(j, "", '{');
    put_text(j, "kind", "survey");
    put_text(j, "folder", dir);
    put(j, "manifests", static_cast<std::int64_t>(summary.manifests));
    put(j, "inputs", static_cast<std::int64_t>(summary.inputs));
    put(j, "converted", static_cast<std::int64_t>(summary.converted));
    put(j, "failed", static_cast<std::int64_t>(summary.failed));
    put(j, "refused", static_cast<std::int64_t>(summary.refused));
    put(j, "outputs_missing", static_cast<std::int64_t>(summary.outputs_missing));
    put(j, "unreadable_lines", static_cast<std::int64_t>(summary.unreadable_lines));
    put(j, "traces", summary.traces);
    put(j, "bytes", summary.bytes);
    put(j, "runs_going", static_cast<std::int64_t>(summary.temporaries.runs_going));
    put(j, "temporary_files_left", static_cast<std::int64_t>(summary.temporaries.files_left));
    put(j, "temporary_bytes_left", summary.temporaries.bytes_left);
    // whole is survey_whole's verdict on the summary as a whole.
    put_bool(j, "whole", survey_whole(summary));
    open(j, "troubles", '[');
    // Each trouble becomes an object of the input it concerns and what went wrong.
    for (const survey_trouble& trouble : summary.troubles) {
        open(j, "", '{');
        put_text(j, "input", trouble.input);
        put_text(j, "what", trouble.what);
        close(j, '}');
    }
    close(j, ']');
    close(j, '}');
    return j.text + "\n";
}

}  // namespace tarnvik
