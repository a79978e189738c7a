#include "driver/trace_loop.hpp"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>

#include "driver/placement.hpp"
#include "varn/distance.hpp"

namespace tarnvik {

namespace {

// While a terminal shows the progress, it is brought up to date at least
// this often.
constexpr std::int64_t terminal_refresh_ms = 100;
// The most console text one trace can print, with room to spare.
constexpr std::size_t trace_text_reserve = 4096;

// The header goes at the start of the trace's place in the output block,
// ahead of the samples already converted behind it.
void write_output_header(console& con, placement& place, const output_trace_header& trace_out) {
    mark_trace_start(con, place);
    encode_output_header(trace_out, output_space(place.output).first<output_header_size>());
    commit_output(place.output, output_header_size);
}

void write_trace_samples(placement& place, std::size_t count) {
    commit_output(place.output, output_sample_size * count);
}

// "Writing SSN %d Trace %d Normalizing value = %f\n" with the SSN word,
// the trace number and the normalizing value, printed piecewise as it is
// once per trace. The normalizing value never changes, nor its text.
void print_trace_line(console& con, const output_trace_header& trace_out) {
    static_assert(normalizing_value == 1.0F, "its text below is 1.000000");
    print_text(con, "Writing SSN ");
    print_number(con, as_signed(trace_out.ssn));
    print_text(con, " Trace ");
    print_number(con, as_signed(trace_out.field_trace_number));
    print_text(con, " Normalizing value = 1.000000\n");
}

// The command line's progress line on a terminal: the traces read, how
// far into the input, and the rate, rewritten in place.
void show_progress(console& con, const placement& place, std::int64_t elapsed_ms) {
    if (con.progress == nullptr) {
        return;
    }
    const double megabytes = static_cast<double>(place.read_position) / 1e6;
    const std::int64_t size = place.input_identity.size;
    const int percent =
        size > 0 ? static_cast<int>(place.read_position * 100 / std::max<std::int64_t>(size, 1))
                 : 0;
    std::fprintf(con.progress, "\r%lld traces, %d%%, %.0f MB, %.0f MB/s ",
                 static_cast<long long>(place.next_trace - 1), percent, megabytes,
                 megabytes * 1000 / static_cast<double>(std::max<std::int64_t>(elapsed_ms, 1)));
    std::fflush(con.progress);
    con.progress_shown = true;
}

// Begins a record at the trace whose header was read last, the first of
// the record that the trace loop writes. Where each field record is a
// record, its size (and SSN, where it is its number) comes from the walk
// ahead of the loop, which must have found it at this very trace: an
// input that reads otherwise now has changed since it was scanned.
step begin_record(run_state& run) {
    record_state& record = run.record;
    if (run.settings.records_per_field_record) {
        placement& place = run.place;
        const std::int64_t at = place.input.position - static_cast<std::int64_t>(trace_header_size);
        const auto number = static_cast<std::int32_t>(
            field32(run.trace_in, field_record_number_offset, byte_order::big_endian));
        field_record next;
        // The walk ahead reads the headers the input block holds: where it
        // has found every field record in the block, the block is filled
        // from this trace on first, so that it holds this one whole where
        // it can.
        input_file& input = place.input;
        if (run.field_records.next == run.field_records.count) {
            hold_ahead(input, trace_header_size);
        }
        if (!next_field_record(input.fd, run.scan, run.scan.workspace, run.field_records, next,
                               std::span(input.block.data(), input.end),
                               input.position - static_cast<std::int64_t>(input.begin))) {
            if (run.field_records.error != 0) {
                place.input.error = run.field_records.error;
                return end_after_read_failure(run.con, place);
            }
            next = {};
        }
        if (next.offset != at || (number != 0 && number != next.number) || next.traces < 1 ||
            next.traces > record_traces_most) {
            report(run.con,
                   "tarnvik: %s changed while it was converted: trace %lld (byte %lld) is not "
                   "the one its scan found there\n",
                   place.input_name, static_cast<long long>(place.next_trace),
                   static_cast<long long>(at));
            return end_after_read_failure(run.con, place);
        }
        record.record_size = static_cast<std::int32_t>(next.traces);
        widen(record.record_sizes, next.traces);
        if (run.settings.ssn_from_field_records) {
            record.current_ssn = static_cast<std::int32_t>(next.number);
        }
    }
    ++record.records;
    widen(record.ssns, record.current_ssn);
    return go_on;
}

}  // namespace

void choose_sample_count(console& con, const reel_summary& reel,
                         const conversion_settings& settings, output_trace_header& trace_out) {
    if (as_signed(trace_out.sample_count) != reel.samples_per_trace &&
        !settings.force_trace_sample_count) {
        if (con.running_text) {
            print(con,
                  "Trace header # samples != reel header # samples. Setting to reel header "
                  "value.\n");
        }
        trace_out.sample_count = static_cast<std::uint16_t>(reel.samples_per_trace);
        trace_out.sample_interval = static_cast<std::uint16_t>(reel.sample_interval);
    }
    // "%d " with no line break: the per-trace line continues after the
    // count. Printed piecewise, as it is once per trace.
    if (con.running_text) {
        print_number(con, as_signed(trace_out.sample_count));
        print_text(con, " ");
    }
}

bool read_trace_samples(input_file& input, const reel_summary& reel, int n,
                        std::span<const std::uint8_t>& samples) {
    if (n < 0) {
        return false;
    }
    const std::size_t size =
        static_cast<std::size_t>(n) * static_cast<std::size_t>(reel.bytes_per_sample);
    samples = read_bytes(input, size).bytes;
    return samples.size() == size;
}

void advance_record(std::int32_t channel_count, record_state& record,
                    output_trace_header& trace_out) {
    ++record.record_trace_counter;
    if (record.record_trace_counter >= channel_count) {
        trace_out.end_of_record_flag = 1;
        record.record_trace_counter = 0;
        // The SSN counts on past the 32-bit limit by wrapping.
        record.current_ssn =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(record.current_ssn) + 1u);
    }
}

void apply_fixed_length(const conversion_settings& settings, output_trace_header& trace_out,
                        std::span<std::uint8_t> samples) {
    if (!settings.fixed_length) {
        return;
    }
    const std::int32_t length = settings.fixed_length_samples;
    const std::int32_t n = as_signed(trace_out.sample_count);
    assert(length >= 1 && length <= static_cast<std::int32_t>(sample_buffer_capacity));
    if (length > n) {
        // 0.0 is all bits zero.
        const auto padding =
            samples.subspan(output_sample_size * static_cast<std::size_t>(n),
                            output_sample_size * static_cast<std::size_t>(length - n));
        std::fill(padding.begin(), padding.end(), std::uint8_t{0});
    }
    trace_out.sample_count = static_cast<std::uint16_t>(length);
}

namespace {

step convert_every_trace(run_state& run) {
    console& con = run.con;
    const conversion_settings& settings = run.settings;
    const reel_summary& reel = run.reel;
    placement& place = run.place;
    // A terminal is brought up to date as the run goes: the console text
    // the dialogue prints, or the command line's progress line.
    const bool refreshing = con.out_is_terminal || con.progress != nullptr;
    const std::int64_t started_at = refreshing ? monotonic_milliseconds() : 0;
    std::int64_t refreshed_at = started_at;

    for (;; ++place.next_trace) {
        // An interrupt stops the run here, between two traces.
        if (interrupt_received() != 0) {
            return end_after_interrupt(con, place);
        }
        // Bytes after the traces that hold no trace are not read as one.
        if (settings.traces_end > 0 && place.input.position >= settings.traces_end) {
            return go_on;
        }
        const read_outcome header = read_trace_header(place.input, run.trace_in);
        if (header.bytes.size() < trace_header_size) {
            // The end of the input, or a fragment shorter than a trace
            // header; a failing read is no end but an error.
            return header.error == 0 ? go_on : end_after_read_failure(con, place);
        }
        if (reel.order == byte_order::little_endian) {
            reverse_trace_header_fields(run.trace_in);
        }
        fill_output_header(run.trace_in, settings, run.trace_out);
        encode_distance(con, run.trace_in, settings, run.trace_out);
        choose_sample_count(con, reel, settings, run.trace_out);
        const int n = as_signed(run.trace_out.sample_count);
        if (run.record.record_trace_counter == 0 && n != 0) {
            if (const step s = begin_record(run); s.ends) {
                return s;
            }
        }
        run.trace_out.channel_count = static_cast<std::uint16_t>(run.record.record_size);
        stamp_record_words(run.record.current_ssn, run.trace_out);
        std::span<const std::uint8_t> samples_in;
        if (!read_trace_samples(place.input, reel, n, samples_in)) {
            return end_after_read_failure(con, place);
        }
        // The trace's place in the output: its header, and its samples at
        // the fixed length where that is longer.
        const std::int32_t written_samples =
            settings.fixed_length ? std::max(n, settings.fixed_length_samples) : n;
        const std::size_t trace_size =
            output_header_size + output_sample_size * static_cast<std::size_t>(written_samples);
        if (const step s = prepare_trace_write(con, place, trace_size); s.ends) {
            return s;
        }
        // The samples are converted straight into the trace's place in the
        // output block, behind the room for its header.
        const std::span<std::uint8_t> samples_out =
            output_space(place.output).subspan(output_header_size);
        convert_samples({reel.format_code, reel.order}, static_cast<std::size_t>(n), samples_in,
                        samples_out);
        if (n == 0) {
            ++run.record.traces_skipped;
            // The slash-n pairs print as a slash and the letter n: the
            // message holds no line break and continues the count's line.
            if (con.running_text) {
                print(con, "/nTrace %d Zero Length.. Can't write, skipping to next/n",
                      as_signed(run.trace_out.field_trace_number));
            }
        } else {
            if (con.running_text) {
                print_trace_line(con, run.trace_out);
            }
            advance_record(run.record.record_size, run.record, run.trace_out);
            finish_output_header(con, run.trace_out);
            apply_fixed_length(settings, run.trace_out, samples_out);
            write_output_header(con, place, run.trace_out);
            write_trace_samples(place,
                                static_cast<std::size_t>(as_signed(run.trace_out.sample_count)));
            ++run.record.traces_written;
        }
        complete_trace(place);

        if (refreshing) {
            const std::int64_t now = monotonic_milliseconds();
            if (now - refreshed_at >= terminal_refresh_ms) {
                refreshed_at = now;
                show_progress(con, place, now - started_at);
                if (const step s = hand_off_when_idle(con, place); s.ends) {
                    return s;
                }
                if (const step s = release_progress(con, place, trace_text_reserve); s.ends) {
                    return s;
                }
            }
        }
        if (hold_room(con) < trace_text_reserve) {
            if (const step s = release_progress(con, place, trace_text_reserve); s.ends) {
                return s;
            }
        }
    }
}

}  // namespace

step convert_traces(run_state& run) {
    const conversion_settings& settings = run.settings;
    run.record = {};
    run.record.current_ssn = settings.starting_ssn;
    run.record.record_size = settings.channel_count;
    if (!settings.records_per_field_record) {
        return convert_every_trace(run);
    }
    start_field_records(run.scan, settings.force_trace_sample_count, run.scan.workspace,
                        run.field_records);
    const step ended = convert_every_trace(run);
    end_field_records(run.scan.workspace);
    return ended;
}

}  // namespace tarnvik
