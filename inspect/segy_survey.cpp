#include "inspect/segy_survey.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/system.hpp"
#include "samples/ibm.hpp"
#include "segy/trace_header.hpp"
#include "varn/output_header.hpp"

namespace tarnvik {

namespace {

// Distances beyond this (metres or feet) are taken for other data.
constexpr double modest_distance = 100000;

// Reads `size` bytes at `offset`; false when fewer arrive (errno is 0 at
// the end of the file).
bool read_at(int fd, std::int64_t offset, std::uint8_t* into, std::size_t size) {
    const io_result got = read_fully_at(fd, offset, into, size);
    errno = got.error;
    return got.count == static_cast<std::int64_t>(size);
}

bool is_ebcdic_text(std::uint8_t b) {
    return b == 0x40 || (b >= 0x4A && b <= 0x7F) || (b >= 0x81 && b <= 0x89) ||
           (b >= 0x91 && b <= 0x99) || (b >= 0xA2 && b <= 0xA9) || (b >= 0xC1 && b <= 0xC9) ||
           (b >= 0xD1 && b <= 0xD9) || (b >= 0xE2 && b <= 0xE9) || (b >= 0xF0 && b <= 0xF9);
}

bool is_ascii_text(std::uint8_t b) {
    return (b >= 0x20 && b < 0x7F) || b == '\n' || b == '\r' || b == '\t';
}

text_encoding encoding_of(const std::uint8_t* text) {
    std::size_t ebcdic = 0;
    std::size_t ascii = 0;
    std::size_t zeros = 0;
    for (std::size_t i = 0; i < text_header_size; ++i) {
        ebcdic += is_ebcdic_text(text[i]) ? 1U : 0U;
        ascii += is_ascii_text(text[i]) ? 1U : 0U;
        zeros += text[i] == 0 ? 1U : 0U;
    }
    if (zeros == text_header_size) {
        return text_encoding::zeros;
    }
    // Nine bytes in ten of text; EBCDIC's blank (0x40) is ASCII's '@', so a
    // header of blanks decides for EBCDIC.
    const std::size_t enough = text_header_size * 9 / 10;
    if (ebcdic >= enough && ebcdic >= ascii) {
        return text_encoding::ebcdic;
    }
    if (ascii >= enough) {
        return text_encoding::ascii;
    }
    return text_encoding::unknown;
}

// A character that can be shown: not a control character, C0 or C1
// (U+0080 to U+009F, in UTF-8 0xC2 0x80 to 0xC2 0x9F).
bool shows(const std::string& character) {
    if (character.empty()) {
        return false;
    }
    const auto first = static_cast<unsigned char>(character[0]);
    if (first < 0x20 || first == 0x7F) {
        return false;
    }
    const bool c1 =
        first == 0xC2 && character.size() > 1 && static_cast<unsigned char>(character[1]) < 0xA0;
    return !c1;
}

// The 40 lines of 80 characters, as UTF-8: EBCDIC decoded by the
// system's own conversion (code page 037), ASCII as it stands; characters
// that cannot be shown become dots, trailing blanks go.
void decode_text(const std::uint8_t* text, text_encoding encoding, segy_survey& survey) {
    static std::array<std::string, 256> ebcdic;
    const bool decodes = encoding == text_encoding::ebcdic && ebcdic_characters(ebcdic);
    for (std::size_t line = 0; line < text_lines; ++line) {
        const std::uint8_t* in = text + line * text_line_length;
        std::string& out = survey.text[line];
        out.clear();
        for (std::size_t i = 0; i < text_line_length; ++i) {
            if (decodes) {
                out += shows(ebcdic[in[i]]) ? ebcdic[in[i]] : ".";
            } else {
                out += in[i] >= 0x20 && in[i] < 0x7F ? static_cast<char>(in[i]) : '.';
            }
        }
        out.erase(out.find_last_not_of(' ') + 1);
    }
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
    const double value = std::fabs(std::bit_cast<float>(ibm_to_ieee_bits(word)));
    return normalised && value >= 1e-3 && value <= modest_distance;
}

void note_distances(const input_trace_header& h, distance_readings& d) {
    const std::uint32_t word = be32_at(h, distance_offset);
    if (word == 0) {
        ++d.zero;
        return;
    }
    ++d.nonzero;
    const std::int16_t low = as_signed(be16_at(h, low_half(distance_offset)));
    const auto whole = static_cast<std::int32_t>(word);
    widen(d.as_int16, low);
    widen(d.as_int32, whole);
    widen(d.as_ibm, std::bit_cast<float>(ibm_to_ieee_bits(word)));
    d.int32_modest += std::abs(static_cast<double>(whole)) <= modest_distance ? 1 : 0;
    d.ibm_sane += ibm_distance_is_sane(word) ? 1 : 0;
    d.upper_half_spare += whole == low ? 1 : 0;
}

// What a walk records of each trace header.
void note_trace(const input_trace_header& h, const reel_summary& reel, trace_headers& survey) {
    const std::int32_t own = as_signed(be16_at(h, trace_sample_count_offset));
    if (own != reel.samples_per_trace) {
        ++survey.counts_differing;
        widen(survey.differing_counts, own);
    }
    ++survey.trace_ids[be16_at(h, trace_id_code_offset)];
    const auto record = static_cast<std::int32_t>(be32_at(h, field_record_number_offset));
    if (!survey.field_records.any) {
        survey.first_field_record = record;
    }
    if (!survey.field_records.any || record != survey.last_field_record) {
        if (survey.field_record_runs == 1) {
            survey.first_run_length = survey.current_run_length;
            survey.common_run_length = survey.current_run_length;
        } else if (survey.field_record_runs > 1 &&
                   survey.current_run_length != survey.common_run_length) {
            survey.run_lengths_agree = false;
        }
        ++survey.field_record_runs;
        survey.current_run_length = 0;
        survey.last_field_record = record;
    }
    ++survey.current_run_length;
    widen(survey.field_records, record);
    widen(survey.delays, as_signed(be16_at(h, delay_time_offset)));
    widen(survey.intervals, be16_at(h, trace_interval_offset));
    note_distances(h, survey.distances);
}

// A walk is better than another when it reads to the end, then when it
// skips no trace for want of samples, then when it leaves fewer bytes.
bool better_walk(const trace_walk& a, const trace_walk& b) {
    if (a.stops != b.stops) {
        return !a.stops;
    }
    if ((a.empty_traces == 0) != (b.empty_traces == 0)) {
        return a.empty_traces == 0;
    }
    return a.fragment < b.fragment;
}

// One step of a walk: reads the next trace header and moves past the
// trace as the converter would. False once the walk has ended.
bool step(int fd, std::int64_t size, const segy_survey& survey, trace_walk& walk,
          input_trace_header& header, int& error) {
    if (walk.ended) {
        return false;
    }
    if (!read_at(fd, walk.position, header.bytes.data(), trace_header_size)) {
        error = errno;
        walk.fragment = size - walk.position;
        walk.ended = true;
        return false;
    }
    std::int32_t count = as_signed(be16_at(header, trace_sample_count_offset));
    if (!walk.own_counts && count != survey.reel.samples_per_trace) {
        count = static_cast<std::int16_t>(survey.reel.samples_per_trace);
    }
    const std::int64_t end = walk.position + static_cast<std::int64_t>(trace_header_size) +
                             static_cast<std::int64_t>(count) * survey.reel_bytes_per_sample;
    if (count < 0 || end > size) {
        walk.stops = true;
        walk.stop_trace = walk.whole_traces + 1;
        walk.stop_offset = walk.position;
        walk.stop_count = count;
        walk.ended = true;
        return false;
    }
    ++walk.whole_traces;
    walk.empty_traces += count == 0 ? 1 : 0;
    walk.position = end;
    return true;
}

}  // namespace

bool looks_like_varn(int fd, std::int64_t size) {
    std::uint8_t header[output_header_size];
    if (!read_at(fd, 0, header, sizeof header)) {
        return false;
    }
    auto marked = [](const std::uint8_t* h) { return h[118] == 0xAA && h[119] == 0x55; };
    if (marked(header)) {
        return true;
    }
    // Word 57 (little-endian) gives the samples that follow the header.
    const auto count = static_cast<std::int16_t>(header[114] | header[115] << 8);
    const std::int64_t next = static_cast<std::int64_t>(sizeof header) + 4 * std::int64_t{count};
    return count >= 0 && read_at(fd, next, header, sizeof header) && marked(header) && next < size;
}

bool looks_like_segy(int fd, std::int64_t size) {
    static std::array<std::uint8_t, reel_header_size> reel{};
    if (size < static_cast<std::int64_t>(reel.size()) ||
        !read_at(fd, 0, reel.data(), reel.size())) {
        return false;
    }
    const text_encoding encoding = encoding_of(reel.data());
    const std::uint8_t high = reel[format_code_offset - 1];
    const std::uint8_t low = reel[format_code_offset];
    const bool format_code =
        (high == 0 && low >= 1 && low <= 16) || (low == 0 && high >= 1 && high <= 16);
    return encoding == text_encoding::ebcdic || encoding == text_encoding::ascii || format_code;
}

int survey_segy(int fd, std::int64_t size, segy_survey& survey) {
    static std::array<std::uint8_t, reel_header_size> reel{};
    survey.size = size;
    if (!read_at(fd, 0, reel.data(), reel.size())) {
        return errno != 0 ? errno : EIO;
    }
    survey.encoding = encoding_of(reel.data());
    decode_text(reel.data(), survey.encoding, survey);
    survey.reel = decode_reel_header(reel);
    survey.format_word = reel[format_code_offset - 1] * 256 + reel[format_code_offset];
    survey.revision = reel[revision_offset] * 256 + reel[revision_offset + 1];
    survey.extended_headers = static_cast<std::int16_t>(reel[extended_headers_offset] << 8 |
                                                        reel[extended_headers_offset + 1]);
    survey.reel_bytes_per_sample = survey.reel.format_code == 3 ? 2 : 4;

    survey.by_reel = {};
    survey.by_own = {};
    survey.by_own.own_counts = true;
    survey.by_reel.position = survey.by_own.position = reel_header_size;
    static input_trace_header header;
    // Both walks gather what the headers hold; the better one's is kept,
    // as the converter reads them with the answer that chooses it.
    static trace_headers along_reel;
    static trace_headers along_own;
    along_reel = {};
    along_own = {};
    int error = 0;
    while (step(fd, size, survey, survey.by_reel, header, error)) {
        note_trace(header, survey.reel, along_reel);
    }
    while (step(fd, size, survey, survey.by_own, header, error)) {
        note_trace(header, survey.reel, along_own);
    }
    if (error != 0) {
        return error;
    }
    survey.own_counts_better = better_walk(survey.by_own, survey.by_reel);
    survey.headers = survey.own_counts_better ? along_own : along_reel;
    trace_headers& headers = survey.headers;
    // The last run of a field record may be cut short: it is not compared.
    if (headers.field_record_runs == 1) {
        headers.first_run_length = headers.current_run_length;
        headers.common_run_length = headers.current_run_length;
    }
    if (!headers.run_lengths_agree) {
        headers.common_run_length = 0;
    }
    return 0;
}

}  // namespace tarnvik
