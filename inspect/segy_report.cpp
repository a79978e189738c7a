#include "inspect/segy_report.hpp"

#include <cinttypes>

#include "samples/sample_conversion.hpp"

namespace tarnvik {

namespace {

const char* format_name(std::int32_t code) {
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

bool accepted_format(const segy_survey& survey) {
    return survey.reel.format_code >= format_ibm_float && survey.reel.format_code <= format_int16;
}

// The format code in SEG-Y byte 3225 with byte 3226 zero: a reel header
// written least significant byte first.
bool looks_little_endian(const segy_survey& survey) {
    const std::int32_t high = survey.format_word >> 8;
    return survey.reel.format_code == 0 && high >= 1 && high <= 16;
}

std::string text_of(std::int64_t value) {
    return std::to_string(value);
}

std::string range_text(const integer_range& range) {
    if (!range.any) {
        return "none";
    }
    return range.low == range.high ? text_of(range.low)
                                   : text_of(range.low) + " to " + text_of(range.high);
}

std::string real_text(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.7g", value);
    return text;
}

std::string range_text(const real_range& range) {
    if (!range.any) {
        return "none";
    }
    return range.low == range.high ? real_text(range.low)
                                   : real_text(range.low) + " to " + real_text(range.high);
}

// "they are all 5" or "they run from 1 to 9".
template <typename range>
std::string spread_text(const range& values) {
    std::string text = values.low == values.high ? "they are all " : "they run from ";
    text += range_text(values);
    return text;
}

void choose_distances(const segy_survey& survey, suggested_answers& answers) {
    const distance_readings& d = survey.headers.distances;
    const std::int64_t traces = survey.by_reel.whole_traces + (survey.by_reel.stops ? 1 : 0);
    if (d.nonzero == 0) {
        answers.why_distances =
            traces == 0 ? "no trace to read them from" : "bytes 37-40 are zero in every trace";
        return;
    }
    if (d.int32_modest == d.nonzero) {
        answers.distances_valid = true;
        answers.why_distances = "as 32-bit integers " + spread_text(d.as_int32);
        return;
    }
    if (d.ibm_sane == d.nonzero) {
        answers.distances_valid = true;
        answers.distances_ibm = true;
        answers.why_distances =
            "as IBM floats " + spread_text(d.as_ibm) + ", as integers they make no sense";
        return;
    }
    answers.why_distances =
        "neither 32-bit integers nor IBM floats give plausible distances; bytes 39-40 are read "
        "as 16-bit integers instead (" +
        range_text(d.as_int16) + ")";
}

}  // namespace

suggested_answers suggest_answers(const segy_survey& survey, const answer_choices& choices) {
    suggested_answers answers;
    answers.data_type = choices.data_type;

    // Channels: asked only when the reel gives none; field records tell.
    const std::int32_t reel_channels = survey.reel.traces_per_record;
    const std::int64_t run = survey.headers.common_run_length > 0 ? survey.headers.common_run_length
                                                                  : survey.headers.first_run_length;
    if (reel_channels < 1) {
        answers.asks_channels = true;
        answers.channels = run > 0 && run <= INT32_MAX ? static_cast<std::int32_t>(run) : 1;
        answers.why_channels = run > 0 ? "the first field record holds " + text_of(run) +
                                             (run == 1 ? " trace" : " traces")
                                       : "no field records to count";
    } else if (survey.headers.common_run_length > 0 && survey.headers.field_record_runs > 2 &&
               survey.headers.common_run_length != reel_channels &&
               survey.headers.common_run_length <= INT32_MAX) {
        answers.reported_channels = static_cast<std::int32_t>(survey.headers.common_run_length);
        answers.why_channels = "every field record holds " +
                               text_of(survey.headers.common_run_length) +
                               " traces, not the reel's " + text_of(reel_channels);
    } else {
        answers.why_channels = "keep " + text_of(reel_channels) + ", as the reel says";
    }

    choose_distances(survey, answers);

    answers.force = survey.own_counts_better;
    const trace_walk& walk = answers.force ? survey.by_own : survey.by_reel;
    if (survey.headers.counts_differing == 0) {
        answers.why_force =
            "every trace states the reel's " + text_of(survey.reel.samples_per_trace) + " samples";
    } else if (answers.force) {
        answers.why_force = text_of(survey.headers.counts_differing) +
                            " traces state counts other than the reel's, and read by their own "
                            "counts the traces fit the file";
    } else {
        answers.why_force = text_of(survey.headers.counts_differing) +
                            " traces state counts other than the reel's, which fits the file "
                            "better";
    }

    if (choices.ssn_given) {
        answers.ssn = choices.ssn;
        answers.why_ssn = "as given";
    } else if (survey.headers.field_records.any && survey.headers.first_field_record > 0 &&
               survey.headers.first_field_record <= INT32_MAX) {
        answers.ssn = static_cast<std::int32_t>(survey.headers.first_field_record);
        answers.why_ssn = "the first field record number";
    } else {
        answers.ssn = 1;
        answers.why_ssn = "no field record number to start from";
    }

    answers.converts = accepted_format(survey) && !walk.stops;
    answers.traces_converted = accepted_format(survey) ? walk.whole_traces - walk.empty_traces : 0;
    return answers;
}

std::vector<std::string> segy_warnings(const segy_survey& survey,
                                       const suggested_answers& answers) {
    std::vector<std::string> warnings;
    const reel_summary& reel = survey.reel;
    if (looks_little_endian(survey)) {
        warnings.push_back("the reel header is little-endian: its format code " +
                           text_of(survey.format_word >> 8) +
                           " stands in SEG-Y byte 3225, not 3226, and the converter, which reads "
                           "big-endian numbers only, refuses the file");
    } else if (!accepted_format(survey)) {
        warnings.push_back(
            "the converter accepts format codes 1, 2 and 3 only; SEG-Y byte 3226 "
            "holds " +
            text_of(reel.format_code) + ": it refuses the file");
    }
    if (survey.extended_headers != 0) {
        warnings.push_back(
            "the reel header announces " +
            (survey.extended_headers < 0 ? std::string("a variable number of")
                                         : text_of(survey.extended_headers)) +
            " extended textual header records (SEG-Y bytes 3505-3506): the traces then start "
            "after them, but the converter reads the first trace at byte 3600");
    }
    if (reel.samples_per_trace > static_cast<std::int32_t>(sample_buffer_capacity)) {
        warnings.push_back("the reel gives " + text_of(reel.samples_per_trace) +
                           " samples per trace (SEG-Y bytes 3221-3222), more than one output "
                           "trace can hold (" +
                           text_of(sample_buffer_capacity) + ")");
    }
    if (reel.traces_per_record == 0) {
        warnings.push_back(
            "the reel gives 0 traces per record (SEG-Y bytes 3213-3214): the "
            "dialogue asks for the number of channels");
    }
    if (survey.headers.counts_differing > 0) {
        warnings.push_back(text_of(survey.headers.counts_differing) +
                           " trace headers state a sample count (SEG-Y bytes 115-116) other than "
                           "the reel's " +
                           text_of(reel.samples_per_trace) + ": " +
                           range_text(survey.headers.differing_counts));
    }
    const trace_walk& walk = answers.force ? survey.by_own : survey.by_reel;
    if (walk.stops) {
        warnings.push_back(
            "with these answers the converter stops at trace " + text_of(walk.stop_trace) +
            " (byte " + text_of(walk.stop_offset) + "): " +
            (walk.stop_count < 0
                 ? "its sample count (SEG-Y bytes 115-116) is " + text_of(walk.stop_count)
                 : "its " + text_of(walk.stop_count) + " samples run past the end of the file") +
            ", and the run ends with \"Error during data read\"");
    }
    if (walk.empty_traces > 0) {
        warnings.push_back(text_of(walk.empty_traces) +
                           " traces are read with 0 samples and are skipped, not converted");
    }
    if (walk.fragment > 0) {
        warnings.push_back(text_of(walk.fragment) +
                           " bytes after the last whole trace are not converted");
    }
    return warnings;
}

namespace {

const char* encoding_text(text_encoding encoding) {
    switch (encoding) {
        case text_encoding::ebcdic:
            return "EBCDIC";
        case text_encoding::ascii:
            return "ASCII";
        case text_encoding::zeros:
            return "zeros only";
        case text_encoding::unknown:
            break;
    }
    return "neither EBCDIC nor ASCII text";
}

void print_walk(std::FILE* out, const char* label, const trace_walk& walk, std::int64_t size) {
    std::fprintf(out, "  %-33s %" PRId64 " whole trace%s", label, walk.whole_traces,
                 walk.whole_traces == 1 ? "" : "s");
    if (walk.stops) {
        std::fprintf(out, ", then trace %" PRId64 " at byte %" PRId64 " cannot be read\n",
                     walk.stop_trace, walk.stop_offset);
    } else if (walk.fragment > 0) {
        std::fprintf(out, ", then %" PRId64 " bytes too few for another\n", walk.fragment);
    } else {
        std::fprintf(out, ", ending at byte %" PRId64 ", the end of the file\n", size);
    }
}

const char* yes_no(bool yes) {
    return yes ? "y" : "n";
}

}  // namespace

void print_segy_report(std::FILE* out, const char* name, const segy_survey& survey,
                       const suggested_answers& answers, const std::vector<std::string>& warnings) {
    const reel_summary& reel = survey.reel;
    std::fprintf(out, "File:               %s, %" PRId64 " bytes: SEG-Y\n", name, survey.size);
    std::fprintf(out, "Textual header:     %s\n", encoding_text(survey.encoding));
    if (survey.encoding == text_encoding::ebcdic || survey.encoding == text_encoding::ascii) {
        for (const std::string& line : survey.text) {
            std::fprintf(out, "  %s\n", line.c_str());
        }
    }
    std::fprintf(out, "Reel header (binary):\n");
    std::fprintf(out, "  Format code:        %d (%s), SEG-Y bytes 3225-3226", survey.format_word,
                 format_name(survey.format_word));
    if (accepted_format(survey)) {
        std::fprintf(out, "; the converter reads it as %s\n", format_name(reel.format_code));
    } else {
        std::fprintf(out, "; the converter refuses it\n");
    }
    std::fprintf(out, "  Samples per trace:  %d (SEG-Y bytes 3221-3222)\n", reel.samples_per_trace);
    std::fprintf(out, "  Sample interval:    %d microseconds (SEG-Y bytes 3217-3218)\n",
                 reel.sample_interval);
    std::fprintf(out, "  Traces per record:  %d (SEG-Y bytes 3213-3214)\n", reel.traces_per_record);
    std::fprintf(out, "  Revision:           %d.%d; extended textual headers: %d\n",
                 survey.revision >> 8, survey.revision & 0xFF, survey.extended_headers);

    std::fprintf(out, "Traces, as the converter reads them from byte 3600:\n");
    print_walk(out, "with the reel's sample count:", survey.by_reel, survey.size);
    print_walk(out, "with each trace's own count:", survey.by_own, survey.size);
    if (survey.headers.counts_differing == 0) {
        std::fprintf(out, "  %-33s every trace states the reel's %d\n",
                     "Sample counts:", reel.samples_per_trace);
    } else {
        std::fprintf(out, "  %-33s %" PRId64 " traces state another count: %s\n",
                     "Sample counts:", survey.headers.counts_differing,
                     range_text(survey.headers.differing_counts).c_str());
    }

    std::fprintf(out, "Trace headers (read by %s):\n",
                 survey.own_counts_better ? "each trace's own count" : "the reel's count");
    std::fprintf(out, "  Identification:     ");
    bool first = true;
    for (std::size_t code = 0; code < survey.headers.trace_ids.size(); ++code) {
        if (survey.headers.trace_ids[code] > 0) {
            std::fprintf(out, "%s%" PRId64 " of code %d", first ? "" : ", ",
                         survey.headers.trace_ids[code], static_cast<std::int16_t>(code));
            first = false;
        }
    }
    std::fprintf(out, "%s (SEG-Y bytes 29-30)\n", first ? "no traces" : "");
    std::fprintf(out, "  Field records:      %s, %" PRId64 " run%s of traces (SEG-Y bytes 9-12)\n",
                 range_text(survey.headers.field_records).c_str(), survey.headers.field_record_runs,
                 survey.headers.field_record_runs == 1 ? "" : "s");
    std::fprintf(out, "  Delay:              %s ms (SEG-Y bytes 109-110)\n",
                 range_text(survey.headers.delays).c_str());
    std::fprintf(out, "  Sample interval:    %s microseconds (SEG-Y bytes 117-118)\n",
                 range_text(survey.headers.intervals).c_str());

    const distance_readings& d = survey.headers.distances;
    std::fprintf(out, "Distances (SEG-Y bytes 37-40): %" PRId64 " zero, %" PRId64 " not\n", d.zero,
                 d.nonzero);
    if (d.nonzero > 0) {
        std::fprintf(out, "  as 16-bit integers (bytes 39-40):  %s\n",
                     range_text(d.as_int16).c_str());
        std::fprintf(out, "  as 32-bit integers (bytes 37-40):  %s%s\n",
                     range_text(d.as_int32).c_str(),
                     d.int32_modest == d.nonzero ? ", plausible" : "");
        std::fprintf(out, "  as IBM floats (bytes 37-40):       %s%s\n",
                     range_text(d.as_ibm).c_str(), d.ibm_sane == d.nonzero ? ", plausible" : "");
    }

    if (warnings.empty()) {
        std::fprintf(out, "Warnings:           none\n");
    } else {
        std::fprintf(out, "Warnings:\n");
        for (const std::string& warning : warnings) {
            std::fprintf(out, "  - %s\n", warning.c_str());
        }
    }

    std::fprintf(out, "Suggested answers (tarnvik-inspect --answers OUTPUT %s | tarnvik):\n", name);
    std::fprintf(out, "  %-36s %d%s\n", "VARN data type code:", answers.data_type,
                 answers.data_type == 0 ? " (raw field data; --data-type chooses another)" : "");
    if (answers.asks_channels) {
        std::fprintf(out, "  %-36s %d (%s)\n", "Number of channels:", answers.channels,
                     answers.why_channels.c_str());
        std::fprintf(out, "  %-36s (empty: keep it)\n", "Channels to report:");
    } else if (answers.reported_channels > 0) {
        std::fprintf(out, "  %-36s %d (%s)\n", "Channels to report:", answers.reported_channels,
                     answers.why_channels.c_str());
    } else {
        std::fprintf(out, "  %-36s (empty: %s)\n",
                     "Channels to report:", answers.why_channels.c_str());
    }
    std::fprintf(out, "  %-36s %s (%s)\n", "Bytes 37-40 hold distances?",
                 yes_no(answers.distances_valid), answers.why_distances.c_str());
    if (answers.distances_valid) {
        std::fprintf(out, "  %-36s %s\n", "In floating point?", yes_no(answers.distances_ibm));
    }
    std::fprintf(out, "  %-36s %s (%s)\n", "Each trace's own sample count?", yes_no(answers.force),
                 answers.why_force.c_str());
    std::fprintf(out, "  %-36s n\n", "Fix the output length?");
    std::fprintf(out, "  %-36s %d (%s; --ssn chooses another)\n", "Starting SSN:", answers.ssn,
                 answers.why_ssn.c_str());
    if (answers.converts) {
        std::fprintf(out, "Converted with these answers: %" PRId64 " traces\n",
                     answers.traces_converted);
    } else if (accepted_format(survey)) {
        std::fprintf(out,
                     "Converted with these answers: %" PRId64
                     " traces, then the run ends with status 1\n",
                     answers.traces_converted);
    } else {
        std::fprintf(out,
                     "Converted with these answers: nothing; the converter refuses the file\n");
    }
}

void print_answers(std::FILE* out, const char* input, const char* output, bool same_file,
                   const segy_survey& survey, const suggested_answers& answers) {
    std::fprintf(out, "\n%s\n%d\n", input, answers.data_type);
    if (!accepted_format(survey)) {
        return;  // the converter ends at the reel header
    }
    if (answers.asks_channels) {
        std::fprintf(out, "%d\n", answers.channels);
    }
    if (answers.reported_channels > 0) {
        std::fprintf(out, "%d\n", answers.reported_channels);
    } else {
        std::fprintf(out, "\n");
    }
    std::fprintf(out, "%s\n", output);
    if (same_file) {
        std::fprintf(out, "Y\n");
    }
    std::fprintf(out, "%s\n", yes_no(answers.distances_valid));
    if (answers.distances_valid) {
        std::fprintf(out, "%s\n", yes_no(answers.distances_ibm));
    }
    std::fprintf(out, "%s\nn\n%d\n", yes_no(answers.force), answers.ssn);
}

}  // namespace tarnvik
