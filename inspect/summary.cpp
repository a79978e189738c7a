/*
 * Gathers and prints a summary of a VARN file, trace by trace. add_to_summary is called once per
 * trace in file order. It widens ranges of header words and follows records through SSN changes
 * and end-of-record flags. It checks channel counts, counts trace types and sums amplitudes,
 * noting problems as it goes. end_summary runs after the last trace for what only the whole file
 * shows. print_summary then writes the labelled report and the problems, of which print_problems
 * prints the first problems_kept and counts the rest.
 */
#include "inspect/summary.hpp"

#include <algorithm>
#include <cmath>

namespace tarnvik {

namespace {

// "5" or "1 to 5".
void print_range(std::FILE* out, const integer_range& range) {
    // A range holding one value is printed once, as "5" rather than "5 to 5".
    if (range.low == range.high) {
        std::fprintf(out, "%lld", static_cast<long long>(range.low));
    } else {
        std::fprintf(out, "%lld to %lld", static_cast<long long>(range.low),
                     static_cast<long long>(range.high));
    }
}

// Codes without a name get an empty suffix; print_summary asks for a name only when every trace
// shares one code.
const char* data_type_name(std::int64_t code) {
    switch (code) {
        case 0:
            return " (raw field data)";
        case 1:
            return " (CDP gathered)";
        case 2:
            return " (CDP stacked)";
        case 4:
            return " (velocity scan)";
        default:
            return "";
    }
}

void print_trace_types(std::FILE* out, const varn_summary& summary) {
    // The separator starts empty, so the first part printed has no comma before it; with all three
    // counts zero, only the newline is written.
    const char* separator = "";
    if (summary.seismic_traces > 0) {
        std::fprintf(out, "%lld seismic (1)", static_cast<long long>(summary.seismic_traces));
        separator = ", ";
    }
    if (summary.dead_traces > 0) {
        std::fprintf(out, "%s%lld dead (2)", separator,
                     static_cast<long long>(summary.dead_traces));
        separator = ", ";
    }
    if (summary.other_type_traces > 0) {
        std::fprintf(out, "%s%lld of other codes (", separator,
                     static_cast<long long>(summary.other_type_traces));
        print_range(out, summary.other_types);
        std::fprintf(out, ")");
    }
    std::fprintf(out, "\n");
}

void print_records(std::FILE* out, const varn_summary& summary) {
    std::fprintf(out, "%lld complete", static_cast<long long>(summary.complete_records));
    if (summary.complete_traces.any) {
        std::fprintf(out, ", of ");
        print_range(out, summary.complete_traces);
        // The plural follows the high end of the range: "1 trace" for 1, but "1 to 3 traces".
        std::fprintf(out, " trace%s", summary.complete_traces.high == 1 ? "" : "s");
    }
    if (summary.cut_records > 0) {
        std::fprintf(out, "; %lld cut short by the next record's SSN",
                     static_cast<long long>(summary.cut_records));
    }
    if (summary.traces_after_last_record == 0) {
        std::fprintf(out, "; the last one is complete\n");
    } else {
        std::fprintf(out, "; the last one is incomplete: %lld trace%s of SSN %d\n",
                     static_cast<long long>(summary.traces_after_last_record),
                     summary.traces_after_last_record == 1 ? "" : "s", summary.open_record_ssn);
    }
}

void print_distances(std::FILE* out, const varn_summary& summary) {
    if (summary.distance.any) {
        // Distances are fractions of word 18 over its multiplier, so they are printed with %.10g
        // rather than as integers.
        std::fprintf(out, "%.10g", summary.distance.low);
        if (summary.distance.high != summary.distance.low) {
            std::fprintf(out, " to %.10g", summary.distance.high);
        }
        std::fprintf(out, ", multiplier%s ",
                     summary.multiplier.low == summary.multiplier.high ? "" : "s");
        print_range(out, summary.multiplier);
    } else {
        std::fprintf(out, "none");
    }
    if (summary.traces_without_multiplier > 0) {
        std::fprintf(out, "; %lld trace%s without a multiplier",
                     static_cast<long long>(summary.traces_without_multiplier),
                     summary.traces_without_multiplier == 1 ? "" : "s");
    }
    std::fprintf(out, "\n");
}

// The first zero among a trace's samples, with its sign.
double first_zero(std::span<const std::uint8_t> sample_bytes) {
    // The loop steps through whole output samples. It returns the sample itself rather than 0 so
    // that -0.0, which compares equal to 0, keeps its sign. It returns +0 if no zero is found.
    for (std::size_t i = 0; i < sample_bytes.size() / output_sample_size; ++i) {
        const float value = sample_at(sample_bytes, i);
        if (value == 0) {
            return value;
        }
    }
    return 0;
}

}  // namespace

void add_to_summary(const varn_trace& trace, varn_summary& summary, problem_log& problems) {
    const output_trace_header& h = trace.header;
    const std::int16_t ssn = as_signed(h.ssn);
    const auto channels = static_cast<std::int32_t>(h.channel_count);
    // A trace of another SSN begins a record: the one before it is cut
    // short, and holds no more traces than it states.
    const std::int64_t open = summary.traces_after_last_record;
    // The cut check must come before the record-start check: resetting traces_after_last_record
    // makes this trace begin a new record. For example, three traces of SSN 5 without an end flag
    // followed by one of SSN 6 give open = 3, a cut record, and a problem if they stated 2
    // channels.
    const bool cut = open > 0 && ssn != summary.open_record_ssn;
    if (cut) {
        ++summary.cut_records;
        if (summary.checks_channels && open > summary.record_channels) {
            note_problem(problems,
                         "trace %lld at byte %lld: the record of SSN %d before it holds %lld "
                         "traces, more than the %d its traces state (word 1)",
                         static_cast<long long>(trace.number), static_cast<long long>(trace.offset),
                         summary.open_record_ssn, static_cast<long long>(open),
                         summary.record_channels);
        }
        summary.traces_after_last_record = 0;
    }
    // The trace begins a record: it is the first, or the one before it
    // ended its record.
    if (summary.traces_after_last_record == 0) {
        // Every trace of a record is checked against the channel count of the record's first
        // trace.
        summary.record_channels = channels;
        // After a record cut short the SSNs may go on from anywhere: the
        // conversion that follows counts its own.
        if (summary.traces > 0 && !cut && ssn <= summary.last_record_ssn) {
            // This is reported only when the record before ended with a flag: a record of SSN 7
            // followed by another of SSN 7 "repeats the SSN 7".
            note_problem(problems,
                         "trace %lld at byte %lld: its record's SSN %d %s %d of the record "
                         "before: the SSNs start again here",
                         static_cast<long long>(trace.number), static_cast<long long>(trace.offset),
                         ssn,
                         ssn == summary.last_record_ssn ? "repeats the SSN" : "is below the SSN",
                         summary.last_record_ssn);
        }
        summary.last_record_ssn = ssn;
    } else if (summary.checks_channels && channels != summary.record_channels) {
        note_problem(problems,
                     "trace %lld at byte %lld: its channel count (word 1) %d is not %d, that of "
                     "its record's first trace",
                     static_cast<long long>(trace.number), static_cast<long long>(trace.offset),
                     channels, summary.record_channels);
    }
    ++summary.traces;
    widen(summary.sample_count, trace.sample_count);
    widen(summary.sample_interval, h.sample_interval);
    widen(summary.delay, as_signed(h.delay_time));
    widen(summary.data_type_code, h.data_type_code);
    widen(summary.channel_count, h.channel_count);
    widen(summary.ssn, as_signed(h.ssn));
    // The distance is word 18 over its decimal multiplier, word 34.
    if (h.distance_multiplier == 0) {
        // A zero multiplier would divide by zero, so such traces are counted and kept out of the
        // distance range.
        ++summary.traces_without_multiplier;
    } else {
        widen(summary.multiplier, h.distance_multiplier);
        // For example, word 18 of 1250 with a multiplier of 10 gives a distance of 125.
        widen(summary.distance,
              static_cast<double>(as_signed(h.source_receiver_distance)) / h.distance_multiplier);
    }
    if (h.end_of_record_flag == 1) {
        // held includes this trace: two traces after the last record plus this one gives 3,
        // compared with the record's channel count.
        const std::int64_t held = summary.traces_after_last_record + 1;
        if (summary.checks_channels && held != summary.record_channels) {
            note_problem(problems,
                         "trace %lld at byte %lld ends a record of SSN %d that holds %lld "
                         "trace%s, where its traces state %d (word 1)",
                         static_cast<long long>(trace.number), static_cast<long long>(trace.offset),
                         ssn, static_cast<long long>(held), held == 1 ? "" : "s",
                         summary.record_channels);
        }
        ++summary.complete_records;
        widen(summary.complete_traces, held);
        summary.traces_after_last_record = 0;
    } else {
        ++summary.traces_after_last_record;
        // Updated on every trace that does not end its record, so the cut check compares with the
        // latest open SSN.
        summary.open_record_ssn = as_signed(h.ssn);
    }
    // Codes are read signed; every code but 1 and 2, including 0 and negatives, falls into the
    // ranged "other" count.
    const std::int16_t type = as_signed(h.trace_type);
    if (type == 1) {
        ++summary.seismic_traces;
    } else if (type == 2) {
        ++summary.dead_traces;
    } else {
        ++summary.other_type_traces;
        widen(summary.other_types, type);
    }
    const amplitude_sums& a = trace.amplitudes;
    // A trace with no finite samples leaves the amplitude extremes and sums untouched.
    if (a.finite == 0) {
        return;  // samples that are not finite are noted as a problem by the walk
    }
    // Each is the first sample of the file with its value, as taking the
    // samples one by one finds it: of a zero, the sign of the first zero
    // of the trace that first reaches it.
    if (summary.samples == 0 || a.low < summary.amplitude_low) {
        // Strict comparisons keep the earliest trace that reaches an extreme; at zero, first_zero
        // supplies that trace's first zero with its sign.
        summary.amplitude_low = a.low == 0 ? first_zero(trace.sample_bytes) : a.low;
    }
    if (summary.samples == 0 || a.high > summary.amplitude_high) {
        summary.amplitude_high = a.high == 0 ? first_zero(trace.sample_bytes) : a.high;
    }
    summary.samples += static_cast<std::int64_t>(a.finite);
    summary.partial_squares += a.sum_of_squares;
    // Squares are summed over groups of squares_partial_traces traces before being added to the
    // total; print_summary adds the group still open.
    if (++summary.partial_traces == squares_partial_traces) {
        summary.sum_of_squares += summary.partial_squares;
        summary.partial_squares = 0;
        summary.partial_traces = 0;
    }
}

void end_summary(const varn_summary& summary, problem_log& problems) {
    if (summary.traces == 0) {
        note_problem(problems, "the file holds no traces");
    }
    // Only a last record holding too many traces is a problem here; one with fewer may just lack
    // its flag.
    if (summary.checks_channels && summary.traces_after_last_record > summary.record_channels) {
        note_problem(problems,
                     "the last record, of SSN %d, holds %lld traces and no end-of-record flag, "
                     "more than the %d its traces state (word 1)",
                     summary.open_record_ssn,
                     static_cast<long long>(summary.traces_after_last_record),
                     summary.record_channels);
    }
}

void print_problems(std::FILE* out, const char* prefix, const problem_log& problems) {
    // Only the first problems_kept texts are read; any beyond those are reported as "and N more".
    const auto kept = std::min(problems.count, static_cast<std::int64_t>(problems_kept));
    for (std::int64_t i = 0; i < kept; ++i) {
        std::fprintf(out, "%s%s\n", prefix, problems.texts[static_cast<std::size_t>(i)].data());
    }
    if (problems.count > kept) {
        std::fprintf(out, "%sand %lld more\n", prefix,
                     static_cast<long long>(problems.count - kept));
    }
}

void print_summary(std::FILE* out, const char* name, std::int64_t file_size,
                   const varn_summary& summary, const problem_log& problems) {
    std::fprintf(out, "File:               %s, %lld bytes\n", name,
                 static_cast<long long>(file_size));
    std::fprintf(out, "Traces:             %lld\n", static_cast<long long>(summary.traces));
    // With no traces, only the file line and the trace count are printed before the problems.
    if (summary.traces > 0) {
        std::fprintf(out, "Samples per trace:  ");
        print_range(out, summary.sample_count);
        std::fprintf(out, "\nSample interval:    ");
        print_range(out, summary.sample_interval);
        std::fprintf(out, " microseconds\nDelay:              ");
        print_range(out, summary.delay);
        std::fprintf(out, " ms\nData type code:     ");
        print_range(out, summary.data_type_code);
        std::fprintf(out, "%s\nChannels:           ",
                     summary.data_type_code.low == summary.data_type_code.high
                         ? data_type_name(summary.data_type_code.low)
                         : "");
        print_range(out, summary.channel_count);
        std::fprintf(out, "\nSSN:                ");
        print_range(out, summary.ssn);
        std::fprintf(out, "\nRecords:            ");
        print_records(out, summary);
        std::fprintf(out, "Trace types:        ");
        print_trace_types(out, summary);
        std::fprintf(out, "Distances:          ");
        print_distances(out, summary);
        if (summary.samples > 0) {
            // RMS is sqrt((total + open group) / finite samples): samples 1, 2 and 2 give squares
            // summing to 9, 9 / 3 = 3, and an RMS of 1.732.
            std::fprintf(out, "Amplitude:          minimum %.7g, maximum %.7g, RMS %.7g\n",
                         summary.amplitude_low, summary.amplitude_high,
                         std::sqrt((summary.sum_of_squares + summary.partial_squares) /
                                   static_cast<double>(summary.samples)));
        } else {
            std::fprintf(out, "Amplitude:          no finite samples\n");
        }
    }
    // A file with no problems ends the report with one line and no problem list.
    if (problems.count == 0) {
        std::fprintf(out, "No problems found.\n");
        return;
    }
    std::fprintf(out, "Problems:           %lld\n", static_cast<long long>(problems.count));
    print_problems(out, "  ", problems);
}

}  // namespace tarnvik
