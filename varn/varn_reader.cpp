/*
 * Walks a trace file by positioned reads, one trace per call of next_trace, from its first byte to
 * its last. Each header is checked for its marker, a non-negative sample count and samples that
 * fit in the file, and any fault is logged into a log that counts every fault but keeps only the
 * first texts. When samples are wanted, the header and its samples come through the reader's
 * read-ahead block, and the trace's sample span points into that block. Otherwise headers come
 * from a mapped window, or from single reads once mapping fails. open_varn must succeed before the
 * walk, and close_varn ends the mapping and closes the descriptor.
 */
#include "varn/varn_reader.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/system.hpp"

namespace tarnvik {

// Every call raises count, but text is kept only for the first problems_kept calls; the 21st call,
// for instance, only counts. vsnprintf cuts a text to problem_text_size bytes, ending with a null.
void note_problem(problem_log& problems, const char* format, ...) {
    if (problems.count < static_cast<std::int64_t>(problems_kept)) {
        std::va_list arguments;
        va_start(arguments, format);
        auto& text = problems.texts[static_cast<std::size_t>(problems.count)];
        std::vsnprintf(text.data(), text.size(), format, arguments);
        va_end(arguments);
    }
    ++problems.count;
}

int open_varn(varn_reader& reader, const char* name) {
    // Opening never waits: a named pipe without a writer is refused below.
    const io_result opened = open_existing_for_reading(name);
    if (opened.count < 0) {
        return opened.error;
    }
    // A non-negative count is the new descriptor.
    reader.fd = static_cast<int>(opened.count);
    const file_identity file = identity_of_descriptor(reader.fd);
    if (!file.regular) {
        // close_varn also resets fd to -1, so the reader is left closed.
        close_varn(reader);
        return ENODEV;
    }
    reader.size = file.size;
    return 0;
}

void end_varn_mapping(varn_reader& reader) {
    unmap(reader.window);
}

void close_varn(varn_reader& reader) {
    end_varn_mapping(reader);
    // The guard lets close_varn be called twice, or on a reader that never opened.
    if (reader.fd >= 0) {
        close_descriptor(reader.fd);
        reader.fd = -1;
    }
}

float sample_at(std::span<const std::uint8_t> bytes, std::size_t i) {
    const std::uint8_t* b = bytes.data() + output_sample_size * i;
    // The bytes are assembled least significant first whatever the host's byte order, so the bytes
    // 00 00 80 3F give 0x3F800000, which is 1.0f.
    const std::uint32_t bits = std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) |
                               (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24);
    return std::bit_cast<float>(bits);
}

void decode_trace_samples(std::span<const std::uint8_t> bytes, std::span<float> samples) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = sample_at(bytes, i);
    }
}

namespace {

// Reads `size` bytes at `offset` into `into`; false when the system fails
// to (errno set). The walk has checked that the file holds them.
bool read_at(const varn_reader& reader, std::int64_t offset, std::uint8_t* into, std::size_t size) {
    const io_result got = read_fully_at(reader.fd, offset, into, size);
    // A short read with no error means the file ended early, which is reported as EIO.
    if (got.count < static_cast<std::int64_t>(size)) {
        errno = got.error != 0 ? got.error : EIO;  // at the end: the file shrank while read
        return false;
    }
    return true;
}

// The `size` bytes at `offset`, through the block: read ahead by a whole
// block when they are not in it already. Empty when the system fails.
std::span<const std::uint8_t> bytes_at(varn_reader& reader, std::int64_t offset, std::size_t size) {
    const std::int64_t block_end =
        reader.block_offset + static_cast<std::int64_t>(reader.block_size);
    // A refill happens unless the whole range already lies inside the block.
    if (offset < reader.block_offset || offset + static_cast<std::int64_t>(size) > block_end) {
        // The block never reaches past the file's end: with a size of 3,000,000 and an offset of
        // 2,500,000, only 500,000 bytes are read.
        const auto wanted = static_cast<std::size_t>(
            std::min<std::int64_t>(reader.size - offset, reader_block_size));
        reader.block_offset = offset;
        // The block is emptied first, so a failed read leaves no stale bytes claimed at the new
        // offset.
        reader.block_size = 0;
        if (!read_at(reader, offset, reader.block.data(), wanted)) {
            return {};
        }
        reader.block_size = wanted;
    }
    // The span lives in the block and stays valid only until the next refill.
    return {reader.block.data() + (offset - reader.block_offset), size};
}

// The header at `offset`, from the window mapped; false where the system
// maps none, and the header is read instead.
bool mapped_header(varn_reader& reader, std::int64_t offset) {
    constexpr std::int64_t window_size = 4 * map_alignment;
    constexpr auto whole = static_cast<std::int64_t>(output_header_size);
    mapped_file& window = reader.window;
    // A new window is mapped when there is none yet or when the header crosses the current
    // window's edge.
    if (window.bytes == nullptr || offset < window.offset ||
        offset + whole > window.offset + window.size) {
        unmap(window);
        // The start is rounded down to the alignment. With an alignment of 4096, offset 10000 maps
        // from 8192.
        const std::int64_t start = offset - offset % map_alignment;
        window = map_for_reading(reader.fd, start, std::min(window_size, reader.size - start));
        if (window.bytes == nullptr) {
            // After one failed map, mapping stays off for the rest of the walk, and headers fall
            // back to read_at.
            reader.map_headers = false;
            return false;
        }
    }
    std::memcpy(reader.header_bytes.data(), window.bytes + (offset - window.offset),
                output_header_size);
    return true;
}

// The index of the first sample that is not finite; there is one.
std::size_t first_not_finite(std::span<const std::uint8_t> bytes) {
    std::size_t i = 0;
    // The loop has no bound of its own and relies on the caller's count showing that a non-finite
    // sample exists.
    while (std::isfinite(sample_at(bytes, i))) {
        ++i;
    }
    return i;
}

}  // namespace

void note_samples_not_finite(varn_trace& trace, std::size_t finite, problem_log& problems) {
    const std::size_t count = trace.sample_bytes.size() / output_sample_size;
    // The samples that are not finite are the total less the finite ones, as counted by the
    // amplitude loops.
    trace.non_finite_count = static_cast<std::int64_t>(count - finite);
    if (trace.non_finite_count > 0) {
        note_problem(problems,
                     "trace %lld at byte %lld: %lld samples are not finite, the first is "
                     "sample %lld",
                     static_cast<long long>(trace.number), static_cast<long long>(trace.offset),
                     static_cast<long long>(trace.non_finite_count),
                     static_cast<long long>(first_not_finite(trace.sample_bytes) + 1));
    }
}

walk_step next_trace(varn_reader& reader, varn_trace& trace, problem_log& problems) {
    const std::int64_t remaining = reader.size - reader.position;
    const std::int64_t number = reader.traces_seen + 1;
    // A walk that ends exactly at a trace boundary is a clean end, and traces_seen is left
    // unchanged.
    if (remaining == 0) {
        return walk_step::end;
    }
    if (remaining < static_cast<std::int64_t>(output_header_size)) {
        note_problem(problems, "%lld bytes at byte %lld, after the last whole trace, are no trace",
                     static_cast<long long>(remaining), static_cast<long long>(reader.position));
        return walk_step::stopped;
    }
    // The header goes through the block here so that the samples after it usually come from the
    // same read-ahead.
    if (reader.read_samples) {
        const auto bytes = bytes_at(reader, reader.position, output_header_size);
        if (bytes.empty()) {
            return walk_step::failed;
        }
        std::copy(bytes.begin(), bytes.end(), reader.header_bytes.begin());
    } else if (!(reader.map_headers && mapped_header(reader, reader.position)) &&
               !read_at(reader, reader.position, reader.header_bytes.data(), output_header_size)) {
        return walk_step::failed;
    }
    trace.number = number;
    trace.offset = reader.position;
    decode_output_header(reader.header_bytes, trace.header);
    trace.sample_count = as_signed(trace.header.sample_count);
    trace.sample_bytes = {};
    trace.amplitudes = {};
    trace.non_finite_count = 0;
    // A wrong marker is only noted, and the trace is still handed out.
    if (trace.header.header_marker != header_marker_value) {
        note_problem(problems, "trace %lld at byte %lld: header marker 0x%04X, not 0x55AA",
                     static_cast<long long>(number), static_cast<long long>(trace.offset),
                     trace.header.header_marker);
    }
    // With a negative count the next header's offset is unknown, so the walk cannot go on.
    if (trace.sample_count < 0) {
        note_problem(problems,
                     "trace %lld at byte %lld: sample count %d is negative; the traces after it "
                     "cannot be found",
                     static_cast<long long>(number), static_cast<long long>(trace.offset),
                     trace.sample_count);
        return walk_step::stopped;
    }
    const auto count = static_cast<std::size_t>(trace.sample_count);
    const auto data_size = static_cast<std::int64_t>(count * output_sample_size);
    const std::int64_t after_header = remaining - static_cast<std::int64_t>(output_header_size);
    // For example, 100 samples need 400 bytes, but 600 bytes remaining leave only 360 after the
    // header, so the walk stops.
    if (data_size > after_header) {
        note_problem(problems,
                     "trace %lld at byte %lld: its %d samples run past the end of the file "
                     "(%lld bytes are left)",
                     static_cast<long long>(number), static_cast<long long>(trace.offset),
                     trace.sample_count, static_cast<long long>(after_header));
        return walk_step::stopped;
    }
    if (reader.read_samples) {
        const auto bytes = bytes_at(reader, trace.offset + std::int64_t{output_header_size},
                                    static_cast<std::size_t>(data_size));
        // A trace with zero samples yields an empty span, which is not a failure.
        if (bytes.empty() && data_size > 0) {
            return walk_step::failed;
        }
        trace.sample_bytes = bytes;
        if (reader.measure_samples) {
            // The amplitudes are measured in place in the block, with no copy.
            trace.amplitudes = chosen_loops().amplitudes(bytes.data(), count);
            note_samples_not_finite(trace, trace.amplitudes.finite, problems);
        }
    }
    // Position and traces_seen advance only when a trace is handed out, so after stopped or failed
    // they still point at the faulty trace.
    reader.position += static_cast<std::int64_t>(output_header_size) + data_size;
    reader.traces_seen = number;
    return walk_step::trace;
}

}  // namespace tarnvik
