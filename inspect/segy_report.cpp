/*
 * Writes the inspector's text report on a SEG-Y scan, and the answer lines that are fed to the
 * converter's dialogue. print_segy_report goes through the scan from top to bottom: the textual
 * header decoded, the reel header with what the dialogue and the command line each make of its
 * format and byte order, the trace walks and sample counts, the trace headers and distances, the
 * warnings, then either the dialogue's suggested answers or why it refuses, and last the command
 * line. Small helpers turn codes and recorded reasons into phrases. command_line_text builds the
 * equivalent tarnvik command with every option written out and its file names quoted for a POSIX
 * shell.
 */
#include "inspect/segy_report.hpp"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <string_view>

#include "inspect/report_words.hpp"
#include "platform/system.hpp"
#include "samples/sample_conversion.hpp"
#include "samples/sample_format.hpp"
#include "segy/ssn_range.hpp"

namespace tarnvik {

namespace {

// SEG-Y revisions are stored as a major number in byte 3501 and a minor
// one in byte 3502: 0.0, 1.0, 2.0 and 2.1 exist.
std::string revision_text(std::int32_t stored) {
    // For example, 0x0100 is major 1 and minor 0, giving "1.0", and 0x0201 gives "2.1"; 0x0102 or
    // 0x0300 fall outside the accepted pairs and are printed in hexadecimal instead.
    const std::int32_t major = stored >> 8;
    const std::int32_t minor = stored & 0xFF;
    if ((major <= 1 && minor == 0) || (major == 2 && minor <= 1)) {
        return text_of(major) + "." + text_of(minor);
    }
    char text[64];
    std::snprintf(text, sizeof text, "stored as 0x%04X, not a SEG-Y revision", stored);
    return text;
}

const char* order_name(byte_order order) {
    return order == byte_order::big_endian ? "big-endian" : "little-endian";
}

// The traces are read as the converter's dialogue reads them: big-endian,
// from byte 3600.
bool read_as_dialogue(const segy_scan& scan) {
    // A file with extended textual headers, or one read little-endian, fails this test, and the
    // report then heads its trace walks with how the command line reads them.
    return scan.order == byte_order::big_endian && scan.first_trace == 3600;
}

const char* data_type_name(std::int32_t code) {
    switch (code) {
        case 0:
            return "raw field data";
        case 1:
            return "CDP gathered data";
        case 2:
            return "CDP stacked data";
        case 4:
            return "velocity scan data";
        // Code 3 is not among the named codes, so it too is called not a VARN data type.
        default:
            return "not a VARN data type";
    }
}

const char* sorting_name(std::int32_t code) {
    switch (code) {
        case 1:
            return "as recorded";
        case 2:
            return "CDP ensemble";
        case 4:
            return "horizontally stacked";
        default:
            return "";
    }
}

// Builds the reason printed after the suggested data type code, from the reason the suggestion
// records. For example, type 1 from sorting code 2 reads "CDP gathered data: the trace sorting
// code 2 (SEG-Y bytes 3229-3230) is CDP ensemble; --data-type chooses another". Here and in the
// other reason functions, the last reason breaks out of the switch to a shared return, which also
// covers a value outside the listed ones.
std::string data_type_why(const segy_scan& scan, const suggested_answers& answers) {
    const std::string name = data_type_name(answers.data_type);
    const std::int32_t sorting = scan.own.sorting_code;
    switch (answers.why_data_type) {
        case data_type_reason::given:
            return name + ", as given";
        case data_type_reason::sorting_code:
            return name + ": the trace sorting code " + text_of(sorting) +
                   " (SEG-Y bytes 3229-3230) is " + sorting_name(sorting) +
                   "; --data-type chooses another";
        case data_type_reason::no_sorting_code:
            break;
    }
    return name + ": the trace sorting code " + text_of(sorting) +
           " (SEG-Y bytes 3229-3230) tells no other; --data-type chooses another";
}

std::string channels_why(const segy_scan& scan, const suggested_answers& answers) {
    const trace_headers& h = scan.headers;
    switch (answers.why_channels) {
        case channels_reason::reel:
            return "keep " + text_of(scan.own.traces_per_record) + ", as the reel says";
        case channels_reason::field_records:
            return "every field record holds " +
                   count_of(answers.reported_channels, "trace", "traces") + ", not the reel's " +
                   text_of(scan.own.traces_per_record);
        case channels_reason::first_field_record:
            return "the first field record holds " +
                   count_of(h.field_record_runs == 1 ? h.current_run_length : h.first_run_length,
                            "trace", "traces");
        case channels_reason::no_field_records:
            break;
    }
    return "no field records to count";
}

std::string distances_why(const segy_scan& scan, const suggested_answers& answers) {
    const distance_readings& d = scan.headers.distances;
    switch (answers.why_distances) {
        case distances_reason::no_traces:
            return "no trace to read them from";
        case distances_reason::all_zero:
            return "bytes 37-40 are zero in every trace";
        case distances_reason::int32:
            // spread_text supplies the verb: "as 32-bit integers they run from 100 to 2400", or
            // "they are all 100" when every trace agrees.
            return "as 32-bit integers " + spread_text(d.as_int32);
        case distances_reason::ibm:
            return "as IBM floats " + spread_text(d.as_ibm) + ", as integers they make no sense";
        case distances_reason::neither:
            break;
    }
    // The 16-bit range gets no spread phrase, only the plain range in parentheses.
    return "neither 32-bit integers nor IBM floats give plausible distances; bytes 39-40 are "
           "read as 16-bit integers instead (" +
           range_text(d.as_int16) + ")";
}

std::string force_why(const segy_scan& scan, const suggested_answers& answers) {
    const std::int64_t differing = scan.headers.counts_differing;
    // Built before the switch, because two reasons share it: 3 differing traces give "3 traces
    // state counts other than the reel's".
    const std::string stating = count_of(differing, "trace states a count", "traces state counts") +
                                " other than the reel's";
    switch (answers.why_force) {
        case count_reason::no_traces:
            return "no whole trace was read";
        case count_reason::all_agree:
            return "every trace states the reel's " + text_of(scan.own.samples_per_trace) +
                   " samples";
        case count_reason::own_fit:
            return stating + ", and read by their own counts the traces fit the file";
        case count_reason::reel_fits:
            break;
    }
    return stating + ", which fits the file better";
}

std::string ssn_why(const segy_scan& scan, const suggested_answers& answers) {
    switch (answers.why_ssn) {
        case ssn_reason::given:
            return "as given";
        case ssn_reason::first_field_record:
            return "the first field record number";
        case ssn_reason::does_not_fit:
            return "the field record numbers from " + text_of(scan.headers.first_field_record) +
                   " give SSNs beyond the 16-bit SSN word's " + text_of(ssn_most);
        case ssn_reason::field_record_numbers:
            return "each record's is its field record number, as given";
        case ssn_reason::no_field_record:
            break;
    }
    return "no field record number to start from";
}

// The records the command line writes: "2 records of 24 traces", "3
// records of 24 traces, the last of 12", "4 records of 10 to 26 traces, one
// per field record".
std::string records_text(const suggested_answers& answers) {
    // With a record per field record, the trace word follows the largest size, so "of 1 trace"
    // appears only when the largest record holds one trace.
    const std::string records = count_of(answers.records, "record", "records");
    if (answers.records_per_field_record) {
        const integer_range& sizes = answers.record_traces;
        return records + " of " + range_text(sizes) + (sizes.high == 1 ? " trace" : " traces") +
               (answers.records == 1 ? ", its field record" : ", one per field record");
    }
    const std::int64_t channels = answers.channel_count;
    // With fixed records, the last one holds what the full ones leave: 60 traces in 3 records of
    // 24 leave 60 - 2 * 24 = 12, giving "3 records of 24 traces, the last of 12".
    const std::int64_t last = answers.traces_converted - (answers.records - 1) * channels;
    std::string text = records + " of " + count_of(channels, "trace", "traces");
    if (answers.records > 1 && last != channels) {
        text += ", the last of " + text_of(last);
    } else if (answers.records == 1 && last != channels) {
        text = "1 record of " + text_of(last) + " of its " + count_of(channels, "trace", "traces");
    }
    return text;
}

}  // namespace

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

// A character that can be shown: not a control character, C0 or C1
// (U+0080 to U+009F, in UTF-8 0xC2 0x80 to 0xC2 0x9F).
bool shows(const std::string& character) {
    // An empty table entry cannot be shown either, so the byte becomes a dot.
    if (character.empty()) {
        return false;
    }
    const auto first = static_cast<unsigned char>(character[0]);
    // 0x7F, DEL, is a control character as well.
    if (first < 0x20 || first == 0x7F) {
        return false;
    }
    // For example, U+0085 is 0xC2 0x85, a C1 control that becomes a dot, while U+00A0 is 0xC2 0xA0
    // and is shown.
    const bool c1 =
        first == 0xC2 && character.size() > 1 && static_cast<unsigned char>(character[1]) < 0xA0;
    return !c1;
}

// The 40 lines of 80 characters, as UTF-8: EBCDIC decoded by the system's
// own conversion (code page 037), ASCII as it stands; NUL bytes, which pad
// some headers, become blanks, other characters that cannot be shown
// dots; trailing blanks go.
void print_text(std::FILE* out, const segy_scan& scan) {
    // The table is static and filled by ebcdic_characters on every call with an EBCDIC header; if
    // that fails, decodes is false and the bytes are shown by the ASCII rule below.
    static std::array<std::string, 256> ebcdic;
    const bool decodes = scan.encoding == text_encoding::ebcdic && ebcdic_characters(ebcdic);
    std::string line;
    for (std::size_t l = 0; l < text_lines; ++l) {
        // reel_bytes begins with the textual header, text_lines lines of text_line_length bytes
        // each, so line l begins at l * text_line_length.
        const std::uint8_t* in = scan.reel_bytes.data() + l * text_line_length;
        line.clear();
        for (std::size_t i = 0; i < text_line_length; ++i) {
            if (in[i] == 0) {
                line += ' ';
            } else if (decodes) {
                // An EBCDIC byte maps to a UTF-8 string that may take several bytes, so a printed
                // line can be longer than 80 bytes.
                line += shows(ebcdic[in[i]]) ? ebcdic[in[i]] : ".";
            } else {
                // Bytes outside printable ASCII, 0x20 to 0x7E, become dots; this branch also
                // serves an EBCDIC header when its table cannot be had.
                line += in[i] >= 0x20 && in[i] < 0x7F ? static_cast<char>(in[i]) : '.';
            }
        }
        // For a line of blanks only, find_last_not_of returns npos, and npos + 1 wraps to 0, which
        // erases the whole line.
        line.erase(line.find_last_not_of(' ') + 1);
        std::fprintf(out, "  %s\n", line.c_str());
    }
}

// One line for a walk over the traces, ending by how the walk stopped: at a trace that cannot be
// read, at leftover bytes that a trailing header accounts for, at leftover bytes too few for a
// trace, or exactly at the end of the file, whose size is given.
void print_walk(std::FILE* out, const char* label, const trace_walk& walk, std::int64_t size) {
    // The label is padded to 33 columns, the same width as the "Sample counts:" line printed after
    // the walks, so the values line up.
    std::fprintf(out, "  %-33s %" PRId64 " whole trace%s", label, walk.whole_traces,
                 walk.whole_traces == 1 ? "" : "s");
    if (walk.stops) {
        std::fprintf(out, ", then trace %" PRId64 " at byte %" PRId64 " cannot be read",
                     walk.stop_trace, walk.stop_offset);
    } else if (walk.fragment > 0 && walk.trailing_header != trailing_kind::none) {
        std::fprintf(out, ", then %" PRId64 " bytes that hold no trace", walk.fragment);
    } else if (walk.fragment > 0) {
        std::fprintf(out, ", then %" PRId64 " byte%s too few for another", walk.fragment,
                     walk.fragment == 1 ? "" : "s");
    } else {
        std::fprintf(out, ", ending at byte %" PRId64 ", the end of the file", size);
    }
    // Samples read as headers: the walk has lost the traces.
    if (walk.odd_headers > 0) {
        std::fprintf(out, "; %" PRId64 " header%s out of line (SEG-Y bytes 117-118)",
                     walk.odd_headers, walk.odd_headers == 1 ? "" : "s");
    }
    std::fprintf(out, "\n");
}

const char* yes_no(bool yes) {
    return yes ? "y" : "n";
}

// `against_constant`: the scan is the file read big-endian, as the
// dialogue reads it, though its byte order constant reads little-endian.
void print_reel(std::FILE* out, const segy_scan& scan, bool against_constant) {
    const reel_reading& own = scan.own;
    std::fprintf(out, "Reel header (binary%s):\n",
                 scan.order == byte_order::little_endian ? ", read little-endian" : "");
    std::fprintf(out, "  Format code:        %d (%s), SEG-Y bytes 3225-3226", own.format_code,
                 format_name(own.format_code));
    // Read little-endian, the dialogue's big-endian reading of the format code is in scan.big. The
    // branches go from that case, through a big-endian reading against a little-endian constant,
    // down to a plain big-endian file.
    if (scan.order == byte_order::little_endian) {
        std::fprintf(out, "; the dialogue reads it big-endian, as %d, and refuses it; %s\n",
                     scan.big.format_code, command_line_format(scan).c_str());
    } else if (against_constant && dialogue_reads_format(scan)) {
        std::fprintf(out,
                     "; the dialogue reads it as %s; the command line refuses the file, its "
                     "byte order constant reading little-endian\n",
                     format_name(scan.dialogue_reel.format_code));
    } else if (against_constant) {
        std::fprintf(out,
                     "; the dialogue refuses it; the command line refuses the file, its byte "
                     "order constant reading little-endian\n");
    } else if (dialogue_reads_format(scan)) {
        std::fprintf(out, "; the converter reads it as %s\n",
                     format_name(scan.dialogue_reel.format_code));
    } else {
        std::fprintf(out, "; the dialogue refuses it; %s\n", command_line_format(scan).c_str());
    }
    std::fprintf(out, "  Samples per trace:  %d (SEG-Y bytes 3221-3222)\n", own.samples_per_trace);
    std::fprintf(out, "  Sample interval:    %d microseconds (SEG-Y bytes 3217-3218)\n",
                 own.sample_interval);
    std::fprintf(out, "  Traces per record:  %d (SEG-Y bytes 3213-3214)\n", own.traces_per_record);
    std::fprintf(out, "  Revision:           %s; extended textual headers: %d",
                 revision_text(own.revision).c_str(), own.extended_headers);
    // A first trace at byte 3600, the usual place, adds nothing to the line.
    if (scan.first_trace != 3600 && !scan.extended_end_missing) {
        std::fprintf(out, ", the first trace at byte %" PRId64, scan.first_trace);
    }
    std::fprintf(out, "\n");
    // Only a file that is contradicted, read against its constant, or little-endian gets a byte
    // order line; a plain big-endian file gets none.
    if (against_constant) {
        std::fprintf(out,
                     "  Byte order:         little-endian by the constant of SEG-Y bytes "
                     "3297-3300, but the reel header reads plausibly only big-endian, as the "
                     "dialogue reads every file; for the command line --byte-order decides\n");
    } else if (order_contradicted(scan)) {
        std::fprintf(out,
                     "  Byte order:         %s by the constant of SEG-Y bytes 3297-3300, but "
                     "the reel header reads plausibly only %s: --byte-order decides\n",
                     scan.order == byte_order::little_endian ? "little-endian" : "big-endian",
                     scan.order == byte_order::little_endian ? "big-endian" : "little-endian");
    } else if (scan.order == byte_order::little_endian) {
        std::fprintf(out, "  Byte order:         little-endian (%s)\n",
                     scan.order_from_constant
                         ? "the constant of SEG-Y bytes 3297-3300 stands reversed"
                         : "the reel header reads plausibly only so");
    }
}

void print_trace_headers(std::FILE* out, const segy_scan& scan) {
    const trace_headers& h = scan.headers;
    if (h.traces == 0) {
        std::fprintf(out, "Trace headers:      no whole trace was read\n");
        return;
    }
    std::fprintf(out, "Trace headers (read by %s):\n",
                 scan.own_counts_better ? "each trace's own count" : "the reel's count");
    std::fprintf(out, "  Identification:     ");
    bool first = true;
    const trace_id_tally& ids = scan.trace_ids;
    // A 32-bit counter lets the loop end even when ids.high is the largest 16-bit code. Codes with
    // no traces are skipped, and codes are printed as signed 16-bit numbers, so 0xFFFF shows as
    // -1.
    for (std::uint32_t code = ids.low; code <= ids.high; ++code) {
        if (const std::int64_t traces = traces_of_code(ids, static_cast<std::uint16_t>(code));
            traces > 0) {
            std::fprintf(out, "%s%" PRId64 " of code %d", first ? "" : ", ", traces,
                         static_cast<std::int16_t>(code));
            first = false;
        }
    }
    std::fprintf(out, " (SEG-Y bytes 29-30)\n");
    std::fprintf(out, "  Field records:      %s, %s of traces (SEG-Y bytes 9-12)\n",
                 range_text(h.field_records).c_str(),
                 count_of(h.field_record_runs, "run", "runs").c_str());
    // The delay word is milliseconds only where no time scalar scales it.
    if (h.scaled_delays > 0) {
        std::fprintf(out,
                     "  Delay:              %s (SEG-Y bytes 109-110); with the time scalar of "
                     "bytes 215-216 applied, %s ms\n",
                     range_text(h.delays).c_str(), range_text(h.delays_ms).c_str());
    } else {
        std::fprintf(out, "  Delay:              %s ms (SEG-Y bytes 109-110)\n",
                     range_text(h.delays).c_str());
    }
    std::fprintf(out, "  Sample interval:    %s microseconds (SEG-Y bytes 117-118)\n",
                 range_text(h.intervals).c_str());

    const distance_readings& d = h.distances;
    // The three readings follow only when some distance is nonzero, and each is called plausible
    // only when every nonzero trace passes that reading's test.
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
}

// Lists the suggested answers with their reasons, in the order print_answers writes them, leaving
// out the input and output names; the closing line says how many traces those answers convert.
void print_suggestions(std::FILE* out, const char* name, const segy_scan& scan,
                       const suggested_answers& answers) {
    std::fprintf(out, "Suggested answers (tarnvik-inspect --answers OUTPUT %s | tarnvik):\n", name);
    std::fprintf(out, "  %-36s %d (%s)\n", "VARN data type code:", answers.data_type,
                 data_type_why(scan, answers).c_str());
    const std::string channels = channels_why(scan, answers);
    // When the dialogue asks for the channel count, that count carries the reason and the channels
    // to report are shown as empty; otherwise a positive count to report carries it, and a count
    // of 0 is shown as the empty answer.
    if (answers.asks_channels) {
        std::fprintf(out, "  %-36s %d (%s)\n", "Number of channels:", answers.channels,
                     channels.c_str());
        std::fprintf(out, "  %-36s (empty: keep it)\n", "Channels to report:");
    } else if (answers.reported_channels > 0) {
        std::fprintf(out, "  %-36s %d (%s)\n", "Channels to report:", answers.reported_channels,
                     channels.c_str());
    } else {
        std::fprintf(out, "  %-36s (empty: %s)\n", "Channels to report:", channels.c_str());
    }
    std::fprintf(out, "  %-36s %s (%s)\n", "Bytes 37-40 hold distances?",
                 yes_no(answers.distances_valid), distances_why(scan, answers).c_str());
    if (answers.distances_valid) {
        std::fprintf(out, "  %-36s %s\n", "In floating point?", yes_no(answers.distances_ibm));
    }
    std::fprintf(out, "  %-36s %s (%s)\n", "Each trace's own sample count?", yes_no(answers.force),
                 force_why(scan, answers).c_str());
    // Always n, like the fixed n that print_answers writes after the sample count answer.
    std::fprintf(out, "  %-36s n\n", "Fix the output length?");
    std::fprintf(out, "  %-36s %d (%s; --ssn chooses another)\n", "Starting SSN:", answers.ssn,
                 ssn_why(scan, answers).c_str());
    const std::string traces = count_of(answers.traces_converted, "trace", "traces");
    if (answers.stops) {
        std::fprintf(out, "Converted with these answers: %s, then the run ends with status 1\n",
                     traces.c_str());
    } else {
        std::fprintf(out, "Converted with these answers: %s\n", traces.c_str());
    }
}

// The command line with its defaults written out, and what it converts; or
// why it cannot convert the file.
void print_command_line(std::FILE* out, const char* name,
                        const command_line_reading& command_line) {
    // An empty refusal text means the command line converts the file; otherwise only the reason is
    // printed.
    if (const std::string refused = command_refusal_text(command_line); !refused.empty()) {
        std::fprintf(out, "The command line cannot convert it as it stands: %s.\n",
                     refused.c_str());
        return;
    }
    const suggested_answers& answers = command_line.answers;
    std::fprintf(out, "On the command line, its defaults written out:\n  %s\n",
                 command_line_text(command_line.scan, answers, name, "OUTPUT").c_str());
    const std::string traces =
        count_of(answers.traces_converted, "trace", "traces") + " in " + records_text(answers);
    // Bytes after the last whole trace end the run with status 1 unless
    // the user says to leave them out.
    const trace_walk& walk = walk_of(command_line.scan, answers);
    // The bytes left are those from a trace that cannot be read to the end of the file, or else
    // the fragment after the last whole trace: a 1000-byte file whose walk stops at byte 900
    // leaves 100.
    const std::int64_t left =
        walk.stops ? command_line.scan.size - walk.stop_offset : walk.fragment;
    if (left > 0) {
        std::fprintf(out,
                     "Converted so: %s, then the run ends with status 1, as %s after them hold "
                     "no whole trace (--ignore-trailing-bytes leaves them out: status 0)\n",
                     traces.c_str(), count_of(left, "byte", "bytes").c_str());
    } else {
        std::fprintf(out, "Converted so: %s\n", traces.c_str());
    }
}

// A name as one word of a POSIX shell: as it stands when it holds only
// characters the shell takes literally, else in single quotes.
std::string shell_word(const std::string& name) {
    // A plain word holds only letters, digits and _-+.,/:=@%; an empty name is quoted as '' so
    // that it still makes a word.
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("_-+.,/:=@%").find(c) != std::string_view::npos;
    });
    if (plain) {
        return name;
    }
    std::string quoted = "'";
    for (const char c : name) {
        // Inside single quotes a quote cannot be escaped, so it closes the quotes, adds an escaped
        // quote and opens them again: it's becomes 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

}  // namespace

// Every option is written out, defaults included, so the printed command does not depend on the
// defaults tarnvik has.
std::string command_line_text(const segy_scan& scan, const suggested_answers& command_line,
                              const std::string& input, const std::string& output) {
    // Records of a fixed number of traces are --channels'; those of the
    // field records have no option, as no fixed count makes them.
    std::string text =
        "tarnvik --data-type " + text_of(command_line.data_type) +
        (command_line.records_per_field_record
             ? std::string()
             : " --channels " + text_of(command_line.channel_count)) +
        " --distances " +
        (!command_line.distances_valid ? "none"
         : command_line.distances_ibm  ? "ibm"
                                       : "int") +
        (command_line.force ? " --trace-sample-counts" : " --reel-sample-count") + " --ssn " +
        (command_line.ssn_from_field_records ? "field-records" : text_of(command_line.ssn)) +
        " --byte-order " + (scan.order == byte_order::little_endian ? "little" : "big");
    // Operands that begin with a dash follow the end of the options.
    if (input.starts_with('-') || output.starts_with('-')) {
        text += " --";
    }
    return text + " " + shell_word(input) + " " + shell_word(output);
}

void print_segy_report(std::FILE* out, const char* name, const segy_scan& scan,
                       const command_line_reading& command_line, const suggested_answers& answers,
                       const std::vector<std::string>& warnings) {
    // The scan shown may be the file re-read in the other byte order, as the dialogue reads it,
    // while command_line.scan is the file read in its own order; against_constant is judged from
    // the latter.
    const bool against_constant = dialogue_reads_against_constant(command_line.scan);
    std::fprintf(out, "File:               %s, %" PRId64 " bytes: SEG-Y%s\n", name, scan.size,
                 scan.order == byte_order::little_endian ? ", little-endian" : "");
    // NUL bytes are counted only within the textual header, the first text_header_size bytes of
    // reel_bytes; print_text shows them as blanks.
    const auto nuls = std::count(scan.reel_bytes.begin(),
                                 scan.reel_bytes.begin() + text_header_size, std::uint8_t{0});
    const bool shown =
        scan.encoding == text_encoding::ebcdic || scan.encoding == text_encoding::ascii;
    std::fprintf(out, "Textual header:     %s", encoding_text(scan.encoding));
    if (shown && nuls > 0) {
        std::fprintf(out, ", with %s (shown as %s)",
                     count_of(nuls, "NUL byte", "NUL bytes").c_str(),
                     nuls == 1 ? "a blank" : "blanks");
    }
    std::fprintf(out, "\n");
    if (scan.encoding == text_encoding::ebcdic || scan.encoding == text_encoding::ascii) {
        print_text(out, scan);
    }
    print_reel(out, scan, against_constant);

    if (against_constant && read_as_dialogue(scan)) {
        std::fprintf(out,
                     "Traces, read big-endian from byte 3600, as the dialogue reads them (the "
                     "command line reads them so given --byte-order big):\n");
    } else if (read_as_dialogue(scan)) {
        std::fprintf(out, "Traces, as the converter reads them from byte 3600:\n");
    } else {
        std::fprintf(out,
                     "Traces, read %s from byte %" PRId64
                     ", as the command line reads them (the dialogue reads big-endian numbers "
                     "from byte 3600):\n",
                     order_name(scan.order), scan.first_trace);
    }
    // A format code with no sample size cannot be walked, so one line takes the place of both walk
    // lines.
    if (scan.bytes_per_sample == 0) {
        std::fprintf(out, "  none: format code %d gives no sample size\n", scan.own.format_code);
    } else {
        print_walk(out, "with the reel's sample count:", scan.by_reel, scan.size);
        print_walk(out, "with each trace's own count:", scan.by_own, scan.size);
    }
    if (scan.headers.traces == 0) {
        std::fprintf(out, "  %-33s no whole trace was read\n", "Sample counts:");
    } else if (scan.headers.counts_differing == 0) {
        std::fprintf(out, "  %-33s every trace states the reel's %d\n",
                     "Sample counts:", scan.own.samples_per_trace);
    } else {
        std::fprintf(
            out, "  %-33s %s another count: %s\n", "Sample counts:",
            count_of(scan.headers.counts_differing, "trace states", "traces state").c_str(),
            range_text(scan.headers.differing_counts).c_str());
    }
    print_trace_headers(out, scan);

    if (warnings.empty()) {
        std::fprintf(out, "Warnings:           none\n");
    } else {
        std::fprintf(out, "Warnings:\n");
        for (const std::string& warning : warnings) {
            std::fprintf(out, "  - %s\n", warning.c_str());
        }
    }
    // With a refusal no answers are suggested, matching --answers, which then writes nothing to
    // standard output.
    if (answers.refused != refusal::none) {
        std::fprintf(out, "The dialogue cannot convert it as it stands: %s.\n",
                     refusal_text(scan, answers).c_str());
        std::fprintf(out,
                     "No answers are suggested: tarnvik-inspect --answers refuses the file.\n");
    } else {
        print_suggestions(out, name, scan, answers);
    }
    // The command line's part follows in every case, whether the dialogue refuses the file or not.
    print_command_line(out, name, command_line);
}

// Writes the dialogue's answers one per line, in the order it asks them: an empty line, the input
// name and the data type code; the channel count only when the dialogue asks for it; the channels
// to report, or an empty line; the output name and, when it is the input, Y to confirm; whether
// bytes 37-40 hold distances and, if they do, whether as floating point; then whether each trace's
// own count is used, n for fixing the output length, and the starting SSN.
void print_answers(std::FILE* out, const char* input, const char* output, bool same_file,
                   const suggested_answers& answers) {
    std::fprintf(out, "\n%s\n%d\n", input, answers.data_type);
    if (answers.asks_channels) {
        std::fprintf(out, "%d\n", answers.channels);
    }
    if (answers.reported_channels > 0) {
        std::fprintf(out, "%d\n", answers.reported_channels);
    } else {
        std::fprintf(out, "\n");
    }
    std::fprintf(out, "%s\n", output);
    // same_file comes from comparing file identities, so an output that names the input by another
    // path still gets the Y.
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
