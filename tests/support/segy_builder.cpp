/*
 * Builds SEG-Y and VARN test files byte by byte. reel_header, make_trace and the sample helpers
 * write big-endian pieces, and segy_file joins them into a 3600-byte reel header followed by each
 * trace's 240-byte header and its samples. little_endian takes that finished file and the same
 * trace list and byte-swaps chosen fields in place. varn_trace and well_formed_words write
 * little-endian VARN traces, and with_record_sizes walks the joined traces afterwards to fill in
 * each trace's record length.
 */
#include "support/segy_builder.hpp"

#include <cstring>
#include <utility>

namespace tarnvik::testing {

namespace {

// Writes only the low `size` bytes, most significant first: 0x01020304 with size 2 gives 0x03
// 0x04.
void append_be(bytes& out, std::uint32_t value, int size) {
    for (int shift = 8 * (size - 1); shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

}  // namespace

bytes reel_header(const reel_fields& fields) {
    // The first 3200 bytes are the text header and the rest the binary header; any field not set
    // below stays zero.
    bytes reel(3600, 0);
    // An EBCDIC-looking text header: the content is never decoded.
    for (std::size_t i = 0; i < 3200; ++i) {
        reel[i] = 0x40;
    }
    // Offsets are 0-based, one below the SEG-Y byte numbers, and only the low 16 bits of `value`
    // are written.
    auto put = [&](std::size_t offset, int value) {
        reel[offset] = static_cast<std::uint8_t>(value >> 8);
        reel[offset + 1] = static_cast<std::uint8_t>(value);
    };
    put(3212, fields.traces_per_record);
    put(3216, fields.sample_interval);
    put(3220, fields.samples_per_trace);
    // These two bytes together form the 16-bit format code, high byte first.
    reel[3224] = fields.format_high;
    reel[3225] = fields.format_low;
    return reel;
}

void put_be16(std::array<std::uint8_t, 240>& header, std::size_t offset, std::uint16_t value) {
    header[offset] = static_cast<std::uint8_t>(value >> 8);
    header[offset + 1] = static_cast<std::uint8_t>(value);
}

void put_be32(std::array<std::uint8_t, 240>& header, std::size_t offset, std::uint32_t value) {
    put_be16(header, offset, static_cast<std::uint16_t>(value >> 16));
    put_be16(header, offset + 2, static_cast<std::uint16_t>(value));
}

segy_trace make_trace(int trace_number, int sample_count, int interval, bytes samples) {
    segy_trace trace;
    // Offset 12 is SEG-Y bytes 13-16. The sample count and interval are cut to 16 bits.
    put_be32(trace.header, 12, static_cast<std::uint32_t>(trace_number));
    put_be16(trace.header, 28, 1);
    put_be16(trace.header, 114, static_cast<std::uint16_t>(sample_count));
    put_be16(trace.header, 116, static_cast<std::uint16_t>(interval));
    trace.samples = std::move(samples);
    return trace;
}

bytes ibm_samples(const std::vector<std::uint32_t>& words) {
    bytes out;
    for (const std::uint32_t w : words) {
        append_be(out, w, 4);
    }
    return out;
}

bytes int32_samples(const std::vector<std::int32_t>& values) {
    bytes out;
    for (const std::int32_t v : values) {
        append_be(out, static_cast<std::uint32_t>(v), 4);
    }
    return out;
}

bytes int16_samples(const std::vector<std::int16_t>& values) {
    bytes out;
    for (const std::int16_t v : values) {
        append_be(out, static_cast<std::uint16_t>(v), 2);
    }
    return out;
}

bytes segy_file(const reel_fields& fields, const std::vector<segy_trace>& traces) {
    bytes out = reel_header(fields);
    for (const segy_trace& trace : traces) {
        out.insert(out.end(), trace.header.begin(), trace.header.end());
        out.insert(out.end(), trace.samples.begin(), trace.samples.end());
    }
    return out;
}

namespace {

void swap_bytes(std::uint8_t* at, std::size_t width) {
    for (std::size_t i = 0; i < width / 2; ++i) {
        std::swap(at[i], at[width - 1 - i]);
    }
}

}  // namespace

bytes little_endian(const bytes& big_endian_file, const std::vector<segy_trace>& traces) {
    bytes out = big_endian_file;
    // Each offset is swapped as a 2-byte field, so format_high and format_low trade places too.
    for (const std::size_t offset : {3212U, 3216U, 3220U, 3224U, 3500U, 3504U}) {
        swap_bytes(out.data() + offset, 2);
    }
    // The traces lie behind the reel header and any extended headers.
    std::size_t at = out.size();
    for (auto t = traces.rbegin(); t != traces.rend(); ++t) {
        at -= t->header.size() + t->samples.size();
    }
    for (const segy_trace& trace : traces) {
        std::uint8_t* h = out.data() + at;
        // The field at `o` is 4 bytes wide in the ranges 0-27, 36-67 and 72-87, and 2 bytes wide
        // elsewhere. Stepping by that width keeps `o` on field starts up to offset 180.
        for (std::size_t o = 0; o < 180;) {
            const bool four = o < 28 || (o >= 36 && o < 68) || (o >= 72 && o < 88);
            swap_bytes(h + o, four ? 4 : 2);
            o += four ? 4 : 2;
        }
        // Offset 214 is the time scalar, SEG-Y bytes 215-216.
        swap_bytes(h + 214, 2);
        at += trace.header.size() + trace.samples.size();
    }
    return out;
}

bytes varn_trace(const varn_words& words, const std::vector<float>& samples) {
    bytes out;
    for (const std::uint16_t w : words) {
        out.push_back(static_cast<std::uint8_t>(w));
        out.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    // memcpy takes the float's IEEE pattern, and the shifts emit it low byte first whatever the
    // host's byte order.
    for (const float s : samples) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &s, 4);
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
        }
    }
    return out;
}

varn_words well_formed_words(int trace, int count, int ssn, bool end_of_record) {
    // Every word not set here is 0. Word 18 over word 34 gives the distance 1250 / 100 = 12.5.
    varn_words w{};
    w[1] = 4;
    w[7] = static_cast<std::uint16_t>(trace);
    w[14] = 1;
    w[18] = 1250;
    w[34] = 100;
    w[57] = static_cast<std::uint16_t>(count);
    w[58] = 4000;
    w[59] = 0x55AA;
    w[87] = end_of_record ? 1 : 0;
    w[91] = static_cast<std::uint16_t>(ssn);
    return w;
}

bytes with_record_sizes(bytes file) {
    std::vector<std::size_t> record;
    // Reads word n of the trace starting at byte `at`, low byte first.
    const auto word = [&](std::size_t at, std::size_t n) {
        return static_cast<std::uint16_t>(file[at + 2 * n] | file[at + 2 * n + 1] << 8);
    };
    // Writes the trace count into word 1 (bytes 2-3) of every trace gathered. On an empty record
    // it does nothing, so the extra call at the end is harmless.
    const auto close = [&] {
        for (const std::size_t at : record) {
            file[at + 2] = static_cast<std::uint8_t>(record.size() & 0xFF);
            file[at + 3] = static_cast<std::uint8_t>(record.size() >> 8);
        }
        record.clear();
    };
    // A tail shorter than a 240-byte header is not treated as a trace.
    for (std::size_t at = 0; at + 240 <= file.size();) {
        // A change of SSN ends the record before this trace joins the next one.
        if (!record.empty() && word(at, 91) != word(record.front(), 91)) {
            close();
        }
        record.push_back(at);
        const bool ends = word(at, 87) == 1;
        // Word 57 is the sample count, 4 bytes per sample: a count of 6 puts the next trace 264
        // bytes on.
        at += 240 + 4 * static_cast<std::size_t>(static_cast<std::int16_t>(word(at, 57)));
        if (ends) {
            close();
        }
    }
    close();
    return file;
}

bytes concat(const std::vector<bytes>& parts) {
    bytes out;
    for (const bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

}  // namespace tarnvik::testing
