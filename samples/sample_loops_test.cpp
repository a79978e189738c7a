// Every vector unit's copy of the sample loops against the reference, on
// any processor that can run it; the others skip, saying which.
#include "samples/sample_loops.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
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

// Singles of every kind the measures must tell apart, as bits: zeros of
// both signs, the smallest and largest subnormals, the largest finite
// values, infinities and NaNs (quiet, signalling, negative, with a
// payload).
constexpr std::uint32_t special_singles[] = {
    0x00000000, 0x80000000, 0x00000001, 0x807FFFFF, 0x7F7FFFFF, 0xFF7FFFFF, 0x7F800000,
    0xFF800000, 0x7FC00000, 0x7F800001, 0xFFC00000, 0x7FBFFFFF, 0x3F800000, 0xC2F60000,
};

bool finite_bits(std::uint32_t bits) {
    return (bits & 0x7FFFFFFF) < 0x7F800000;
}

// VARN samples: random values of every sign and of magnitudes from
// subnormal to near the largest, with the special singles strewn among
// them.
std::vector<std::uint32_t> varn_sample_bits(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint32_t> bits(count);
    for (std::size_t k = 0; k < count; ++k) {
        if (random() % 5 == 0) {
            bits[k] = special_singles[random() % std::size(special_singles)];
        } else {
            const float magnitude = std::ldexp(static_cast<float>(random() % 1000 + 1) / 1000.0F,
                                               static_cast<int>(random() % 260) - 140);
            bits[k] = std::bit_cast<std::uint32_t>(random() % 2 == 0 ? magnitude : -magnitude);
        }
    }
    return bits;
}

// As a VARN file holds them: least significant byte first, the host's
// order, after `offset` bytes.
std::vector<std::uint8_t> file_bytes_of(const std::vector<std::uint32_t>& bits,
                                        std::size_t offset) {
    std::vector<std::uint8_t> bytes(offset + 4 * bits.size(), 0xEE);
    std::memcpy(bytes.data() + offset, bits.data(), 4 * bits.size());
    return bytes;
}

// The measures taken one sample at a time, the sum in long double.
struct amplitude_reference {
    std::size_t finite = 0;
    float low = std::numeric_limits<float>::infinity();
    float high = -std::numeric_limits<float>::infinity();
    long double sum_of_squares = 0;
};

amplitude_reference measured_one_by_one(const std::uint32_t* bits, std::size_t count) {
    amplitude_reference r;
    for (std::size_t k = 0; k < count; ++k) {
        if (!finite_bits(bits[k])) {
            continue;
        }
        const float value = std::bit_cast<float>(bits[k]);
        ++r.finite;
        r.low = std::min(r.low, value);
        r.high = std::max(r.high, value);
        r.sum_of_squares += static_cast<long double>(value) * value;
    }
    return r;
}

// Every count of samples from 0 to 70 at every alignment: whole chunks and
// a chunk's rest, every kind of single. The count, least and greatest are
// exact; the sum of squares of at most 70 values lies within a few
// roundings of the exact one, and is the baseline's to the last bit, so
// that every processor prints the same RMS.
TEST_P(SampleLoops, AmplitudesAtEveryCountAndAlignment) {
    const std::vector<std::uint32_t> bits = varn_sample_bits(80, 16);
    const amplitude_loop baseline = loops_for(vector_unit::baseline).amplitudes;
    for (std::size_t offset = 0; offset < 4; ++offset) {
        const std::vector<std::uint8_t> bytes = file_bytes_of(bits, offset);
        for (std::size_t count = 0; count <= 70; ++count) {
            SCOPED_TRACE("count " + std::to_string(count) + ", offset " + std::to_string(offset));
            const amplitude_sums got = loops_.amplitudes(bytes.data() + offset, count);
            const amplitude_reference want = measured_one_by_one(bits.data(), count);
            ASSERT_EQ(got.finite, want.finite);
            ASSERT_EQ(got.low, want.low);
            ASSERT_EQ(got.high, want.high);
            ASSERT_LE(std::fabs(got.sum_of_squares - want.sum_of_squares),
                      want.sum_of_squares * 1e-15L);
            const amplitude_sums base = baseline(bytes.data() + offset, count);
            ASSERT_EQ(std::bit_cast<std::uint64_t>(got.sum_of_squares),
                      std::bit_cast<std::uint64_t>(base.sum_of_squares));
        }
    }
}

// A run of nothing but what is not finite has no least or greatest; one of
// nothing but zeros has zero for both, of one of their signs.
TEST_P(SampleLoops, AmplitudesOfRunsWithoutValues) {
    const std::vector<std::uint32_t> not_finite = {
        0x7FC00000, 0xFF800000, 0x7F800000, 0x7F800001, 0xFFFFFFFF, 0x7FC00000,
        0xFF800000, 0x7F800000, 0x7F800001, 0xFFFFFFFF, 0x7FC00000, 0xFF800000,
        0x7F800000, 0x7F800001, 0xFFFFFFFF, 0x7FC00000, 0xFF800000, 0x7F800000};
    const amplitude_sums none = loops_.amplitudes(file_bytes_of(not_finite, 0).data(), 18);
    EXPECT_EQ(none.finite, 0U);
    EXPECT_EQ(none.low, std::numeric_limits<float>::infinity());
    EXPECT_EQ(none.high, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(std::bit_cast<std::uint64_t>(none.sum_of_squares), 0U);

    const std::vector<std::uint32_t> zeros(35, 0x80000000);
    const amplitude_sums zero = loops_.amplitudes(file_bytes_of(zeros, 0).data(), 35);
    EXPECT_EQ(zero.finite, 35U);
    EXPECT_EQ(zero.low, 0.0F);
    EXPECT_EQ(zero.high, 0.0F);
    EXPECT_EQ(zero.sum_of_squares, 0.0);
}

// A long run of values spread far apart in size: the lanes keep the sum as
// close to the exact one as a sum in one double added one by one could be
// at best.
TEST_P(SampleLoops, AmplitudesOfALongRun) {
    const std::vector<std::uint32_t> bits = varn_sample_bits(200003, 17);
    const amplitude_sums got = loops_.amplitudes(file_bytes_of(bits, 0).data(), bits.size());
    const amplitude_reference want = measured_one_by_one(bits.data(), bits.size());
    EXPECT_EQ(got.finite, want.finite);
    EXPECT_EQ(got.low, want.low);
    EXPECT_EQ(got.high, want.high);
    EXPECT_LE(std::fabs(got.sum_of_squares - want.sum_of_squares), want.sum_of_squares * 1e-14L);
}

// Row sums against the samples added one by one into sums that hold
// values already (a -0.0 among them, which a sample that is not finite
// must leave as it is): every count from 0 to 70, rows of 1 to 8 samples,
// every alignment. The sums are the same to the last bit.
TEST_P(SampleLoops, RowSumsAddEachRowInOrder) {
    std::vector<std::uint32_t> bits = varn_sample_bits(80, 18);
    // The first row of every length holds nothing finite: its sum, -0.0,
    // stays as it is.
    for (std::size_t i = 0; i < 8; ++i) {
        bits[i] = i % 2 == 0 ? 0x7FC00000 : 0xFF800000;
    }
    constexpr std::size_t row_lengths[] = {1, 2, 3, 4, 8};
    for (const std::size_t per_row : row_lengths) {
        for (std::size_t offset = 0; offset < 4; ++offset) {
            const std::vector<std::uint8_t> bytes = file_bytes_of(bits, offset);
            for (std::size_t count = 0; count <= 70; ++count) {
                SCOPED_TRACE("rows of " + std::to_string(per_row) + ", count " +
                             std::to_string(count) + ", offset " + std::to_string(offset));
                std::vector<double> sums(80);
                std::vector<std::uint32_t> counts(80);
                for (std::size_t r = 0; r < sums.size(); ++r) {
                    sums[r] = r % 3 == 0 ? -0.0 : 1.0 / static_cast<double>(r + 1);
                    counts[r] = static_cast<std::uint32_t>(r);
                }
                std::vector<double> want_sums = sums;
                std::vector<std::uint32_t> want_counts = counts;
                std::size_t want_finite = 0;
                for (std::size_t i = 0; i < count; ++i) {
                    if (finite_bits(bits[i])) {
                        want_sums[i / per_row] += std::bit_cast<float>(bits[i]);
                        ++want_counts[i / per_row];
                        ++want_finite;
                    }
                }
                ASSERT_EQ(loops_.row_sums(bytes.data() + offset, count, per_row, sums.data(),
                                          counts.data()),
                          want_finite);
                for (std::size_t r = 0; r < sums.size(); ++r) {
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(sums[r]),
                              std::bit_cast<std::uint64_t>(want_sums[r]))
                        << "row " << r;
                }
                ASSERT_EQ(counts, want_counts);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(VectorUnits, SampleLoops, ::testing::ValuesIn(vector_units),
                         testing::vector_unit_test_name);

}  // namespace
}  // namespace tarnvik
