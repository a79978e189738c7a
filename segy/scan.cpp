#include "segy/scan.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/system.hpp"
#include "samples/sample_conversion.hpp"
#include "segy/scan_bytes.hpp"

namespace tarnvik {

namespace {

// Distances beyond this (metres or feet) are taken for other data.
constexpr double modest_distance = 100000;

// Traces up to this size are short: their headers are read a block at a
// time.
constexpr std::int64_t short_trace_most = 4096;  // bytes, its header included

constexpr std::int64_t map_window_size = 4 * map_alignment;

// The trace header at `offset`, from the mapping, or from the block, read
// ahead where traces are short; false when it cannot be read whole (errno
// is 0 at the end of the file).
bool read_header(int fd, std::int64_t offset, std::int64_t file_size, header_block& block,
                 input_trace_header& header) {
    constexpr auto whole = static_cast<std::int64_t>(trace_header_size);
    if (block.held != nullptr && offset >= block.held_offset &&
        offset + whole <= block.held_offset + static_cast<std::int64_t>(block.held_size)) {
        errno = 0;
        std::memcpy(header.bytes.data(), block.held + (offset - block.held_offset),
                    trace_header_size);
        return true;
    }
    if (block.mapping) {
        errno = 0;
        if (offset + whole > file_size) {
            return false;
        }
        mapped_file& window = block.mapped;
        if (offset < window.offset || offset + whole > window.offset + window.size) {
            unmap(window);
            const std::int64_t start = offset - offset % map_alignment;
            window = map_for_reading(fd, start, std::min(map_window_size, file_size - start));
            block.mapping = window.bytes != nullptr;
        }
        if (block.mapping) {
            std::memcpy(header.bytes.data(), window.bytes + (offset - window.offset),
                        trace_header_size);
            return true;
        }
    }
    if (offset < block.offset ||
        offset + whole > block.offset + static_cast<std::int64_t>(block.size)) {
        const std::int64_t ahead =
            block.last_trace_size <= short_trace_most
                ? std::min<std::int64_t>(header_block_size, file_size - offset)
                : whole;
        const io_result got = read_fully_at(fd, offset, block.bytes.data(),
                                            static_cast<std::size_t>(std::max(ahead, whole)));
        errno = got.error;
        block.offset = offset;
        block.size = static_cast<std::size_t>(std::max<std::int64_t>(got.count, 0));
        if (got.count < whole) {
            return false;
        }
    }
    std::memcpy(header.bytes.data(), block.bytes.data() + (offset - block.offset),
                trace_header_size);
    return true;
}

// A plausible distance in IBM floating point: a normalised fraction and a
// value of modest size (zero aside).
bool ibm_distance_is_sane(std::uint32_t word) {
    const std::uint32_t exponent = (word >> 24) & 0x7F;
    const std::uint32_t fraction = word & 0x00FFFFFF;
    if (exponent == 0 || fraction == 0) {
        return false;
    }
    const bool normalised = (fraction >> 20) != 0;
    const double value = std::fabs(ibm_value(word));
    return normalised && value >= least_ibm_distance && value <= modest_distance;
}

void note_distances(std::uint32_t word, distance_readings& d) {
    if (word == 0) {
        ++d.zero;
        return;
    }
    ++d.nonzero;
    const auto low = static_cast<std::int16_t>(word & 0xFFFF);
    const auto whole = static_cast<std::int32_t>(word);
    widen(d.as_int16, low);
    widen(d.as_int32, whole);
    widen(d.as_ibm, ibm_value(word));
    d.int32_modest += std::abs(static_cast<double>(whole)) <= modest_distance ? 1 : 0;
    d.ibm_sane += ibm_distance_is_sane(word) ? 1 : 0;
    d.upper_half_spare += whole == low ? 1 : 0;
}

// A trace header of zero bytes only.
bool is_blank(const input_trace_header& header) {
    return std::ranges::all_of(header.bytes, [](std::uint8_t b) { return b == 0; });
}

// What a walk records of each trace header, read with `count` samples.
void note_trace(const input_trace_header& h, const segy_scan& scan, const trace_walk& walk,
                trace_headers& headers, trace_id_tally& ids) {
    const std::int32_t count = walk.last_count;
    const byte_order order = scan.order;
    ++headers.traces;
    const auto own = static_cast<std::int32_t>(field16(h, trace_sample_count_offset, order));
    // A blank header states no count of its own.
    if (own != scan.own.samples_per_trace && !walk.last_blank) {
        ++headers.counts_differing;
        widen(headers.differing_counts, own);
    }
    count_trace_id(ids, field16(h, trace_id_code_offset, order));
    const auto record = static_cast<std::int32_t>(field32(h, field_record_number_offset, order));
    // The records the converter writes are counted over the traces it
    // converts: a trace it skips neither ends a run nor begins one. A trace
    // whose header is blank has no numbers of its own: it counts in the
    // run it stands in, or in the run that follows it at the start.
    if (count != 0 && walk.last_blank) {
        if (headers.field_records.any) {
            ++headers.current_run_length;
        } else {
            ++headers.blank_before_first_run;
        }
    } else if (count != 0) {
        if (!headers.field_records.any) {
            headers.first_field_record = record;
        }
        if (begins_field_record(false, headers.field_records.any, headers.last_field_record,
                                record)) {
            if (headers.field_record_runs == 1) {
                headers.first_run_length = headers.current_run_length;
            }
            if (headers.field_record_runs >= 1) {
                widen(headers.run_lengths, headers.current_run_length);
            }
            ++headers.field_record_runs;
            headers.current_run_length =
                headers.field_record_runs == 1 ? headers.blank_before_first_run : 0;
            headers.last_field_record = record;
        }
        ++headers.current_run_length;
        widen(headers.field_records, record);
        widen(headers.field_trace_numbers,
              static_cast<std::int32_t>(field32(h, field_trace_number_offset, order)));
        widen(headers.cdp_numbers, static_cast<std::int32_t>(field32(h, cdp_number_offset, order)));
        widen(headers.cdp_trace_numbers,
              static_cast<std::int32_t>(field32(h, cdp_trace_number_offset, order)));
    }
    const auto delay = static_cast<std::int16_t>(field16(h, delay_time_offset, order));
    widen(headers.delays, delay);
    const auto scalar = static_cast<std::int16_t>(field16(h, time_scalar_offset, order));
    widen(headers.delays_ms, !is_time_scalar(scalar) ? static_cast<double>(delay)
                             : scalar > 0            ? static_cast<double>(delay) * scalar
                                                     : static_cast<double>(delay) / -scalar);
    if (delay != 0 && is_time_scalar(scalar)) {
        if (headers.scaled_delays == 0) {
            headers.first_scaled_delay = delay;
            headers.first_time_scalar = scalar;
        }
        ++headers.scaled_delays;
    }
    if (const scaled_delay d = scale_delay(delay, scalar); !d.whole || !d.fits) {
        if (headers.unwritable_delays == 0) {
            headers.first_unwritable_trace = headers.traces;
            headers.unwritable_delay = delay;
            headers.unwritable_scalar = scalar;
        }
        ++headers.unwritable_delays;
    }
    widen(headers.intervals, field16(h, trace_interval_offset, order));
    note_distances(field32(h, distance_offset, order), headers.distances);
}

// Where neither walk reads the file whole, one is better than another when
// it reads to the end, then when it reads no samples as headers, then when
// it skips no trace for want of samples, then when it leaves fewer bytes.
bool better_walk(const trace_walk& a, const trace_walk& b) {
    if (a.stops != b.stops) {
        return !a.stops;
    }
    if ((a.odd_headers == 0) != (b.odd_headers == 0)) {
        return a.odd_headers == 0;
    }
    if ((a.empty_traces == 0) != (b.empty_traces == 0)) {
        return a.empty_traces == 0;
    }
    return a.fragment < b.fragment;
}

// Whether traces in line follow the blank header at the walk's position,
// each blank one read with the reel's count: the first header after them
// that is not blank gives the reel's sample count or interval, or the
// first trace's interval. Leaves `header` as it found it. A run of blank
// headers is looked through once, from its first.
bool traces_follow_blank(int fd, const segy_scan& scan, trace_walk& walk, header_block& block,
                         input_trace_header& header) {
    const std::int64_t trace_size =
        static_cast<std::int64_t>(trace_header_size) +
        static_cast<std::int64_t>(scan.own.samples_per_trace) * scan.bytes_per_sample;
    if (scan.own.samples_per_trace <= 0) {
        return false;
    }
    if (walk.position < walk.blank_run_end) {
        return walk.blank_run_followed;
    }
    input_trace_header next;
    bool follow = false;
    std::int64_t at = walk.position + trace_size;
    for (; read_header(fd, at, scan.size, block, next); at += trace_size) {
        if (!is_blank(next)) {
            const auto count = field16(next, trace_sample_count_offset, scan.order);
            const auto interval = field16(next, trace_interval_offset, scan.order);
            follow = count == scan.own.samples_per_trace ||
                     (interval != 0 &&
                      (interval == scan.own.sample_interval || interval == walk.first_interval));
            break;
        }
    }
    walk.blank_run_end = at;
    walk.blank_run_followed = follow;
    // The block may have moved on: the header at the walk's position is
    // read again from it.
    return read_header(fd, walk.position, scan.size, block, header) && follow;
}

// A walk whose every header is in line, that ends in bytes too few for a
// trace header: the file is whole but for a piece at its end.
bool ends_in_a_piece(const trace_walk& walk) {
    return walk.ended && !walk.stops && walk.odd_headers == 0 && walk.whole_traces > 0 &&
           walk.trailing_header == trailing_kind::none && walk.fragment > 0 &&
           walk.fragment < static_cast<std::int64_t>(trace_header_size);
}

// A walk that has lost the traces: it reads samples as headers, or a trace
// whose samples run past the end of the file.
bool breaks(const trace_walk& walk) {
    return walk.stops || walk.odd_headers > 0;
}

// A walk by each trace's own count that ends at a blank header, through
// which the reel's count reads traces in line: it leaves those traces out
// for want of a count the blank header cannot state.
bool stops_at_a_blank_read_through(const trace_walk& own, const trace_walk& reel) {
    return own.trailing_header == trailing_kind::zeros && reel.blank_traces > 0 &&
           reel.whole_traces > own.whole_traces;
}

}  // namespace

bool walk_one_trace(int fd, const segy_scan& scan, trace_walk& walk, header_block& block,
                    input_trace_header& header, int& error) {
    if (walk.ended) {
        return false;
    }
    if (!read_header(fd, walk.position, scan.size, block, header)) {
        error = errno;
        walk.fragment = std::max<std::int64_t>(scan.size - walk.position, 0);
        walk.ended = true;
        return false;
    }
    const auto interval =
        static_cast<std::int32_t>(field16(header, trace_interval_offset, scan.order));
    // Where every header so far is in line, one of zero bytes, or one out
    // of line whose samples run past the end of the file, is no trace:
    // what follows is padding or junk after the traces.
    const bool in_line_so_far = walk.odd_headers == 0 && walk.counts_other == 0;
    const bool out_of_line = walk.whole_traces > 0 && interval != walk.first_interval &&
                             interval != scan.own.sample_interval;
    // A header of zero bytes after traces all in line is padding after the
    // traces, unless a reading of traces goes on through it: a trace whose
    // header was blanked, read with the reel's count, as the converter
    // reads it when each trace's own count is not trusted.
    const bool blank = in_line_so_far && is_blank(header);
    if (blank && (walk.own_counts || !traces_follow_blank(fd, scan, walk, block, header))) {
        walk.trailing_header = trailing_kind::zeros;
        walk.fragment = scan.size - walk.position;
        walk.ended = true;
        return false;
    }
    // The count is an unsigned word, as the file holds it; where the
    // reel's is used instead, the reel's.
    const auto own_count =
        static_cast<std::int32_t>(field16(header, trace_sample_count_offset, scan.order));
    const bool from_reel = !walk.own_counts && own_count != scan.own.samples_per_trace;
    // A blank header states no count of its own.
    const bool other = own_count != scan.own.samples_per_trace && !blank;
    const std::int32_t count = from_reel ? scan.own.samples_per_trace : own_count;
    const std::int64_t end = walk.position + static_cast<std::int64_t>(trace_header_size) +
                             static_cast<std::int64_t>(count) * scan.bytes_per_sample;
    if (in_line_so_far && out_of_line && end > scan.size) {
        walk.trailing_header = trailing_kind::out_of_line;
        walk.fragment = scan.size - walk.position;
        walk.ended = true;
        return false;
    }
    // The converter reads a count as a signed word, and a VARN trace holds
    // 32767 samples at most: it cannot read the first trace of more. Where
    // the trace's own count, read so, is not the reel's, it takes the
    // reel's. The walk goes on as the file lies.
    if (count > varn_samples_most && walk.long_trace == 0) {
        walk.long_trace = walk.whole_traces + 1;
        walk.long_offset = walk.position;
        walk.long_count = count;
        walk.long_count_from_reel =
            !walk.own_counts && static_cast<std::int16_t>(own_count) != scan.own.samples_per_trace;
    }
    if (end > scan.size) {
        walk.stops = true;
        walk.stop_trace = walk.whole_traces + 1;
        walk.stop_offset = walk.position;
        walk.stop_count = count;
        walk.stop_count_from_reel = from_reel;
        walk.ended = true;
        return false;
    }
    if (blank) {
        // A blank header says nothing of the interval.
    } else if (walk.first_interval == 0 && walk.blank_traces == walk.whole_traces) {
        walk.first_interval = interval;
    } else if (interval != walk.first_interval && interval != scan.own.sample_interval) {
        ++walk.odd_headers;
        walk.odd_written += count != 0 ? 1 : 0;
        walk.last_odd_trace = walk.whole_traces + 1;
    }
    ++walk.whole_traces;
    walk.last_blank = blank;
    if (blank) {
        if (walk.blank_traces == 0) {
            walk.first_blank_trace = walk.whole_traces;
            walk.first_blank_offset = walk.position;
        }
        ++walk.blank_traces;
    }
    walk.empty_traces += count == 0 ? 1 : 0;
    walk.last_count = count;
    walk.counts_other += other ? 1 : 0;
    block.last_trace_size = end - walk.position;
    walk.position = end;
    return true;
}

namespace {

// What the two walks over the trace headers work on.
struct walks {
    int fd;
    segy_scan& scan;
    header_block& block;
    input_trace_header& header;
    trace_headers& along_reel;
    trace_headers& along_own;
    trace_id_tally& ids_along_reel;
    trace_id_tally& ids_along_own;
    progress_line& line;
    int error;
};

// Walks the traces by the reel's count, then by each trace's own where any
// states another; both gather what the headers hold.
void walk_both(void* context) {
    walks& w = *static_cast<walks*>(context);
    segy_scan& scan = w.scan;
    w.block.last_trace_size = 0;
    while (walk_one_trace(w.fd, scan, scan.by_reel, w.block, w.header, w.error)) {
        note_trace(w.header, scan, scan.by_reel, w.along_reel, w.ids_along_reel);
        show_progress(w.line, scan.by_reel.position);
    }
    if (w.along_reel.counts_differing == 0 && !scan.by_reel.stop_count_from_reel &&
        scan.by_reel.blank_traces == 0) {
        // Every trace read states the reel's count, the one it stopped
        // at included, and none is blank: by their own counts the traces
        // are read the same way, and the second walk would read every
        // header again to learn nothing.
        scan.by_own = scan.by_reel;
        scan.by_own.own_counts = true;
        w.along_own = w.along_reel;
        copy_tally(w.ids_along_reel, w.ids_along_own);
        show_progress(w.line, 2 * scan.size);
        return;
    }
    w.block.last_trace_size = 0;
    while (walk_one_trace(w.fd, scan, scan.by_own, w.block, w.header, w.error)) {
        note_trace(w.header, scan, scan.by_own, w.along_own, w.ids_along_own);
        show_progress(w.line, scan.size + scan.by_own.position);
    }
}

}  // namespace

void clear_tally(trace_id_tally& tally) {
    tally.low = 1;
    tally.high = 0;
}

void count_trace_id(trace_id_tally& tally, std::uint16_t code) {
    if (tally.low > tally.high) {
        tally.low = tally.high = code;
        tally.counts[code] = 0;
    } else if (code < tally.low) {
        std::fill(tally.counts.begin() + code, tally.counts.begin() + tally.low, 0);
        tally.low = code;
    } else if (code > tally.high) {
        std::fill(tally.counts.begin() + tally.high + 1, tally.counts.begin() + code + 1, 0);
        tally.high = code;
    }
    ++tally.counts[code];
}

void copy_tally(const trace_id_tally& from, trace_id_tally& to) {
    to.low = from.low;
    to.high = from.high;
    if (from.low <= from.high) {
        std::copy(from.counts.begin() + from.low, from.counts.begin() + from.high + 1,
                  to.counts.begin() + from.low);
    }
}

std::int64_t traces_of_code(const trace_id_tally& tally, std::uint16_t code) {
    return code >= tally.low && code <= tally.high ? tally.counts[code] : 0;
}

std::uint16_t field16(const input_trace_header& header, std::size_t offset, byte_order order) {
    return word16(header.bytes.data() + offset, order);
}

std::uint32_t field32(const input_trace_header& header, std::size_t offset, byte_order order) {
    return word32(header.bytes.data() + offset, order);
}

double ibm_value(std::uint32_t word) {
    const int exponent = static_cast<int>((word >> 24) & 0x7F) - 64;
    const double fraction = static_cast<double>(word & 0x00FFFFFF);
    const double magnitude = std::ldexp(fraction, 4 * exponent - 24);
    return (word & 0x80000000u) != 0 ? -magnitude : magnitude;
}

bool reads_whole_file(const trace_walk& walk) {
    return walk.ended && !walk.stops && walk.fragment == 0 && walk.odd_headers == 0 &&
           walk.whole_traces > 0;
}

const trace_headers& headers_of(const segy_scan& scan, const trace_walk& walk) {
    return walk.own_counts == scan.own_counts_better ? scan.headers : scan.other_headers;
}

bool dialogue_reads_format(const segy_scan& scan) {
    return scan.dialogue_reel.format_code >= format_ibm_float &&
           scan.dialogue_reel.format_code <= format_int16;
}

int scan_segy(int fd, std::int64_t size, segy_scan& scan, const scan_request& request,
              progress_line* progress) {
    scan.size = size;
    if (!read_at(fd, 0, scan.reel_bytes.data(), scan.reel_bytes.size())) {
        return errno != 0 ? errno : EIO;
    }
    scan.encoding = encoding_of(
        std::span<const std::uint8_t, text_header_size>(scan.reel_bytes.data(), text_header_size));
    scan.dialogue_reel = decode_reel_header(scan.reel_bytes);
    scan.big = read_reel_fields(scan.reel_bytes, byte_order::big_endian);
    scan.order = byte_order::big_endian;
    scan.order_from_constant = false;
    if (request.order_given) {
        scan.order = request.order;
    } else {
        choose_byte_order(fd, scan);
    }
    scan.own = read_reel_fields(scan.reel_bytes, scan.order);
    scan.extended_records = 0;
    scan.extended_end_missing = false;
    scan.extended_not_text = 0;
    scan.extended_count_ignored = false;
    find_first_trace(fd, scan);

    // The converter's dialogue reads the format code from byte 3226 alone;
    // read so, a big-endian file's samples are read as it reads them.
    const bool dialogue_format =
        scan.order == byte_order::big_endian && dialogue_reads_format(scan);
    scan.bytes_per_sample = dialogue_format ? bytes_per_sample_for(scan.dialogue_reel.format_code)
                                            : segy_sample_size(scan.own.format_code);

    scan.by_reel = {};
    scan.by_own = {};
    scan.by_own.own_counts = true;
    scan.by_reel.position = scan.by_own.position = scan.first_trace;
    // Both walks gather what the headers hold; the better one's is kept,
    // as the converter reads them with the answer that chooses it.
    scan_workspace& work = scan.workspace;
    header_block& block = work.block;
    block.held = nullptr;
    trace_headers& along_reel = work.along_reel;
    trace_headers& along_own = work.along_own;
    along_reel = {};
    along_own = {};
    clear_tally(work.ids_along_reel);
    clear_tally(work.ids_along_own);
    int error = 0;
    if (scan.bytes_per_sample > 0 && scan.first_trace < size) {
        progress_line no_line;
        walks w{fd,
                scan,
                block,
                work.header,
                along_reel,
                along_own,
                work.ids_along_reel,
                work.ids_along_own,
                progress != nullptr ? *progress : no_line,
                0};
        block.size = 0;
        block.mapping = true;
        error = read_mapped(walk_both, &w);
        unmap(block.mapped);
        if (error == 0) {
            error = w.error;
        }
    } else {
        const std::int64_t left = std::max<std::int64_t>(size - scan.first_trace, 0);
        scan.by_reel.ended = scan.by_own.ended = true;
        scan.by_reel.fragment = scan.by_own.fragment = left;
    }
    if (error != 0) {
        return error;
    }
    scan.two_readings = along_reel.counts_differing > 0 || scan.by_reel.stop_count_from_reel ||
                        scan.by_reel.blank_traces > 0;
    scan.readings_in_doubt = false;
    if (!scan.two_readings) {
        scan.own_counts_better = false;
    } else if (reads_whole_file(scan.by_own)) {
        scan.own_counts_better = true;
    } else if (reads_whole_file(scan.by_reel)) {
        scan.own_counts_better = false;
    } else if (ends_in_a_piece(scan.by_reel) &&
               (breaks(scan.by_own) || stops_at_a_blank_read_through(scan.by_own, scan.by_reel))) {
        // A reading whose only fault is a piece at the end, shorter than a
        // trace header (a file cut there), reads the file; one that breaks
        // does not.
        scan.own_counts_better = false;
    } else if (ends_in_a_piece(scan.by_own) && breaks(scan.by_reel)) {
        scan.own_counts_better = true;
    } else {
        scan.own_counts_better = better_walk(scan.by_own, scan.by_reel);
        scan.readings_in_doubt = true;
    }
    scan.headers = scan.own_counts_better ? along_own : along_reel;
    scan.other_headers = scan.own_counts_better ? along_reel : along_own;
    copy_tally(scan.own_counts_better ? work.ids_along_own : work.ids_along_reel, scan.trace_ids);
    return 0;
}

}  // namespace tarnvik
