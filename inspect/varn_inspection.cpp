#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "inspect/figure_file.hpp"
#include "inspect/figure_scale.hpp"
#include "inspect/header_table.hpp"
#include "inspect/inspection.hpp"
#include "inspect/json_report.hpp"
#include "samples/sample_loops.hpp"

namespace tarnvik {

namespace {

// Adds a trace to the figure's section, with gain when asked for, and
// notes its samples that are not finite.
void add_to_figure(const inspect_options& chosen, inspection& run) {
    const varn_trace& trace = run.trace;
    const output_trace_header& h = trace.header;
    if (run.section.traces == 0) {
        run.subject.sample_interval = h.sample_interval;
    }
    trace_notes notes;
    notes.ends_record = h.end_of_record_flag == 1;
    notes.ssn = as_signed(h.ssn);
    notes.field_record = as_signed(h.field_record_number);
    notes.delay_ms = as_signed(h.delay_time);
    // The distance is word 18 over its decimal multiplier, word 34.
    notes.has_distance = h.distance_multiplier != 0;
    if (notes.has_distance) {
        notes.distance =
            static_cast<double>(as_signed(h.source_receiver_distance)) / h.distance_multiplier;
    }
    const std::span<const std::uint8_t> samples = trace.sample_bytes;
    const std::size_t count = samples.size() / output_sample_size;
    if (chosen.figure.agc_window_ms > 0 && count > 0) {
        const std::span<float> gained = std::span(run.gained).first(count);
        decode_trace_samples(samples, gained);
        // The window in samples, by the trace's own interval (microseconds).
        // Twice the trace's length centres a window holding all of it on
        // every sample: a longer one changes nothing, and normalises the
        // trace by its own RMS.
        const double interval_ms = h.sample_interval > 0 ? h.sample_interval / 1000.0 : 1.0;
        const double wanted = std::max(1.0, std::round(chosen.figure.agc_window_ms / interval_ms));
        const auto whole = static_cast<double>(count);
        if (wanted > whole) {
            run.subject.agc_beyond_traces = true;
        }
        apply_agc(gained, static_cast<std::size_t>(std::min(wanted, 2 * whole)), run.gain_scratch);
        add_to_section(run.section, std::span<const float>(gained), notes);
        // Counted as read, whatever the gain made of them.
        note_samples_not_finite(run.trace, chosen_loops().amplitudes(samples.data(), count).finite,
                                run.problems);
        return;
    }
    note_samples_not_finite(run.trace, add_to_section(run.section, samples, notes), run.problems);
}

// Writes the figure into its new file and puts it in place.
std::string write_picture(const inspect_options& chosen, inspection& run) {
    run.subject.name = chosen.file;
    run.subject.traces_in_file = run.reader.traces_seen;
    run.subject.first_trace = chosen.first_trace;
    return end_figure(run.picture, chosen.format, run.section, run.subject, chosen.figure);
}

int finish(const inspect_options& chosen, inspection& run, bool stopped_for_output) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "tarnvik-inspect: cannot write the output: %s\n",
                     std::strerror(errno));
        return status_trouble;
    }
    if (stopped_for_output) {
        return status_trouble;
    }
    const bool summary_mode = !chosen.headers && chosen.image.empty();
    if (!summary_mode && run.problems.count > 0) {
        std::fprintf(stderr, "tarnvik-inspect: %lld problem%s in %s:\n",
                     static_cast<long long>(run.problems.count), run.problems.count == 1 ? "" : "s",
                     chosen.file.c_str());
        print_problems(stderr, "  ", run.problems);
    }
    return run.problems.count > 0 ? status_problems : status_well_formed;
}

}  // namespace

int inspect_varn(const inspect_options& chosen, inspection& run) {
    const char* file = chosen.file.c_str();
    const char* image = chosen.image.empty() ? nullptr : chosen.image.c_str();
    const bool summary_mode = !chosen.headers && image == nullptr;
    if (chosen.answers_given || chosen.choices_given) {
        close_varn(run.reader);
        std::fprintf(stderr,
                     "tarnvik-inspect: %s is a VARN file: --answers, --data-type and --ssn read "
                     "SEG-Y files\n",
                     file);
        return status_trouble;
    }
    if (image != nullptr) {
        const std::string refused = begin_figure(image, run.reader.fd, run.picture);
        if (!refused.empty()) {
            close_varn(run.reader);
            std::fprintf(stderr, "tarnvik-inspect: will not write the figure to %s: %s\n", image,
                         refused.c_str());
            return status_trouble;
        }
        start_section(run.section);
    }
    if (chosen.headers) {
        print_header_table_columns(stdout);
    }
    // The figure goes through its samples itself; the summary has the walk
    // measure them.
    run.reader.measure_samples = summary_mode;
    run.summary.checks_channels = summary_mode;
    start_progress(run.progress, progress_terminal(chosen), run.reader.size);
    walk_step step;
    for (;;) {
        // The summary needs every sample and the picture those of its
        // traces; the table and the traces outside the picture need only
        // the headers, so the walk passes over their samples.
        const std::int64_t next = run.reader.traces_seen + 1;
        run.reader.read_samples = summary_mode || (image != nullptr && next >= chosen.first_trace &&
                                                   next <= chosen.last_trace);
        step = next_trace(run.reader, run.trace, run.problems);
        if (step != walk_step::trace) {
            break;
        }
        add_to_summary(run.trace, run.summary, run.problems);
        const bool chosen_trace =
            run.trace.number >= chosen.first_trace && run.trace.number <= chosen.last_trace;
        if (chosen_trace && chosen.headers) {
            print_header_table_row(stdout, run.trace);
        }
        if (chosen_trace && image != nullptr) {
            add_to_figure(chosen, run);
        }
        show_progress(run.progress, run.reader.position);
    }
    const int read_error = errno;  // before the line is cleared, which may change it
    end_progress(run.progress);
    if (step == walk_step::failed) {
        close_varn(run.reader);
        abandon_figure(run.picture);
        std::fprintf(stderr, "tarnvik-inspect: cannot read %s: %s\n", file,
                     std::strerror(read_error));
        return finish(chosen, run, true);
    }
    close_varn(run.reader);
    end_summary(run.summary, run.problems);
    if (summary_mode && chosen.json) {
        std::fputs(
            varn_summary_json(chosen.file, run.reader.size, run.summary, run.problems).c_str(),
            stdout);
    } else if (summary_mode) {
        print_summary(stdout, file, run.reader.size, run.summary, run.problems);
    }
    if (image != nullptr) {
        if (run.section.traces == 0) {
            abandon_figure(run.picture);
            std::fprintf(stderr, "tarnvik-inspect: %s holds no traces%s to draw\n", file,
                         chosen.traces_given ? " in the range given" : "");
            return finish(chosen, run, true);
        }
        const std::string failure = write_picture(chosen, run);
        if (!failure.empty()) {
            std::fprintf(stderr, "tarnvik-inspect: cannot write %s: %s\n", image, failure.c_str());
            return finish(chosen, run, true);
        }
    }
    return finish(chosen, run, false);
}

}  // namespace tarnvik
