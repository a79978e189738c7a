// Fuzz target: the reel header, one trace header and a block of samples
// decoded without any file. The IBM conversions (every vector unit's copy
// this processor runs) are checked against the exactly computed reference, the integer conversions
// against the compiler's own, every readable sample format in both byte
// orders (every unit's copy) against the tests' reference, and the output
// header against its layout.
//
//   byte 0       settings: bit 0 distances valid, bit 1 IBM distances,
//                bit 2 force the trace counts, bit 3 fixed length;
//                bits 4-5 the data type code
//   3600 bytes   a reel header
//   240 bytes    a trace header
//   the rest     sample bytes
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "driver/trace_loop.hpp"
#include "platform/console.hpp"
#include "samples/ibm.hpp"
#include "samples/sample_conversion.hpp"
#include "samples/sample_loops.hpp"
#include "segy/reel_header.hpp"
#include "support/ibm_reference.hpp"
#include "support/sample_reference.hpp"
#include "varn/conversion_settings.hpp"
#include "varn/distance.hpp"
#include "varn/output_header.hpp"

namespace {

using namespace tarnvik;

// Aborting makes the fuzzer keep the input as a crash, with the failed check named on standard
// error.
void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz_decode: %s\n", what);
        std::abort();
    }
}

// The four bytes are read in host order, as the conversions stored them. memcpy reads them at any
// alignment.
std::uint32_t stored_bits(const std::uint8_t* out) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, out, 4);
    return bits;
}

// The same bytes are read as samples of every format, and each result is checked against a
// reference.
void check_samples(const std::uint8_t* in, std::size_t size) {
    // A trailing piece shorter than four bytes is left out; for example, 10 bytes hold 2 IBM
    // samples.
    const std::size_t ibm_count = size / 4;
    std::vector<std::uint8_t> converted(4 * ibm_count);
    // Only units that are both built in and supported by this processor are run.
    for (const vector_unit unit : vector_units) {
        if (!built_for(unit) || !processor_has(unit)) {
            continue;
        }
        loops_for(unit).ibm_float(in, converted.data(), ibm_count);
        for (std::size_t k = 0; k < ibm_count; ++k) {
            const std::uint32_t word = std::uint32_t{in[4 * k]} << 24 |
                                       std::uint32_t{in[4 * k + 1]} << 16 |
                                       std::uint32_t{in[4 * k + 2]} << 8 | in[4 * k + 3];
            const std::uint32_t bits = stored_bits(&converted[4 * k]);
            // The result must match, bit for bit, a reference computed in long double.
            require(bits == testing::ibm_reference_bits<long double>(word),
                    "IBM conversion differs from the reference");
            require(!std::isnan(std::bit_cast<float>(bits)), "a NaN from an IBM value");
        }
    }
    // 4 * (size / 2) bytes hold the int16 results, which are the most numerous here; the int32
    // results need half as many.
    std::vector<std::uint8_t> out(4 * (size / 2));
    convert_trace_samples(format_int32, ibm_count, {in, size}, out);
    for (std::size_t k = 0; k < ibm_count; ++k) {
        const auto value = static_cast<std::int32_t>(
            std::uint32_t{in[4 * k]} << 24 | std::uint32_t{in[4 * k + 1]} << 16 |
            std::uint32_t{in[4 * k + 2]} << 8 | in[4 * k + 3]);
        // The stored float must equal the integer cast to float, which rounds large values the
        // same way.
        require(std::bit_cast<float>(stored_bits(&out[4 * k])) == static_cast<float>(value),
                "int32 conversion");
    }
    convert_trace_samples(format_int16, size / 2, {in, size}, out);
    for (std::size_t k = 0; k < size / 2; ++k) {
        const auto value = static_cast<std::int16_t>(in[2 * k] << 8 | in[2 * k + 1]);
        require(std::bit_cast<float>(stored_bits(&out[4 * k])) == static_cast<float>(value),
                "int16 conversion");
    }
    // One-byte formats give one float per input byte, so this needs 4 * size bytes.
    out.resize(4 * size);  // room for single bytes
    // Codes 0 to 16 are tried, and readable_format decides which of them are checked.
    for (int code = 0; code <= 16; ++code) {
        if (!readable_format(code)) {
            continue;
        }
        const auto sample_bytes = static_cast<std::size_t>(sample_size(code));
        for (const byte_order order : {byte_order::big_endian, byte_order::little_endian}) {
            for (const vector_unit unit : vector_units) {
                if (!built_for(unit) || !processor_has(unit)) {
                    continue;
                }
                // size / sample_bytes samples are converted, so a partial trailing sample is left
                // out.
                loops_for(unit).any_format({code, order}, in, out.data(), size / sample_bytes);
                for (std::size_t k = 0; k < size / sample_bytes; ++k) {
                    require(stored_bits(&out[4 * k]) == testing::sample_reference_bits(
                                                            {code, order}, in + sample_bytes * k),
                            "a sample format's conversion differs from the reference");
                }
            }
        }
    }
}

}  // namespace

// An input too short for the settings byte and both headers still tests the sample conversions
// with all its bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 + reel_header_size + trace_header_size) {
        check_samples(data, size);
        return 0;
    }
    // The console is static and opens /dev/null on the first call only, so every later run writes
    // into the same discarded stream.
    static console con;
    if (con.out == nullptr) {
        con.out = std::fopen("/dev/null", "wb");
    }
    conversion_settings settings;
    settings.distances_valid = (data[0] & 1) != 0;
    // IBM distances are set only when bit 0 also marks the distances valid.
    settings.distances_ibm_float = settings.distances_valid && (data[0] & 2) != 0;
    settings.force_trace_sample_count = (data[0] & 4) != 0;
    // Bits 4-5 give a data type code from 0 to 3.
    settings.data_type_code = (data[0] >> 4) & 3;
    settings.channel_count = 1;

    std::array<std::uint8_t, reel_header_size> reel_bytes{};
    std::memcpy(reel_bytes.data(), data + 1, reel_header_size);
    reel_summary reel = decode_reel_header(reel_bytes);
    // SEG-Y bytes 3213-3214, 3217-3218 and 3221-3222, unsigned; the format
    // code from byte 3226 alone.
    const std::uint8_t* binary = data + 1 + 3200;
    // The binary header starts 3200 bytes into the reel header. Each field must equal its
    // big-endian pair; for example, bytes 0x05 and 0xDC give 1500.
    require(reel.traces_per_record == binary[12] * 256 + binary[13], "traces per record");
    require(reel.sample_interval == binary[16] * 256 + binary[17], "sample interval");
    require(reel.samples_per_trace == binary[20] * 256 + binary[21], "samples per trace");
    require(reel.format_code == binary[25], "format code");
    // A refused reel header may only have a format code outside 1 to 3. The code then falls back
    // to IBM floats of 4 bytes, so the trace header checks still run.
    if (!accept_reel_header(con, reel)) {
        require(reel.format_code < 1 || reel.format_code > 3, "an accepted format refused");
        reel.format_code = format_ibm_float;
        reel.bytes_per_sample = 4;
    }

    input_trace_header trace_in;
    std::memcpy(trace_in.bytes.data(), data + 1 + reel_header_size, trace_header_size);
    output_trace_header trace_out{};
    fill_output_header(trace_in, settings, trace_out);
    encode_distance(con, trace_in, settings, trace_out);
    const std::int16_t distance = as_signed(trace_out.source_receiver_distance);
    // The encoded distance must lie within ±32000, with a multiplier that is a power of ten from 1
    // to 10000.
    require(distance >= -32000 && distance <= 32000, "distance word beyond 32000");
    const std::uint16_t multiplier = trace_out.distance_multiplier;
    require(multiplier == 1 || multiplier == 10 || multiplier == 100 || multiplier == 1000 ||
                multiplier == 10000,
            "distance multiplier");
    choose_sample_count(con, reel, settings, trace_out);
    // The settings byte times 1000 gives SSNs from 0 to 255000.
    stamp_record_words(static_cast<std::int32_t>(data[0]) * 1000, trace_out);
    finish_output_header(con, trace_out);
    require(trace_out.trace_type == 1 || trace_out.trace_type == 2, "trace type");
    std::array<std::uint8_t, output_header_size> header{};
    encode_output_header(trace_out, header);
    // Only the named words may be non-zero.
    constexpr int named[] = {0, 1, 2, 5, 7, 11, 13, 14, 15, 16, 18, 34, 54, 57, 58, 59, 87, 91};
    for (int word = 0; word < 120; ++word) {
        bool is_named = false;
        for (const int n : named) {
            is_named |= n == word;
        }
        if (!is_named) {
            require(header[2 * static_cast<std::size_t>(word)] == 0 &&
                        header[2 * static_cast<std::size_t>(word) + 1] == 0,
                    "a word that must be zero is not");
        }
    }
    // Bytes 118 and 119 must hold the header's fixed marker.
    require(header[118] == 0xAA && header[119] == 0x55, "header marker");
    release(con);

    const std::size_t header_end = 1 + reel_header_size + trace_header_size;
    // The bytes after the headers are checked as samples.
    check_samples(data + header_end, size - header_end);
    return 0;
}
