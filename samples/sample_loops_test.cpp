// Every vector unit's copy of the sample loops against the reference, on
// any processor that can run it; the others skip, saying which.
#include "samples/sample_loops.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/ibm_reference.hpp"
#include "support/sample_reference.hpp"
#include "support/vector_unit_test.hpp"

namespace tarnvik {
namespace {

class SampleLoops : public testing::vector_unit_test {};

std::uint32_t stored_at(const std::vector<std::uint8_t>& out, std::size_t k) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &out[4 * k], 4);  // least significant byte first: the host's order
    return bits;
}

std::uint32_t file_word_at(const std::vector<std::uint8_t>& in, std::size_t k) {
    return (std::uint32_t{in[4 * k]} << 24) | (std::uint32_t{in[4 * k + 1]} << 16) |
           (std::uint32_t{in[4 * k + 2]} << 8) | in[4 * k + 3];
}

std::vector<std::uint8_t> random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

TEST_P(SampleLoops, IbmFloatsMatchTheExactReference) {
    std::vector<std::uint8_t> in = random_bytes(4 * 40000, 11);
    // Words of every exponent, so the range ends are met as well.
    for (std::size_t k = 0; k < 256; ++k) {
        in[4 * k] = static_cast<std::uint8_t>(k);
    }
    std::vector<std::uint8_t> out(in.size());
    loops_.ibm_float(in.data(), out.data(), in.size() / 4);
    for (std::size_t k = 0; k < in.size() / 4; ++k) {
        const std::uint32_t word = file_word_at(in, k);
        ASSERT_EQ(stored_at(out, k), testing::ibm_reference_bits<long double>(word))
            << std::hex << "IBM word 0x" << word;
    }
}

TEST_P(SampleLoops, Int32RoundsToNearestWithTiesToEven) {
    std::vector<std::uint8_t> in = random_bytes(4 * 40000, 12);
    // Values just above 2^24, where ties to even decide.
    for (std::size_t k = 0; k < 64; ++k) {
        const auto value = static_cast<std::uint32_t>(0x01000000 + k);
        for (std::size_t i = 0; i < 4; ++i) {
            in[4 * k + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
        }
    }
    std::vector<std::uint8_t> out(in.size());
    loops_.int32(in.data(), out.data(), in.size() / 4);
    for (std::size_t k = 0; k < in.size() / 4; ++k) {
        const auto value = static_cast<std::int32_t>(file_word_at(in, k));
        ASSERT_EQ(stored_at(out, k), std::bit_cast<std::uint32_t>(static_cast<float>(value)))
            << value;
    }
}

TEST_P(SampleLoops, Int16IsExactForEveryValue) {
    std::vector<std::uint8_t> in(2 * 65536);
    for (std::size_t v = 0; v < 65536; ++v) {
        in[2 * v] = static_cast<std::uint8_t>(v >> 8);
        in[2 * v + 1] = static_cast<std::uint8_t>(v);
    }
    std::vector<std::uint8_t> out(2 * in.size());
    loops_.int16(in.data(), out.data(), 65536);
    for (std::size_t v = 0; v < 65536; ++v) {
        const auto value = static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
        ASSERT_EQ(stored_at(out, v), std::bit_cast<std::uint32_t>(static_cast<float>(value)))
            << value;
    }
}

// Vector loops handle the samples left over after whole vectors, and
// buffers at any alignment, and write nothing beyond the count.
TEST_P(SampleLoops, EveryCountAndAlignmentWritesExactlyTheSamples) {
    const std::vector<std::uint8_t> in = random_bytes(4 * 80 + 3, 13);
    const block_loop loops[] = {loops_.ibm_float, loops_.int32, loops_.int16};
    for (const block_loop loop : loops) {
        for (std::size_t offset = 0; offset < 4; ++offset) {
            for (std::size_t count = 0; count <= 70; ++count) {
                std::vector<std::uint8_t> out(4 * 80 + 8, 0xEE);
                std::vector<std::uint8_t> expected(4 * 80 + 8, 0xEE);
                loop(in.data() + offset, out.data() + offset, count);
                // The same samples one at a time.
                for (std::size_t k = 0; k < count; ++k) {
                    const std::size_t in_size = loop == loops_.int16 ? 2 : 4;
                    loop(in.data() + offset + in_size * k, expected.data() + offset + 4 * k, 1);
                }
                ASSERT_EQ(out, expected) << "count " << count << ", offset " << offset;
            }
        }
    }
}

// Every readable format in both byte orders.
std::vector<sample_format> readable_formats() {
    std::vector<sample_format> formats;
    for (int code = 0; code <= 16; ++code) {
        if (readable_format(code)) {
            formats.push_back({code, byte_order::big_endian});
            formats.push_back({code, byte_order::little_endian});
        }
    }
    return formats;
}

std::string name_of(sample_format format) {
    return "format " + std::to_string(format.code) +
           (format.order == byte_order::big_endian ? " big-endian" : " little-endian");
}

// Random samples; doubles get exponents across the single range and a
// little beyond it, so that rounding, overflow and subnormals all occur.
std::vector<std::uint8_t> samples_of(sample_format format, std::size_t count, unsigned seed) {
    const auto size = static_cast<std::size_t>(sample_size(format.code));
    std::vector<std::uint8_t> bytes = random_bytes(size * count, seed);
    if (format.code == format_ieee_float64) {
        for (std::size_t k = 0; k < count; ++k) {
            const auto exponent = static_cast<std::uint32_t>(1023 - 160 + k % 300);
            const std::size_t high = format.order == byte_order::big_endian ? 0 : 7;
            const std::size_t next = format.order == byte_order::big_endian ? 1 : 6;
            bytes[8 * k + high] =
                static_cast<std::uint8_t>((bytes[8 * k + high] & 0x80) | (exponent >> 4));
            bytes[8 * k + next] =
                static_cast<std::uint8_t>((exponent & 0xF) << 4 | (bytes[8 * k + next] & 0xF));
        }
    }
    return bytes;
}

TEST_P(SampleLoops, EveryFormatMatchesTheReference) {
    constexpr std::size_t count = 20000;
    for (const sample_format format : readable_formats()) {
        SCOPED_TRACE(name_of(format));
        const auto size = static_cast<std::size_t>(sample_size(format.code));
        const std::vector<std::uint8_t> in = samples_of(format, count, 14);
        std::vector<std::uint8_t> out(4 * count);
        loops_.any_format(format, in.data(), out.data(), count);
        for (std::size_t k = 0; k < count; ++k) {
            ASSERT_EQ(stored_at(out, k), testing::sample_reference_bits(format, &in[size * k]))
                << "sample " << k;
        }
    }
}

// Every count from 0 to 70 at every alignment of an 8-byte sample: the
// whole vectors, the samples left over, and nothing written beyond.
TEST_P(SampleLoops, EveryFormatAtEveryCountAndAlignment) {
    for (const sample_format format : readable_formats()) {
        SCOPED_TRACE(name_of(format));
        const auto size = static_cast<std::size_t>(sample_size(format.code));
        const std::vector<std::uint8_t> in = samples_of(format, 80, 15);
        for (std::size_t offset = 0; offset < 8; ++offset) {
            std::vector<std::uint8_t> shifted(offset + in.size());
            std::copy(in.begin(), in.end(), shifted.begin() + static_cast<std::ptrdiff_t>(offset));
            for (std::size_t count = 0; count <= 70; ++count) {
                std::vector<std::uint8_t> out(offset + 4 * 80, 0xEE);
                std::vector<std::uint8_t> expected = out;
                loops_.any_format(format, shifted.data() + offset, out.data() + offset, count);
                for (std::size_t k = 0; k < count; ++k) {
                    const std::uint32_t bits =
                        testing::sample_reference_bits(format, &in[size * k]);
                    std::memcpy(&expected[offset + 4 * k], &bits, 4);
                }
                ASSERT_EQ(out, expected) << "count " << count << ", offset " << offset;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(VectorUnits, SampleLoops, ::testing::ValuesIn(vector_units),
                         testing::vector_unit_test_name);

}  // namespace
}  // namespace tarnvik
