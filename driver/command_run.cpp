// A run from the command line: the answers the options give, the others
// as the scan of the input suggests them (the inspector's own
// suggestions), then the conversion as the dialogue's, for any readable
// format in either byte order, from the first trace after any extended
// textual headers. Its text is a summary line, or with --verbose the
// dialogue's running text.
#include <cinttypes>
#include <cstring>
#include <memory>

#include "driver/placement.hpp"
#include "driver/run.hpp"
#include "driver/segy_writing.hpp"
#include "driver/trace_loop.hpp"
#include "segy/remedies.hpp"
#include "segy/ssn_range.hpp"
#include "segy/suggestions.hpp"

namespace tarnvik {

namespace {

constexpr int status_failed = 1;
constexpr int status_wrong_command_line = 2;

// Copies a name into its setting; false (said) when it does not fit.
bool take_name(console& con, const char* name, std::array<char, file_name_capacity>& setting) {
    const std::size_t length = std::strlen(name);
    if (length == 0 || length >= setting.size()) {
        report(con, "tarnvik: %s: a file name of 1 to %d bytes, not %lld\n",
               length == 0 ? "''" : "a name", static_cast<int>(setting.size() - 1),
               static_cast<long long>(length));
        return false;
    }
    std::memcpy(setting.data(), name, length + 1);
    return true;
}

// Only failures are said, on standard error, unless the running text is
// asked for; a terminal there shows the progress. Where standard output is
// OUTPUT itself, the running text goes to standard error too.
void set_up_console(console& con, verbosity say, bool output_on_stdout) {
    con.running_text = say == verbosity::verbose;
    if (say != verbosity::verbose || output_on_stdout) {
        con.out = con.err;
        con.out_is_terminal = false;
    }
    con.progress = say == verbosity::normal && is_terminal(con.err) ? con.err : nullptr;
}

// Opens the input as the dialogue does: a disk file, found where it lies.
step open_input(console& con, conversion_settings& settings, placement& place) {
    const char* name = settings.input_name.data();
    const io_result opened = open_existing_for_reading(name);
    if (opened.count < 0) {
        report(con, "tarnvik: cannot open %s: %s\n", name, error_text(opened.error));
        return end_run(run_end::refused, run_outcome::refused);
    }
    place.input.fd = static_cast<int>(opened.count);
    place.input_name = name;
    place.input_identity = identity_of_descriptor(place.input.fd);
    if (!place.input_identity.regular && !place.input_identity.block_device) {
        report(con, "tarnvik: %s is not a disk file\n", name);
        return end_run(run_end::refused, run_outcome::refused);
    }
    place.input_place_error =
        place.input_identity.regular ? locate_file(name, place.input.fd, place.input_place) : 0;
    return go_on;
}

}  // namespace

namespace {

// A 4-byte SEG-Y number whose low 16 bits a VARN word holds.
struct word_of_field {
    const char* what;
    const char* bytes;
    int word;
    integer_range trace_headers::*range;
};

constexpr word_of_field fields_cut_to_words[] = {
    {"field record numbers", "9-12", 5, &trace_headers::field_records},
    {"trace numbers within the field record", "13-16", 7, &trace_headers::field_trace_numbers},
    {"CDP numbers", "21-24", 11, &trace_headers::cdp_numbers},
    {"trace numbers within the CDP", "25-28", 13, &trace_headers::cdp_trace_numbers},
};

}  // namespace

void report_notices(console& con, const segy_scan& scan, const conversion_settings& settings,
                    const char* name) {
    // A count of extended textual headers over no text is taken for bytes a
    // writer left unassigned: the traces are read from byte 3600, and the
    // user is told, as the count says otherwise.
    if (scan.extended_count_ignored) {
        report(con,
               "tarnvik: %s: SEG-Y bytes 3505-3506 announce %d extended textual header "
               "record%s, but what follows the reel header at byte 3600 is no text: the count "
               "is ignored, and the traces are read from byte 3600\n",
               name, scan.own.extended_headers, scan.own.extended_headers == 1 ? "" : "s");
    }
    const trace_walk& walk = settings.force_trace_sample_count ? scan.by_own : scan.by_reel;
    // A header of zero bytes that traces in line follow is a trace whose
    // header was blanked: converted, and said.
    if (walk.blank_traces > 0) {
        const std::int64_t more = walk.blank_traces - 1;
        report(con,
               "tarnvik: %s: trace %" PRId64 " (byte %" PRId64
               ") has a header of zero bytes, and traces in line follow it: it is converted with "
               "the reel's %d samples, its header blank",
               name, walk.first_blank_trace, walk.first_blank_offset, scan.own.samples_per_trace);
        if (more > 0) {
            report(con, ", as %s %" PRId64 " more such trace%s", more == 1 ? "is" : "are", more,
                   more == 1 ? "" : "s");
        }
        report(con, "\n");
    }
    // Numbers of 4 bytes past a word's 16 bits are written as their low 16
    // bits, as the dialogue writes them: the command line says so.
    const trace_headers& headers = headers_of(scan, walk);
    for (const word_of_field& field : fields_cut_to_words) {
        const integer_range& range = headers.*field.range;
        if (!range.any || (range.low >= -32768 && range.high <= 32767)) {
            continue;
        }
        const std::int64_t past = range.high > 32767 ? range.high : range.low;
        char values[64];
        std::snprintf(values, sizeof values,
                      range.low == range.high ? "are %" PRId64 : "run from %" PRId64 " to %" PRId64,
                      range.low, range.high);
        report(con,
               "tarnvik: %s: %s (SEG-Y bytes %s) %s, past what the VARN word holds (-32768 to "
               "32767): word %d takes their low 16 bits, %" PRId64 " as %d\n",
               name, field.what, field.bytes, values, field.word, past,
               static_cast<int>(static_cast<std::int16_t>(past & 0xFFFF)));
    }
}

namespace {

// The answers: those the command line gives, the others suggested for the
// file. A file no answer converts is refused with the reason.
step choose_answers(console& con, const command_line& line, run_state& run) {
    conversion_settings& settings = run.settings;
    segy_scan& scan = run.scan;
    const char* name = settings.input_name.data();
    if (run.place.input_identity.size < static_cast<std::int64_t>(reel_header_size)) {
        report(con,
               "tarnvik: %s cannot be converted: at %lld bytes it is shorter than a SEG-Y reel "
               "header (3600 bytes)\n",
               name, static_cast<long long>(run.place.input_identity.size));
        return end_run(run_end::refused, run_outcome::refused);
    }
    scan_request request;
    request.order_given = line.byte_order != byte_order_choice::found;
    request.order = line.byte_order == byte_order_choice::little ? byte_order::little_endian
                                                                 : byte_order::big_endian;
    if (const int error =
            scan_segy(run.place.input.fd, run.place.input_identity.size, scan, request);
        error != 0) {
        report(con, "tarnvik: cannot read %s: %s\n", name, error_text(error));
        return end_run(run_end::refused, run_outcome::refused);
    }
    answer_choices choices;
    choices.data_type_given = line.data_type_given;
    choices.data_type = line.data_type;
    choices.ssn_given = line.ssn_given;
    choices.ssn = line.ssn;
    choices.ssn_from_field_records = line.ssn_from_field_records;
    choices.channels_given = line.channels_given;
    choices.channels = line.channels;
    choices.force_given = line.sample_counts != sample_count_source::suggested;
    choices.force = line.sample_counts == sample_count_source::trace;
    choices.distances_given = line.distances != distance_form::suggested;
    choices.distances_valid =
        line.distances == distance_form::integer || line.distances == distance_form::ibm_float;
    choices.distances_ibm = line.distances == distance_form::ibm_float;
    choices.limit_distances = line.limit_distances;
    choices.delay_scalar_given = line.delay_scalar_given;
    choices.apply_delay_scalar = line.apply_delay_scalar;
    const suggested_answers answers = command_line_answers(scan, choices);
    // A file the command line does not convert as given is refused with
    // the reason, and the options that do convert it, tried against the
    // same scan; or that none does.
    command_choices given;
    given.answers = choices;
    given.ignore_trailing_bytes = line.ignore_trailing_bytes;
    given.order_given = request.order_given;
    given.order = request.order;
    if (const command_verdict verdict = judge_command(scan, given);
        verdict.kind == verdict_kind::refused || verdict.kind == verdict_kind::ssns_past_word) {
        // Where the byte order is in question, the file as --byte-order
        // would read it.
        std::unique_ptr<segy_scan> other;
        if (verdict.why == refusal::byte_order_contradicted) {
            other = std::make_unique<segy_scan>();
            scan_request turned;
            turned.order_given = true;
            turned.order = scan.order == byte_order::big_endian ? byte_order::little_endian
                                                                : byte_order::big_endian;
            if (scan_segy(run.place.input.fd, run.place.input_identity.size, *other, turned) != 0) {
                other.reset();
            }
        }
        std::array<char, refusal_text_capacity> reason{};
        describe_command_refusal(scan, given, other.get(), reason);
        report(con, "tarnvik: %s cannot be converted: %s\n", name, reason.data());
        return end_run(run_end::refused, run_outcome::refused);
    }
    if (line.say != verbosity::quiet) {
        settings.force_trace_sample_count = answers.force;
        report_notices(con, scan, settings, name);
    }
    settings.data_type_code = answers.data_type;
    settings.channel_count = answers.channel_count;
    settings.distances_valid = answers.distances_valid;
    settings.distances_ibm_float = answers.distances_ibm;
    settings.force_trace_sample_count = answers.force;
    settings.fixed_length = line.fixed_length_given;
    settings.fixed_length_samples = line.fixed_length;
    settings.starting_ssn = answers.ssn;
    settings.records_per_field_record = answers.records_per_field_record;
    settings.ssn_from_field_records = answers.ssn_from_field_records;
    settings.scale_delay = answers.scale_delays;
    // Padding or junk after the last whole trace, or a last trace cut
    // short: the traces end before it.
    if (const trace_walk& walk = walk_of(scan, answers);
        walk.trailing_header != trailing_kind::none) {
        settings.traces_end = walk.position;
    } else if (walk.stops) {
        settings.traces_end = walk.stop_offset;
    }

    // The reel as the file holds it, in its own byte order.
    reel_summary& reel = run.reel;
    reel.samples_per_trace = scan.own.samples_per_trace;
    reel.sample_interval = scan.own.sample_interval;
    reel.traces_per_record = scan.own.traces_per_record;
    reel.format_code = scan.own.format_code;
    reel.bytes_per_sample = sample_size(reel.format_code);
    reel.order = scan.order;
    return go_on;
}

// The bytes after the last whole trace converted: those of the input
// past it, or where the traces end before bytes that hold no trace, those
// of the file as scanned.
std::int64_t bytes_left_out(const run_state& run) {
    const std::int64_t end = run.settings.traces_end > 0 ? run.scan.size : run.place.input.position;
    return end - run.place.read_position;
}

// The traces ran to the end of the input: it must end where the scan
// found it to end, and in a whole trace, unless the user accepts the bytes
// after the last whole trace left out.
step check_input_end(console& con, const command_line& line, const run_state& run) {
    const placement& place = run.place;
    const std::int64_t end = place.input.position;
    const std::int64_t expected_end =
        run.settings.traces_end > 0 ? run.settings.traces_end : run.scan.size;
    if (end != expected_end) {
        report(con,
               "tarnvik: %s changed while it was converted: it ended at byte %lld, not at byte "
               "%lld as when the run began\n",
               place.input_name, static_cast<long long>(end),
               static_cast<long long>(run.scan.size));
        return end_run(run_end::failed, run_outcome::failed);
    }
    const std::int64_t left = bytes_left_out(run);
    if (left > 0 && !line.ignore_trailing_bytes) {
        const trace_walk& walk =
            run.settings.force_trace_sample_count ? run.scan.by_own : run.scan.by_reel;
        if (run.settings.traces_end > 0 && walk.stops) {
            report(
                con,
                "tarnvik: %s ends in trace %lld cut short (from byte %lld: read with %u "
                "samples it needs %lld bytes, and %lld are left): not converted "
                "(--ignore-trailing-bytes converts such a file, leaving that trace out)\n",
                place.input_name, static_cast<long long>(walk.stop_trace),
                static_cast<long long>(walk.stop_offset), static_cast<unsigned>(walk.stop_count),
                static_cast<long long>(static_cast<std::int64_t>(trace_header_size) +
                                       std::int64_t{walk.stop_count} * run.scan.bytes_per_sample),
                static_cast<long long>(left));
        } else if (run.settings.traces_end > 0) {
            report(con,
                   "tarnvik: %s ends in %lld bytes after its last whole trace that hold no "
                   "trace (from byte %lld, %s): not converted (--ignore-trailing-bytes converts "
                   "such a file)\n",
                   place.input_name, static_cast<long long>(left),
                   static_cast<long long>(run.settings.traces_end),
                   walk.trailing_header == trailing_kind::zeros
                       ? "a trace header of zero bytes that no trace in line follows"
                       : "a trace header out of line, whose samples would run past the end");
        } else {
            report(con,
                   "tarnvik: %s ends in %lld byte%s after its last whole trace, too few for a "
                   "trace: not converted (--ignore-trailing-bytes converts such a file)\n",
                   place.input_name, static_cast<long long>(left), left == 1 ? "" : "s");
        }
        return end_run(run_end::failed, run_outcome::failed);
    }
    return go_on;
}

// An OUTPUT that holds converted data already is added to only when the
// user says so (--append): a command run twice would otherwise double
// every trace. A new or empty file, a pipe or a device is written alike.
bool holds_data(const file_identity& output) {
    return output.regular && output.size > 0;
}

void say_output_holds_data(console& con, const char* output, std::int64_t size,
                           bool to_segy = false) {
    if (to_segy) {
        report(con, "tarnvik: %s exists and holds %lld byte%s: name another OUTPUT\n", output,
               static_cast<long long>(size), size == 1 ? "" : "s");
        return;
    }
    report(con,
           "tarnvik: %s exists and holds %lld byte%s: give --append to add the conversion "
           "after %s, or name another OUTPUT\n",
           output, static_cast<long long>(size), size == 1 ? "" : "s", size == 1 ? "it" : "them");
}

// The whole run up to its end: input, answers, output, traces.
step convert_from_command_line(const command_line& line, run_state& run) {
    console& con = run.con;
    conversion_settings& settings = run.settings;
    placement& place = run.place;
    if (const step s = open_input(con, settings, place); s.ends) {
        return s;
    }
    if (line.to_segy) {
        return write_segy(line, run);
    }
    if (const step s = choose_answers(con, line, run); s.ends) {
        return s;
    }
    // The name checked before anything was opened must still lead to the
    // input, or not, as it did.
    settings.same_file = same_file(identity_of_descriptor(place.input.fd),
                                   identity_of_name(settings.output_name.data()));
    if (settings.same_file != line.in_place) {
        report(con, "tarnvik: %s changed while it was opened: nothing converted\n",
               settings.output_name.data());
        return end_run(run_end::refused, run_outcome::refused);
    }
    // The scan may take long: an interrupt during it ends the run before
    // anything is created.
    if (interrupt_received() != 0) {
        return end_interrupted_before_output(con, settings);
    }
    if (const int error = read_from(place.input, run.scan.first_trace); error != 0) {
        report(con, "tarnvik: cannot read %s: %s\n", place.input_name, error_text(error));
        return end_run(run_end::refused, run_outcome::refused);
    }
    if (const step s = open_output(con, settings, place); s.ends) {
        // What the dialogue would print goes to standard error here.
        return s;
    }
    // Checked again on the file opened, which another program may have
    // written since the name was checked.
    if (!line.in_place && !line.append && !place.created_output &&
        holds_data(place.output_identity)) {
        say_output_holds_data(con, settings.output_name.data(), place.output_identity.size);
        return end_run(run_end::refused, run_outcome::refused);
    }
    start_writing(place);
    position_first_trace(place);
    if (const step s = convert_traces(run); s.ends) {
        return s;
    }
    return check_input_end(con, line, run);
}

// The records written, in the run's summary: ", 4 records (SSN 1 to 4)";
// where each is a field record's, with their sizes, ", 4 records, one per
// field record, of 10 to 26 traces (SSN 2 to 5)", and their SSNs as they
// came where those are the field record numbers.
void say_records(std::FILE* out, const conversion_settings& settings, const record_state& counted) {
    if (counted.records == 0) {
        return;
    }
    std::fprintf(out, ", %" PRId64 " record%s", counted.records, counted.records == 1 ? "" : "s");
    if (settings.records_per_field_record) {
        const integer_range& sizes = counted.record_sizes;
        std::fprintf(out, ", %s field record, of %" PRId64,
                     counted.records == 1 ? "its" : "one per", sizes.low);
        if (sizes.high != sizes.low) {
            std::fprintf(out, " to %" PRId64, sizes.high);
        }
        std::fprintf(out, " trace%s", sizes.high == 1 ? "" : "s");
    }
    const char* numbers =
        settings.ssn_from_field_records
            ? (counted.records == 1 ? ", its field record number" : ", their field record numbers")
            : "";
    if (counted.ssns.low == counted.ssns.high) {
        std::fprintf(out, " (SSN %" PRId64 "%s)", counted.ssns.low, numbers);
    } else {
        std::fprintf(out, " (SSN %" PRId64 " to %" PRId64 "%s)", counted.ssns.low,
                     counted.ssns.high, numbers);
    }
}

// Which of standard output and standard error is OUTPUT itself, as in
// `tarnvik in.sgy /dev/stdout > x.varn` or `tarnvik in.sgy out.varn >>
// out.varn` (the same file, or the same pipe): console text written there
// would land in the converted data.
struct console_on_output {
    bool out = false;
    bool err = false;
};

console_on_output console_on(const char* output) {
    const file_identity target = identity_of_name(output);
    return {same_file(identity_of_descriptor(1), target),
            same_file(identity_of_descriptor(2), target)};
}

// The line that ends a run: what was converted, on `summary` (standard
// output, or standard error where standard output is OUTPUT); or, after a
// failure in the trace loop, what the output keeps.
void say_how_it_ended(console& con, const command_line& line, const run_state& run,
                      const step& ended, std::FILE* summary) {
    const char* input = run.settings.input_name.data();
    const char* output = run.settings.output_name.data();
    if (ended.ending == run_end::converted && line.to_segy) {
        if (line.say != verbosity::quiet) {
            report_segy_notices(con, run, input, output);
            say_segy_written(summary, run, input, output, run.place.output_identity.regular);
        }
        return;
    }
    if (ended.ending == run_end::converted) {
        if (line.say == verbosity::quiet) {
            return;
        }
        const record_state& counted = run.record;
        std::FILE* out = summary;
        const std::int64_t traces = run.record.traces_written;
        std::fprintf(out, "%s: %" PRId64 " trace%s converted", input, traces,
                     traces == 1 ? "" : "s");
        if (line.in_place) {
            std::fprintf(out, " in place");
        } else {
            std::fprintf(out, " into %s", output);
        }
        say_records(out, run.settings, counted);
        const std::int64_t skipped = run.record.traces_skipped;
        if (skipped > 0) {
            std::fprintf(out, ", %" PRId64 " trace%s of no samples skipped", skipped,
                         skipped == 1 ? "" : "s");
        }
        // Only with --ignore-trailing-bytes does a run that left bytes out
        // end converted.
        const std::int64_t left = bytes_left_out(run);
        if (left > 0) {
            std::fprintf(out, ", %" PRId64 " byte%s after the last whole trace left out", left,
                         left == 1 ? "" : "s");
        }
        // A device or a pipe has no size of its own to give: what went to it.
        if (line.in_place || run.place.output_identity.regular) {
            std::fprintf(out, "; %s is %" PRId64 " bytes\n", output, run.place.write_position);
        } else {
            std::fprintf(out, "; %" PRId64 " bytes written to %s\n", run.place.write_position,
                         output);
        }
        // Standard output is flushed, and its failure said, as the
        // program ends; standard error writes at once.
        return;
    }
    if (ended.outcome != run_outcome::failed || ended.ending == run_end::interrupted) {
        return;  // said already, where it was refused or interrupted
    }
    if (line.in_place) {
        report(con, "tarnvik: the conversion of %s failed; it is left as it was\n", input);
    } else {
        report(con,
               "tarnvik: the conversion of %s failed; %s keeps the whole traces converted "
               "before the failure (%" PRId64 " bytes)\n",
               input, output, run.place.write_position);
    }
}

}  // namespace

int command_line_status(run_end ending) {
    switch (ending) {
        case run_end::converted:
            return 0;
        case run_end::declined:
        case run_end::refused:
        case run_end::failed:
        case run_end::answers_ended:
        case run_end::interrupted:  // where the system ends no process by a signal
        case run_end::output_not_reopened:
            return status_failed;
    }
    return status_failed;
}

namespace {

// The names taken into the settings, and checked against --in-place;
// false (said) when they are wrong.
bool take_file_names(console& con, const command_line& line, run_state& run) {
    if (!take_name(con, line.input.c_str(), run.settings.input_name) ||
        !take_name(con, line.output.c_str(), run.settings.output_name)) {
        return false;
    }
    // OUTPUT is INPUT only with --in-place, and --in-place only then: no
    // question is asked on this path.
    const bool same =
        same_file(identity_of_name(line.input.c_str()), identity_of_name(line.output.c_str()));
    if (same && line.to_segy) {
        report(con, "tarnvik: %s is the input file: --to-segy writes another file\n",
               line.output.c_str());
        report(con, "Try 'tarnvik --help' for more information.\n");
        return false;
    }
    if (same != line.in_place) {
        if (same) {
            report(con,
                   "tarnvik: %s is the input file: give --in-place to replace it by its "
                   "conversion\n",
                   line.output.c_str());
        } else {
            report(con, "tarnvik: --in-place: %s is not the input file %s\n", line.output.c_str(),
                   line.input.c_str());
        }
        report(con, "Try 'tarnvik --help' for more information.\n");
        return false;
    }
    return true;
}

// The conversion of the file named, to its end: its files in order.
step convert_named_file(const command_line& line, run_state& run) {
    const step how = convert_from_command_line(line, run);
    const step ended = end_run_files(run.con, run.settings, run.place, how);
    erase_progress(run.con);
    return ended;
}

}  // namespace

file_conversion convert_file(run_state& run, const command_line& line) {
    file_conversion result;
    if (!take_file_names(run.con, line, run)) {
        result.wrong_names = true;
        return result;
    }
    result.ended = convert_named_file(line, run);
    result.traces = run.record.traces_written;
    result.records = run.record.records;
    result.bytes = run.place.write_position;
    return result;
}

int run_command_line(run_state& run, const command_line& line) {
    console& con = run.con;
    const console_on_output on = console_on(line.output.c_str());
    set_up_console(con, line.say, on.out);
    if (!take_file_names(con, line, run)) {
        return status_wrong_command_line;
    }
    if (on.err) {
        // Every failure would be said into OUTPUT: refused before anything
        // is opened, said on standard output where that is not OUTPUT too.
        con.err = on.out ? nullptr : stdout;
        report(con,
               "tarnvik: standard error goes to OUTPUT %s, where messages would be written "
               "into the converted data: send it elsewhere\n",
               line.output.c_str());
        report(con, "Try 'tarnvik --help' for more information.\n");
        return status_wrong_command_line;
    }
    if (const file_identity output = identity_of_name(line.output.c_str());
        !line.in_place && !line.append && holds_data(output)) {
        say_output_holds_data(con, line.output.c_str(), output.size, line.to_segy);
        return status_failed;
    }
    const step ended = convert_named_file(line, run);
    say_how_it_ended(con, line, run, ended, on.out ? con.err : stdout);
    if (ended.ending == run_end::interrupted) {
        end_by_interrupt(interrupt_received());
    }
    return command_line_status(ended.ending);
}

}  // namespace tarnvik
