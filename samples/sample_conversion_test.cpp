#include "samples/sample_conversion.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "samples/sample_loops.hpp"

namespace tarnvik {
namespace {

// One sample converted, read back from its output bytes.
float convert_one(int format, const std::vector<std::uint8_t>& file_bytes) {
    std::uint8_t out[4] = {};
    convert_trace_samples(format, 1, file_bytes, out);
    float value = 0;
    std::memcpy(&value, out, 4);
    return value;
}

struct integer_case {
    std::vector<std::uint8_t> file_bytes;
    float value;
};

TEST(IntegerSamples, Int32RoundsToNearestWithTiesToEven) {
    const integer_case cases[] = {
        {{0x00, 0x00, 0x00, 0x01}, 1.0F},
        {{0xFF, 0xFF, 0xFF, 0xFF}, -1.0F},
        {{0x80, 0x00, 0x00, 0x00}, -2147483648.0F},
        {{0x7F, 0xFF, 0xFF, 0xFF}, 2147483648.0F},
        {{0x00, 0xFF, 0xFF, 0xFF}, 16777215.0F},
        {{0x01, 0x00, 0x00, 0x01}, 16777216.0F},  // 16777217: tie, to even
        {{0x01, 0x00, 0x00, 0x03}, 16777220.0F},  // 16777219: tie, to even
        {{0x01, 0x00, 0x00, 0x05}, 16777220.0F},  // 16777221: tie, to even
    };
    for (const integer_case& c : cases) {
        EXPECT_EQ(convert_one(format_int32, c.file_bytes), c.value) << c.value;
    }
}

TEST(IntegerSamples, Int16IsExact) {
    const integer_case cases[] = {
        {{0x7F, 0xFF}, 32767.0F},
        {{0x80, 0x00}, -32768.0F},
        {{0xFF, 0xFF}, -1.0F},
        {{0x00, 0x01}, 1.0F},
    };
    for (const integer_case& c : cases) {
        EXPECT_EQ(convert_one(format_int16, c.file_bytes), c.value) << c.value;
    }
}

TEST(TraceSamples, OneIsTheSameBitsInEveryFormat) {
    const std::pair<int, std::vector<std::uint8_t>> ones[] = {
        {format_ibm_float, {0x41, 0x10, 0x00, 0x00}},
        {format_int32, {0x00, 0x00, 0x00, 0x01}},
        {format_int16, {0x00, 0x01}},
    };
    for (const auto& [format, file_bytes] : ones) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(convert_one(format, file_bytes)), 0x3F800000u)
            << "format " << format;
    }
}

TEST(TraceSamples, ZeroSamplesLeaveTheOutputAsItWas) {
    const std::vector<std::uint8_t> in(8, 0x41);
    for (const int format : {format_ibm_float, format_int32, format_int16}) {
        std::vector<std::uint8_t> out(8, 0x99);
        convert_trace_samples(format, 0, in, out);
        EXPECT_EQ(out, std::vector<std::uint8_t>(8, 0x99));
    }
}

// A full-capacity trace converts in every format, down to its last sample,
// and writes nothing beyond its count.
TEST(TraceSamples, LargestTraceConvertsInEveryFormat) {
    const std::size_t n = sample_buffer_capacity;
    struct layout {
        int format;
        std::vector<std::uint8_t> last;  // the last sample's bytes
        std::uint32_t bits;              // -118.625 or -118
    };
    const layout layouts[] = {
        {format_ibm_float, {0xC2, 0x76, 0xA0, 0x00}, 0xC2ED4000},
        {format_int32, {0xFF, 0xFF, 0xFF, 0x8A}, 0xC2EC0000},
        {format_int16, {0xFF, 0x8A}, 0xC2EC0000},
    };
    for (const layout& l : layouts) {
        SCOPED_TRACE(l.format);
        std::vector<std::uint8_t> in(n * l.last.size(), 0);
        std::copy(l.last.begin(), l.last.end(),
                  in.end() - static_cast<std::ptrdiff_t>(l.last.size()));
        std::vector<std::uint8_t> out(4 * n + 4, 0x99);
        convert_trace_samples(l.format, n, in, out);
        std::uint32_t last = 0;
        std::memcpy(&last, &out[4 * (n - 1)], 4);
        EXPECT_EQ(last, l.bits);
        EXPECT_EQ(out[4 * n], 0x99);  // beyond the count: untouched
        EXPECT_EQ(out[4 * (n - 2)], 0);
    }
}

TEST(TraceSamples, IbmBlockGivesTheSingleBytesLeastSignificantFirst) {
    const std::vector<std::uint8_t> in{0xC2, 0x76, 0xA0, 0x00, 0x42, 0x64, 0x00, 0x00};
    std::vector<std::uint8_t> out(8);
    convert_trace_samples(format_ibm_float, 2, in, out);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0x00, 0x40, 0xED, 0xC2, 0x00, 0x00, 0xC8, 0x42}));
}

// File bytes of one sample, big-endian (a little-endian file holds them
// reversed), and the single's bits that convert_samples writes.
struct sample_case {
    int format;
    std::vector<std::uint8_t> big_endian_bytes;
    std::uint32_t bits;
};

const sample_case sample_cases[] = {
    {format_ibm_float, {0x41, 0x10, 0x00, 0x00}, 0x3F800000},  // 1.0
    {format_ibm_float, {0xC2, 0x76, 0xA0, 0x00}, 0xC2ED4000},  // -118.625
    {format_ibm_float, {0x80, 0x00, 0x00, 0x00}, 0x00000000},  // IBM -0 gives +0.0
    {format_int32, {0x7F, 0xFF, 0xFF, 0xFF}, 0x4F000000},      // 2^31 - 1 rounds to 2^31
    {format_int32, {0x80, 0x00, 0x00, 0x00}, 0xCF000000},      // -2^31
    {format_int32, {0xFF, 0xFF, 0xFF, 0xFF}, 0xBF800000},      // -1
    {format_int32, {0x00, 0xFF, 0xFF, 0xFF}, 0x4B7FFFFF},      // 16777215, exact
    {format_int32, {0x01, 0x00, 0x00, 0x01}, 0x4B800000},      // 16777217: tie, to even 16777216
    {format_int32, {0x01, 0x00, 0x00, 0x03}, 0x4B800002},      // 16777219: tie, to even 16777220
    {format_int16, {0x7F, 0xFF}, 0x46FFFE00},                  // 32767
    {format_int16, {0x80, 0x00}, 0xC7000000},                  // -32768
    {format_int16, {0xFF, 0xFF}, 0xBF800000},                  // -1
    // IEEE singles pass bit for bit: signed zeros, subnormals, infinities,
    // quiet and signalling NaNs with their payloads.
    {format_ieee_float32, {0x3F, 0x80, 0x00, 0x00}, 0x3F800000},
    {format_ieee_float32, {0x80, 0x00, 0x00, 0x00}, 0x80000000},
    {format_ieee_float32, {0x00, 0x00, 0x00, 0x01}, 0x00000001},
    {format_ieee_float32, {0xFF, 0x80, 0x00, 0x00}, 0xFF800000},
    {format_ieee_float32, {0x7F, 0xC1, 0x23, 0x45}, 0x7FC12345},
    {format_ieee_float32, {0xFF, 0x80, 0x00, 0x01}, 0xFF800001},
    // Doubles: 1.0; 1 + 2^-24, a tie, to even; just above it; 1 + 3 * 2^-24,
    // a tie, to even; the largest single; half a unit above it, to
    // infinity; the same negative; 2^-149, the smallest subnormal; 2^-150,
    // a tie, to even zero; 3 * 2^-150, a tie, to even; -0.0.
    {format_ieee_float64, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}, 0x3F800000},
    {format_ieee_float64, {0x3F, 0xF0, 0, 0, 0x10, 0, 0, 0}, 0x3F800000},
    {format_ieee_float64, {0x3F, 0xF0, 0, 0, 0x10, 0, 0, 1}, 0x3F800001},
    {format_ieee_float64, {0x3F, 0xF0, 0, 0, 0x30, 0, 0, 0}, 0x3F800002},
    {format_ieee_float64, {0x47, 0xEF, 0xFF, 0xFF, 0xE0, 0, 0, 0}, 0x7F7FFFFF},
    {format_ieee_float64, {0x47, 0xEF, 0xFF, 0xFF, 0xF0, 0, 0, 0}, 0x7F800000},
    {format_ieee_float64, {0xC7, 0xEF, 0xFF, 0xFF, 0xF0, 0, 0, 0}, 0xFF800000},
    {format_ieee_float64, {0x36, 0xA0, 0, 0, 0, 0, 0, 0}, 0x00000001},
    {format_ieee_float64, {0x36, 0x90, 0, 0, 0, 0, 0, 0}, 0x00000000},
    {format_ieee_float64, {0x36, 0xA8, 0, 0, 0, 0, 0, 0}, 0x00000002},
    {format_ieee_float64, {0x80, 0, 0, 0, 0, 0, 0, 0}, 0x80000000},
    // NaNs stay NaNs of their sign, quiet, with the top bits of the payload.
    {format_ieee_float64, {0x7F, 0xF8, 0, 0, 0, 0, 0, 0}, 0x7FC00000},
    {format_ieee_float64, {0xFF, 0xF8, 0, 0, 0x20, 0, 0, 0}, 0xFFC00001},
    {format_ieee_float64, {0x7F, 0xF0, 0, 0, 0, 0, 0, 1}, 0x7FC00000},
    {format_int24, {0x7F, 0xFF, 0xFF}, 0x4AFFFFFE},  // 8388607
    {format_int24, {0x80, 0x00, 0x00}, 0xCB000000},  // -8388608
    {format_int24, {0xFF, 0xFF, 0xFF}, 0xBF800000},  // -1
    {format_int24, {0x00, 0x00, 0x01}, 0x3F800000},  // 1
    {format_int8, {0x7F}, 0x42FE0000},               // 127
    {format_int8, {0x80}, 0xC3000000},               // -128
    {format_int8, {0xFF}, 0xBF800000},               // -1
    // 64-bit integers: 2^63 - 1, rounded to 2^63; -2^63; -1; 16777219, a
    // tie, to even.
    {format_int64, {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0x5F000000},
    {format_int64, {0x80, 0, 0, 0, 0, 0, 0, 0}, 0xDF000000},
    {format_int64, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0xBF800000},
    {format_int64, {0, 0, 0, 0, 0x01, 0, 0, 0x03}, 0x4B800002},
    // 2^60 + 2^36 + 1 lies just above the tie of two singles: rounded once
    // it goes up; through a double (2^60 + 2^36, a tie) it would go down.
    {format_int64, {0x10, 0, 0, 0x10, 0, 0, 0, 0x01}, 0x5D800001},
    {format_uint32, {0xFF, 0xFF, 0xFF, 0xFF}, 0x4F800000},  // 4294967296.0
    {format_uint32, {0x80, 0x00, 0x00, 0x00}, 0x4F000000},  // 2^31
    {format_uint32, {0x01, 0x00, 0x00, 0x01}, 0x4B800000},  // 16777217: tie, to even
    {format_uint32, {0x01, 0x00, 0x00, 0x03}, 0x4B800002},  // 16777219: tie, to even
    {format_uint16, {0xFF, 0xFF}, 0x477FFF00},              // 65535
    {format_uint16, {0x80, 0x00}, 0x47000000},              // 32768
    // 2^64 - 1, rounded to 2^64.
    {format_uint64, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0x5F800000},
    {format_uint64, {0x80, 0, 0, 0, 0, 0, 0, 0}, 0x5F000000},  // 2^63
    // 2^64 - 2^39 - 1, just below a tie: rounded once it goes down; through a
    // double (2^64 - 2^39, a tie) it would go up to 2^64.
    {format_uint64, {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF}, 0x5F7FFFFF},
    {format_uint24, {0xFF, 0xFF, 0xFF}, 0x4B7FFFFF},  // 16777215
    {format_uint24, {0x80, 0x00, 0x00}, 0x4B000000},  // 8388608
    {format_uint8, {0xFF}, 0x437F0000},               // 255
    {format_uint8, {0x80}, 0x43000000},               // 128
};

// Each format's cases converted as one block, in either byte order, so
// that every sample is also found at its place in the block.
TEST(SampleFormats, WorkedValuesInBothByteOrders) {
    for (int code = 0; code <= 16; ++code) {
        for (const byte_order order : {byte_order::big_endian, byte_order::little_endian}) {
            SCOPED_TRACE(::testing::Message()
                         << "format " << code << ", order " << static_cast<int>(order));
            std::vector<std::uint8_t> in;
            std::vector<std::uint32_t> expected;
            for (const sample_case& c : sample_cases) {
                if (c.format == code) {
                    in.insert(in.end(), c.big_endian_bytes.begin(), c.big_endian_bytes.end());
                    if (order == byte_order::little_endian) {
                        std::reverse(
                            in.end() - static_cast<std::ptrdiff_t>(c.big_endian_bytes.size()),
                            in.end());
                    }
                    expected.push_back(c.bits);
                }
            }
            ASSERT_EQ(expected.empty(), !readable_format(code));
            if (expected.empty()) {
                continue;
            }
            const auto check = [&expected](const std::vector<std::uint8_t>& out) {
                for (std::size_t k = 0; k < expected.size(); ++k) {
                    std::uint32_t bits = 0;
                    std::memcpy(&bits, &out[4 * k], 4);
                    EXPECT_EQ(bits, expected[k]) << std::hex << "case " << k << ": 0x" << bits;
                }
                EXPECT_EQ(out[4 * expected.size()], 0x99);  // beyond the count: untouched
            };
            std::vector<std::uint8_t> out(4 * expected.size() + 4, 0x99);
            convert_samples({code, order}, expected.size(), in, out);
            check(out);
            // And every vector unit's copy this processor runs.
            for (const vector_unit unit : vector_units) {
                if (built_for(unit) && processor_has(unit)) {
                    SCOPED_TRACE(vector_unit_name(unit));
                    std::fill(out.begin(), out.end(), 0x99);
                    loops_for(unit).any_format({code, order}, in.data(), out.data(),
                                               expected.size());
                    check(out);
                }
            }
        }
    }
}

// Bytes per sample of every code 0 to 17 (0: not readable): 4 is fixed
// point with gain, 13, 14 and 17 are not assigned.
TEST(SampleFormats, SizeOfEachCodeAndTheCodesRefused) {
    constexpr int sizes[] = {0, 4, 4, 2, 0, 4, 8, 3, 1, 8, 4, 2, 8, 0, 0, 3, 1, 0};
    for (int code = 0; code < 18; ++code) {
        EXPECT_EQ(sample_size(code), sizes[code]) << "format " << code;
        EXPECT_EQ(readable_format(code), sizes[code] != 0) << "format " << code;
    }
    // A code as a little-endian reel header would show it, and a negative one.
    for (const int code : {0x0500, 0x0100, -1}) {
        EXPECT_FALSE(readable_format(code)) << "format " << code;
    }
}

}  // namespace
}  // namespace tarnvik
