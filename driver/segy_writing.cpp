/*
 * Turns the VARN file open as the run's input into a SEG-Y output. check_input first walks every
 * trace header through a mapped window, gathering facts and stopping at the first problem.
 * write_segy then plans the format from those facts, rereads the input from byte 0, opens the
 * output, and has write_traces pass the reel headers and each trace through the placement's calls,
 * in the order prepare_trace_write, mark_trace_start, fill output_space, commit_output,
 * complete_trace. report_segy_notices and say_segy_written speak afterwards from the same facts,
 * plan and tally.
 */
#include "driver/segy_writing.hpp"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "driver/placement.hpp"

namespace tarnvik {

namespace {

// The walk over the VARN file's headers, run within read_mapped: each
// header is taken from a window of the file mapped.
struct header_walk {
    segy_writing& writing;
    // Left as end unless walk_headers sets it: the step that stopped next_trace, or stopped where
    // a problem was logged.
    walk_step ended = walk_step::end;
};

// Reached through read_mapped with the walk as an untyped context. Each header is noted before the
// problem count is checked, so a trace whose reading logged a problem still counts in the facts.
void walk_headers(void* context) {
    header_walk& walk = *static_cast<header_walk*>(context);
    segy_writing& w = walk.writing;
    for (;;) {
        const walk_step step = next_trace(w.reader, w.trace, w.problems);
        if (step != walk_step::trace) {
            walk.ended = step;
            return;
        }
        note_for_segy(w.facts, w.trace.header);
        if (w.problems.count > 0) {
            walk.ended = walk_step::stopped;
            return;
        }
    }
}

// Walks the headers of the VARN file open in the input; false (said)
// where the file is no whole VARN file or cannot be read.
bool check_input(console& con, run_state& run) {
    segy_writing& w = run.writing;
    placement& place = run.place;
    // The reader starts over at byte 0 on each call, taking headers from the mapping and skipping
    // samples.
    w.reader.fd = place.input.fd;
    w.reader.size = place.input_identity.size;
    w.reader.position = 0;
    w.reader.traces_seen = 0;
    w.reader.read_samples = false;
    w.reader.measure_samples = false;
    w.reader.map_headers = true;
    // Cleared so that facts and problems from an earlier walk do not add to this one.
    w.facts = {};
    w.problems = {};
    header_walk walk{w};
    // A nonzero result is a system error number, reported as the reason ahead of errno.
    const int cut = read_mapped(walk_headers, &walk);
    // The mapping is ended whether or not the walk reached the end of the file.
    end_varn_mapping(w.reader);
    w.reader.fd = -1;  // the input's, which the run closes
    if (cut != 0 || walk.ended == walk_step::failed) {
        report(con, "tarnvik: cannot read %s: %s\n", place.input_name,
               error_text(cut != 0 ? cut : errno));
        return false;
    }
    if (w.problems.count > 0) {
        // Only the first problem logged is named.
        report(con, "tarnvik: %s cannot be written as SEG-Y: it is no whole VARN file: %s\n",
               place.input_name, w.problems.texts[0].data());
        return false;
    }
    // A file of no traces is refused rather than written as reel headers alone.
    if (w.facts.traces == 0) {
        report(con, "tarnvik: %s cannot be written as SEG-Y: it holds no traces\n",
               place.input_name);
        return false;
    }
    // The facts are finished only once every check has passed.
    end_for_segy(w.facts);
    return true;
}

// Where the input no longer reads as it did when its headers were
// walked: the run fails, the output keeping the traces written.
step input_changed(console& con, placement& place, std::int64_t number) {
    // `number` counts traces from 1, as the trace loop does.
    report(con,
           "tarnvik: %s changed while it was written as SEG-Y: trace %lld is not as it was when "
           "the run began\n",
           place.input_name, static_cast<long long>(number));
    // Ended as a failed read, so the output keeps the whole traces written before `number`.
    return end_after_read_failure(con, place);
}

// The headers and traces, in order, through the output's blocks.
step write_traces(console& con, run_state& run) {
    segy_writing& w = run.writing;
    placement& place = run.place;
    // The textual and binary reel headers, as a first piece of 3600 bytes.
    constexpr std::size_t reel_size = segy_text_size + segy_binary_size;
    // The 3600 bytes of reel headers go through the same steps as a trace, so the first trace's
    // write position starts after them.
    if (const step s = prepare_trace_write(con, place, reel_size); s.ends) {
        return s;
    }
    mark_trace_start(con, place);
    // output_space can offer more room than asked for; only the first reel_size bytes are filled.
    const std::span<std::uint8_t> reel = output_space(place.output).first(reel_size);
    write_textual_header(w.facts, w.plan, place.input_name, reel.first<segy_text_size>());
    write_reel_header(w.plan, reel.subspan<segy_text_size, segy_binary_size>());
    commit_output(place.output, reel_size);
    complete_trace(place);
    for (std::int64_t number = 1;; ++number) {
        place.next_trace = number;  // what an interrupt says the output keeps
        // Checked before each read, so an interrupt always stops at a trace boundary.
        if (interrupt_received() != 0) {
            return end_after_interrupt(con, place);
        }
        const read_outcome header = read_bytes(place.input, output_header_size);
        // Nothing read and no error is the end of the input: the loop ends there.
        if (header.bytes.empty() && header.error == 0) {
            break;
        }
        // A short header with no error means the file ended earlier than the walk found it.
        if (header.bytes.size() < output_header_size) {
            return header.error != 0 ? end_after_read_failure(con, place)
                                     : input_changed(con, place, number);
        }
        decode_output_header(header.bytes.first<output_header_size>(), w.header);
        const std::int32_t count = as_signed(w.header.sample_count);
        // as_signed makes a count with its top bit set negative, so it is refused here; a trace
        // past the count walked is refused as well.
        if (w.header.header_marker != header_marker_value || count < 0 || number > w.facts.traces) {
            return input_changed(con, place, number);
        }
        const std::size_t sample_bytes = output_sample_size * static_cast<std::size_t>(count);
        const read_outcome samples = read_bytes(place.input, sample_bytes);
        if (samples.bytes.size() < sample_bytes) {
            return samples.error != 0 ? end_after_read_failure(con, place)
                                      : input_changed(con, place, number);
        }
        // The SEG-Y header is trace_header_size long while the VARN header read was
        // output_header_size; a trace of no samples writes a header alone.
        const std::size_t trace_size = trace_header_size + sample_bytes;
        if (const step s = prepare_trace_write(con, place, trace_size); s.ends) {
            return s;
        }
        mark_trace_start(con, place);
        const std::span<std::uint8_t> out = output_space(place.output).first(trace_size);
        write_trace_header(w.header, w.plan, number, out.first<trace_header_size>());
        // Samples are converted to the plan's format, the tally counting what IBM floats rounded
        // or replaced.
        write_samples(samples.bytes, w.plan.format, out.subspan(trace_header_size), w.tally);
        commit_output(place.output, trace_size);
        complete_trace(place);
        ++w.traces_written;
    }
    // At the end of the input, the count and the position must match the walk; otherwise the trace
    // after the last one written is named as changed.
    if (w.traces_written != w.facts.traces || place.input.position != place.input_identity.size) {
        return input_changed(con, place, w.traces_written + 1);
    }
    return go_on;
}

// "7 samples", "1 sample".
const char* plural(std::int64_t count) {
    // Gives the suffix of a noun: empty for exactly 1, "s" for any other count, 0 included.
    return count == 1 ? "" : "s";
}

}  // namespace

// Checks the input, plans, then opens the output and writes; a failure before the output is open
// ends as refused, with nothing created.
step write_segy(const command_line& line, run_state& run) {
    console& con = run.con;
    conversion_settings& settings = run.settings;
    placement& place = run.place;
    if (!check_input(con, run)) {
        return end_run(run_end::refused, run_outcome::refused);
    }
    segy_writing& w = run.writing;
    w.plan = plan_segy(w.facts, line.segy_format);
    w.tally = {};
    w.traces_written = 0;
    // Checked after the walk, which can take long, and before the output exists, so an interrupt
    // here leaves nothing behind.
    if (interrupt_received() != 0) {
        return end_interrupted_before_output(con, settings);
    }
    // The walk read through the mapping, so the input is set to read again from byte 0.
    if (const int error = read_from(place.input, 0); error != 0) {
        report(con, "tarnvik: cannot read %s: %s\n", place.input_name, error_text(error));
        return end_run(run_end::refused, run_outcome::refused);
    }
    // In this path the output is never the input itself.
    settings.same_file = false;
    if (const step s = open_output(con, settings, place); s.ends) {
        return s;
    }
    // Checked again on the file opened, which another program may have
    // written since the name was checked.
    if (!place.created_output && place.output_identity.regular && place.output_identity.size > 0) {
        report(con, "tarnvik: %s exists and holds %lld bytes: name another OUTPUT\n",
               settings.output_name.data(), static_cast<long long>(place.output_identity.size));
        return end_run(run_end::refused, run_outcome::refused);
    }
    // The writer is asked for before the first block can be handed over.
    start_writing(place);
    position_first_trace(place);
    const step written = write_traces(con, run);
    // Copied into the record counts so the run's report reads them as it does for other runs.
    run.record.traces_written = w.traces_written;
    run.record.records = w.facts.records;
    return written;
}

void report_segy_notices(console& con, const run_state& run, const char* name, const char* output) {
    const segy_writing& w = run.writing;
    const varn_facts& facts = w.facts;
    // The verb takes "s" only where the count is 1: "1 trace holds", "3 traces hold".
    if (facts.traces_with_other_words > 0) {
        report(con,
               "tarnvik: %s: %lld trace%s hold%s VARN words with no SEG-Y field, the first word "
               "%d: they are not written\n",
               name, static_cast<long long>(facts.traces_with_other_words),
               plural(facts.traces_with_other_words), facts.traces_with_other_words == 1 ? "s" : "",
               facts.first_other_word);
    }
    if (facts.distances_without_multiplier > 0) {
        report(con,
               "tarnvik: %s: %lld trace%s hold%s a distance (word 18) with no multiplier (word "
               "34 is 0): SEG-Y bytes 37-40 hold 0 for %s\n",
               name, static_cast<long long>(facts.distances_without_multiplier),
               plural(facts.distances_without_multiplier),
               facts.distances_without_multiplier == 1 ? "s" : "",
               facts.distances_without_multiplier == 1 ? "it" : "them");
    }
    if (w.plan.distances_ibm) {
        report(con,
               "tarnvik: %s: its distances (words 18 over 34) are not all whole numbers: SEG-Y "
               "bytes 37-40 hold them as IBM floats\n",
               name);
    }
    const ibm_tally& tally = w.tally;
    // The parts form one line: a comma goes before every part but the first, and the newline comes
    // after the last.
    if (tally.rounded + tally.infinite + tally.not_a_number > 0) {
        report(con, "tarnvik: %s: as IBM floats (--format 1),", name);
        const char* separator = "";
        if (tally.rounded > 0) {
            report(con, " %lld sample%s rounded to the nearest",
                   static_cast<long long>(tally.rounded), plural(tally.rounded));
            separator = ",";
        }
        if (tally.infinite > 0) {
            report(con, "%s %lld infinit%s written as the largest IBM value, with %s sign",
                   separator, static_cast<long long>(tally.infinite),
                   tally.infinite == 1 ? "y" : "ies", tally.infinite == 1 ? "its" : "their");
            separator = ",";
        }
        if (tally.not_a_number > 0) {
            report(con, "%s %lld NaN%s written as 0", separator,
                   static_cast<long long>(tally.not_a_number), plural(tally.not_a_number));
        }
        report(con, "\n");
    }
    // read_back tells whether reading the output back would give the same VARN words, and which
    // options would.
    const reading_back back = read_back(facts, w.plan);
    if (!back.same) {
        report(con,
               "tarnvik: %s: read back by tarnvik with no option, %s gives other VARN words: %s; ",
               name, output, back.why.c_str());
        if (back.options.empty()) {
            report(con, "no option reads it back into these\n");
        } else {
            report(con, "%s reads it back into these\n", back.options.c_str());
        }
    }
}

void say_segy_written(std::FILE* out, const run_state& run, const char* input, const char* output,
                      bool regular) {
    const segy_writing& w = run.writing;
    const std::int64_t traces = w.traces_written;
    std::fprintf(out,
                 "%s: %" PRId64 " trace%s written as SEG-Y into %s (revision 2.0, format %d, %s)",
                 input, traces, plural(traces), output, w.plan.format,
                 w.plan.format == segy_format_ibm ? "IBM floats" : "IEEE floats");
    // For a regular file the write position is its length; otherwise it is the count of bytes
    // written.
    if (regular) {
        std::fprintf(out, "; %s is %" PRId64 " bytes\n", output, run.place.write_position);
    } else {
        std::fprintf(out, "; %" PRId64 " bytes written to %s\n", run.place.write_position, output);
    }
}

}  // namespace tarnvik
