// What stands before a SEG-Y file's traces: the textual header's
// encoding, the reel header read in either byte order and whether it is
// plausible, the byte order the file is written in, the extended textual
// headers and where the first trace starts; and the evidence that a file
// is SEG-Y at all.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "samples/sample_conversion.hpp"
#include "segy/scan.hpp"
#include "segy/scan_bytes.hpp"

namespace tarnvik {

namespace {

// The revision 2 byte order constant, 0x01020304 as the file holds it.
constexpr std::uint32_t byte_order_constant = 0x01020304;

// A textual header holds this many characters of text at least.
constexpr std::size_t text_least = 16;

// The end of a variable number of extended textual headers.
constexpr char end_text_stanza[] = "((SEG: EndText))";
// Extended textual headers are searched for it this far at most.
constexpr std::int64_t extended_records_most = 10000;

bool is_ebcdic_text(std::uint8_t b) {
    return b == 0x40 || (b >= 0x4A && b <= 0x7F) || (b >= 0x81 && b <= 0x89) ||
           (b >= 0x91 && b <= 0x99) || (b >= 0xA2 && b <= 0xA9) || (b >= 0xC1 && b <= 0xC9) ||
           (b >= 0xD1 && b <= 0xD9) || (b >= 0xE2 && b <= 0xE9) || (b >= 0xF0 && b <= 0xF9);
}

bool is_ascii_text(std::uint8_t b) {
    return (b >= 0x20 && b < 0x7F) || b == '\n' || b == '\r' || b == '\t';
}

// The stanza in ASCII, or in EBCDIC (code page 037), within a record.
bool holds_end_stanza(const std::uint8_t* record) {
    constexpr std::size_t length = sizeof end_text_stanza - 1;
    // The stanza in EBCDIC (code page 037): "((SEG: EndText))".
    constexpr std::array<std::uint8_t, length> ebcdic = {0x4D, 0x4D, 0xE2, 0xC5, 0xC7, 0x7A,
                                                         0x40, 0xC5, 0x95, 0x84, 0xE3, 0x85,
                                                         0xA7, 0xA3, 0x5D, 0x5D};
    const std::uint8_t* end = record + extended_header_size;
    const auto* ascii = reinterpret_cast<const std::uint8_t*>(end_text_stanza);
    return std::search(record, end, ascii, ascii + length) != end ||
           std::search(record, end, ebcdic.begin(), ebcdic.end()) != end;
}

}  // namespace

// The byte order: the constant where it stands, else the order in which
// the reel header reads plausibly and the first trace header agrees with
// it; big-endian, the standard's, when nothing tells.
void choose_byte_order(int fd, segy_scan& scan) {
    const std::uint32_t constant =
        word32(scan.reel_bytes.data() + byte_order_constant_offset, byte_order::big_endian);
    if (constant == byte_order_constant || constant == 0x04030201) {
        scan.order =
            constant == byte_order_constant ? byte_order::big_endian : byte_order::little_endian;
        scan.order_from_constant = true;
        return;
    }
    const reel_reading little = read_reel_fields(scan.reel_bytes, byte_order::little_endian);
    auto score = [&](const reel_reading& r, byte_order order) {
        int points = 0;
        points += segy_sample_size(r.format_code) > 0 ? 4 : 0;
        points += r.samples_per_trace > 0 && r.samples_per_trace <= 32767 ? 1 : 0;
        points += r.sample_interval > 0 ? 1 : 0;
        input_trace_header first;
        if (read_at(fd, reel_header_size, first.bytes.data(), trace_header_size) &&
            r.samples_per_trace > 0 &&
            field16(first, trace_sample_count_offset, order) == r.samples_per_trace) {
            points += 2;
        }
        return points;
    };
    scan.order = score(little, byte_order::little_endian) > score(scan.big, byte_order::big_endian)
                     ? byte_order::little_endian
                     : byte_order::big_endian;
}

// Where the first trace starts, after the extended textual headers.
void find_first_trace(int fd, segy_scan& scan) {
    std::array<std::uint8_t, extended_header_size> record{};
    const std::int32_t announced = scan.own.extended_headers;
    scan.first_trace = reel_header_size;
    if (announced == 0) {
        return;
    }
    // Extended textual headers are text. Where a whole record of bytes
    // that are no text, or a trace header agreeing with the reel, stands at
    // byte 3600 the count is taken for bytes a writer left unassigned
    // (revision 0 left SEG-Y bytes 3501-3600 so). A record of NUL bytes is
    // neither text nor a trace (whose header is never all zeros): where the
    // traces start is not known.
    const bool whole_record = read_at(fd, reel_header_size, record.data(), record.size());
    const text_encoding encoding =
        whole_record ? encoding_of(std::span<const std::uint8_t, text_header_size>(record))
                     : text_encoding::unknown;
    if (encoding != text_encoding::ebcdic && encoding != text_encoding::ascii) {
        input_trace_header first;
        const bool trace_follows =
            read_at(fd, reel_header_size, first.bytes.data(), trace_header_size) &&
            ((scan.own.samples_per_trace > 0 &&
              field16(first, trace_sample_count_offset, scan.order) ==
                  scan.own.samples_per_trace) ||
             (scan.own.sample_interval > 0 &&
              field16(first, trace_interval_offset, scan.order) == scan.own.sample_interval));
        if (trace_follows || (whole_record && encoding == text_encoding::unknown)) {
            scan.extended_count_ignored = true;
            return;
        }
    }
    if (announced > 0) {
        // Each record announced must read as text before it is skipped:
        // where one does not, the count says more than the file holds.
        for (std::int64_t n = 1; n <= announced; ++n) {
            const std::int64_t at = static_cast<std::int64_t>(reel_header_size) +
                                    static_cast<std::int64_t>(extended_header_size) * (n - 1);
            const bool whole = read_at(fd, at, record.data(), record.size());
            const text_encoding code =
                whole ? encoding_of(std::span<const std::uint8_t, text_header_size>(record))
                      : text_encoding::unknown;
            if (code != text_encoding::ebcdic && code != text_encoding::ascii) {
                scan.extended_not_text = n;
                break;
            }
        }
        scan.extended_records = announced;
        scan.first_trace = static_cast<std::int64_t>(reel_header_size) +
                           static_cast<std::int64_t>(extended_header_size) * announced;
        return;
    }
    // A variable number (-1, or any other negative count): records up to
    // and with the one holding ((SEG: EndText)).
    std::int64_t at = reel_header_size;
    for (std::int64_t n = 1; n <= extended_records_most; ++n) {
        if (!read_at(fd, at, record.data(), record.size())) {
            break;
        }
        at += static_cast<std::int64_t>(extended_header_size);
        if (holds_end_stanza(record.data())) {
            scan.extended_records = n;
            scan.first_trace = at;
            return;
        }
    }
    scan.extended_end_missing = true;
    scan.first_trace = scan.size;
}

reel_reading read_reel_fields(std::span<const std::uint8_t, reel_header_size> reel,
                              byte_order order) {
    reel_reading r;
    r.format_code = word16(reel.data() + format_word_offset, order);
    r.samples_per_trace = word16(reel.data() + reel_samples_offset, order);
    r.sample_interval = word16(reel.data() + reel_interval_offset, order);
    r.traces_per_record = word16(reel.data() + traces_per_record_offset, order);
    r.sorting_code = static_cast<std::int16_t>(word16(reel.data() + sorting_code_offset, order));
    r.revision = word16(reel.data() + revision_offset, order);
    r.extended_headers =
        static_cast<std::int16_t>(word16(reel.data() + extended_headers_offset, order));
    return r;
}

bool plausible_reel(const reel_reading& reading) {
    return segy_sample_size(reading.format_code) > 0 && reading.samples_per_trace > 0 &&
           reading.sample_interval > 0;
}

text_encoding encoding_of(std::span<const std::uint8_t, text_header_size> text) {
    std::size_t ebcdic = 0;
    std::size_t ascii = 0;
    std::size_t zeros = 0;
    for (const std::uint8_t b : text) {
        ebcdic += is_ebcdic_text(b) ? 1U : 0U;
        ascii += is_ascii_text(b) ? 1U : 0U;
        zeros += b == 0 ? 1U : 0U;
    }
    if (zeros == text.size()) {
        return text_encoding::zeros;
    }
    // Nine bytes in ten of those that are not NUL, and a few words at
    // least; EBCDIC's blank (0x40) is ASCII's '@', so a header of blanks
    // decides for EBCDIC.
    const std::size_t written = text.size() - zeros;
    const std::size_t enough = std::max<std::size_t>(written * 9 / 10, text_least);
    if (ebcdic >= enough && ebcdic >= ascii) {
        return text_encoding::ebcdic;
    }
    if (ascii >= enough) {
        return text_encoding::ascii;
    }
    return text_encoding::unknown;
}

segy_evidence weigh_segy(int fd, std::int64_t size) {
    std::array<std::uint8_t, reel_header_size> reel{};
    segy_evidence evidence;
    if (size < static_cast<std::int64_t>(reel.size()) ||
        !read_at(fd, 0, reel.data(), reel.size())) {
        return evidence;
    }
    evidence.long_enough = true;
    const text_encoding encoding =
        encoding_of(std::span<const std::uint8_t, text_header_size>(reel.data(), text_header_size));
    evidence.text = encoding == text_encoding::ebcdic || encoding == text_encoding::ascii;
    const reel_reading big = read_reel_fields(reel, byte_order::big_endian);
    const reel_reading little = read_reel_fields(reel, byte_order::little_endian);
    evidence.format_big = segy_sample_size(big.format_code) > 0;
    evidence.format_little = segy_sample_size(little.format_code) > 0;
    evidence.plausible_big = plausible_reel(big);
    evidence.plausible_little = plausible_reel(little);
    input_trace_header first;
    if (!read_at(fd, reel_header_size, first.bytes.data(), trace_header_size)) {
        evidence.no_trace = true;
        return evidence;
    }
    auto agrees = [&](const reel_reading& r, byte_order order) {
        return (r.samples_per_trace > 0 &&
                field16(first, trace_sample_count_offset, order) == r.samples_per_trace) ||
               (r.sample_interval > 0 &&
                field16(first, trace_interval_offset, order) == r.sample_interval);
    };
    evidence.first_trace_agrees =
        (evidence.plausible_big && agrees(big, byte_order::big_endian)) ||
        (evidence.plausible_little && agrees(little, byte_order::little_endian));
    return evidence;
}

}  // namespace tarnvik
