#include "samples/sample_loops.hpp"

#include <bit>
#include <cassert>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "samples/ibm.hpp"
#include "samples/sample_conversion.hpp"

// Code for wider vector units is built with GCC for ELF systems, whose
// loaders and stacks keep the alignment such code needs.
#if defined(__x86_64__) && defined(__ELF__) && defined(__GNUC__) && !defined(__clang__)
#define TARNVIK_WIDE_UNITS 1
#define TARNVIK_TARGET_AVX2 __attribute__((target("arch=x86-64-v3")))
#define TARNVIK_TARGET_AVX512 __attribute__((target("arch=x86-64-v4")))
#else
#define TARNVIK_WIDE_UNITS 0
#endif

#if TARNVIK_WIDE_UNITS
#include <immintrin.h>
#endif

namespace tarnvik {

namespace {

// The unsigned word that holds one sample of `size` bytes.
template <std::size_t size>
using file_word = std::conditional_t<
    size == 1, std::uint8_t,
    std::conditional_t<size == 2, std::uint16_t,
                       std::conditional_t<size <= 4, std::uint32_t, std::uint64_t>>>;

// The sample of `size` bytes at `bytes` as one word, the file's byte order
// written out with shifts.
template <std::size_t size, byte_order order>
[[gnu::always_inline]] inline file_word<size> word_at(const std::uint8_t* bytes) {
    using word = file_word<size>;
    return [bytes]<std::size_t... i>(std::index_sequence<i...>) {
        constexpr auto shift = [](std::size_t at) {
            return 8 * (order == byte_order::big_endian ? size - 1 - at : at);
        };
        return static_cast<word>((... | static_cast<word>(word{bytes[i]} << shift(i))));
    }
    (std::make_index_sequence<size>{});
}

// How the IBM loop counts the leading zeros of a fraction: by the
// processor's own instruction (one sample at a time on any x86-64, whole
// vectors with AVX-512), or by halving steps, which vectorise with AVX2.
enum class zero_count { instruction, halving };

// One sample as the bits of an IEEE single. No branches, so that the loops
// vectorise; the conversions round to nearest, ties to even: the default
// rounding mode, which nothing here changes.
template <sample_format format, zero_count zeros>
[[gnu::always_inline]] inline std::uint32_t single_bits_at(const std::uint8_t* bytes) {
    constexpr int code = format.code;
    const auto word = word_at<static_cast<std::size_t>(sample_size(code)), format.order>(bytes);
    const auto single = [](auto value) {
        return std::bit_cast<std::uint32_t>(static_cast<float>(value));
    };
    if constexpr (code == format_ibm_float) {
        if constexpr (zeros == zero_count::instruction) {
            return ibm_to_ieee_bits(
                word, static_cast<std::uint32_t>(std::countl_zero(word & 0x00FFFFFFu)) - 8u);
        } else {
            return ibm_to_ieee_bits(word);
        }
    } else if constexpr (code == format_ieee_float32) {
        return word;
    } else if constexpr (code == format_ieee_float64) {
        // A NaN stays a NaN of the same sign: it becomes quiet and keeps the
        // top 22 bits of its payload, the low 29 bits fall away.
        return single(std::bit_cast<double>(word));
    } else if constexpr (code == format_int32) {
        return single(static_cast<std::int32_t>(word));
    } else if constexpr (code == format_int16) {
        return single(static_cast<std::int16_t>(word));
    } else if constexpr (code == format_int24) {
        // The sign of bit 23 carried through bits 31-24.
        return single(static_cast<std::int32_t>(word << 8) >> 8);
    } else if constexpr (code == format_int8) {
        return single(static_cast<std::int8_t>(word));
    } else if constexpr (code == format_int64) {
        return single(static_cast<std::int64_t>(word));
    } else {
        static_assert(code == format_uint32 || code == format_uint16 || code == format_uint64 ||
                      code == format_uint24 || code == format_uint8);
        return single(word);
    }
}

// Stores an IEEE single's bits least significant byte first (the host's
// order, see sample_conversion.hpp).
[[gnu::always_inline]] inline void store_bits(std::uint8_t* out, std::uint32_t bits) {
    std::memcpy(out, &bits, 4);
}

// The block loop of one format, inlined into each unit's copy so that it
// is compiled for that unit.
template <sample_format format, zero_count zeros>
[[gnu::always_inline]] inline void format_block(const std::uint8_t* in, std::uint8_t* out,
                                                std::size_t count) {
    constexpr auto size = static_cast<std::size_t>(sample_size(format.code));
    for (std::size_t k = 0; k < count; ++k) {
        store_bits(out + 4 * k, single_bits_at<format, zeros>(in + size * k));
    }
}

template <int code, zero_count zeros>
[[gnu::always_inline]] inline void block_in_order(byte_order order, const std::uint8_t* in,
                                                  std::uint8_t* out, std::size_t count) {
    if (order == byte_order::little_endian) {
        format_block<sample_format{code, byte_order::little_endian}, zeros>(in, out, count);
    } else {
        format_block<sample_format{code, byte_order::big_endian}, zeros>(in, out, count);
    }
}

// Every readable format's loop in one function of each unit, chosen once
// for a block.
template <zero_count zeros>
[[gnu::always_inline]] inline void any_format_block(sample_format format, const std::uint8_t* in,
                                                    std::uint8_t* out, std::size_t count) {
    switch (format.code) {
        case format_ibm_float:
            return block_in_order<format_ibm_float, zeros>(format.order, in, out, count);
        case format_int32:
            return block_in_order<format_int32, zeros>(format.order, in, out, count);
        case format_int16:
            return block_in_order<format_int16, zeros>(format.order, in, out, count);
        case format_ieee_float32:
            return block_in_order<format_ieee_float32, zeros>(format.order, in, out, count);
        case format_ieee_float64:
            return block_in_order<format_ieee_float64, zeros>(format.order, in, out, count);
        case format_int24:
            return block_in_order<format_int24, zeros>(format.order, in, out, count);
        case format_int8:
            return block_in_order<format_int8, zeros>(format.order, in, out, count);
        case format_int64:
            return block_in_order<format_int64, zeros>(format.order, in, out, count);
        case format_uint32:
            return block_in_order<format_uint32, zeros>(format.order, in, out, count);
        case format_uint16:
            return block_in_order<format_uint16, zeros>(format.order, in, out, count);
        case format_uint64:
            return block_in_order<format_uint64, zeros>(format.order, in, out, count);
        case format_uint24:
            return block_in_order<format_uint24, zeros>(format.order, in, out, count);
        case format_uint8:
            return block_in_order<format_uint8, zeros>(format.order, in, out, count);
        default:
            assert(false && "format code refused before any sample is read");
    }
}

constexpr sample_format big_endian(int code) {
    return {code, byte_order::big_endian};
}

// Each unit's copies: the dialogue's three big-endian formats, each a
// function of its own, and every format in one. The baseline has no byte
// shuffle (SSSE3) and no vector conversion of 8-byte integers: big-endian
// words of 4 and 8 bytes, 3-byte words and 8-byte integers go a sample at
// a time, IBM floats with the leading zeros counted by the processor's own
// instruction. AVX2 too converts 8-byte integers a sample at a time.
void ibm_baseline(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    format_block<big_endian(format_ibm_float), zero_count::instruction>(in, out, count);
}
void int32_baseline(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    format_block<big_endian(format_int32), zero_count::instruction>(in, out, count);
}
void int16_baseline(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    format_block<big_endian(format_int16), zero_count::instruction>(in, out, count);
}
void any_baseline(sample_format format, const std::uint8_t* in, std::uint8_t* out,
                  std::size_t count) {
    any_format_block<zero_count::instruction>(format, in, out, count);
}

// The measures of VARN samples. The row sums are plain loops, which every
// unit's copy vectorises as it is. The amplitudes are sums, least and
// greatest over a run: a compiler vectorises those of singles and doubles
// only where it may reorder them, which changes the result, so each lane's
// part is written out, and for AVX2 and AVX-512 in the unit's own
// instructions. Every unit works lane by lane alike (amplitude_lanes).

// A run is taken a chunk at a time: one sample for each lane.
constexpr std::size_t chunk_bytes = output_sample_size * amplitude_lanes;

constexpr std::uint32_t magnitude_bits = 0x7FFFFFFFu;
constexpr std::uint32_t plus_infinity_bits = 0x7F800000u;
constexpr std::uint32_t minus_infinity_bits = 0xFF800000u;
constexpr std::uint32_t minus_zero_bits = 0x80000000u;

// All bits set for a finite single, none for NaN and the infinities.
[[gnu::always_inline]] inline std::uint32_t finite_mask(std::uint32_t bits) {
    return (bits & magnitude_bits) < plus_infinity_bits ? 0xFFFFFFFFu : 0u;
}

// Every lane at the end of a run, in lane order.
struct lane_values {
    std::array<float, amplitude_lanes> low{};
    std::array<float, amplitude_lanes> high{};
    std::array<double, amplitude_lanes> squares{};
};

// The lanes brought together, alike for every unit: the sums pairwise,
// lane j with lane j + 8, then with j + 4, j + 2 and j + 1.
amplitude_sums combine_lanes(lane_values& lanes, std::size_t finite) {
    amplitude_sums sums;
    sums.finite = finite;
    sums.low = lanes.low[0];
    sums.high = lanes.high[0];
    for (std::size_t j = 1; j < amplitude_lanes; ++j) {
        sums.low = lanes.low[j] < sums.low ? lanes.low[j] : sums.low;
        sums.high = lanes.high[j] > sums.high ? lanes.high[j] : sums.high;
    }
    for (std::size_t width = amplitude_lanes / 2; width > 0; width /= 2) {
        for (std::size_t j = 0; j < width; ++j) {
            lanes.squares[j] += lanes.squares[j + width];
        }
    }
    sums.sum_of_squares = lanes.squares[0];
    return sums;
}

// The last samples of a run, fewer than a chunk, padded with infinities,
// which every measure leaves out.
const std::uint8_t* padded_chunk(const std::uint8_t* in, std::size_t count,
                                 std::array<std::uint8_t, chunk_bytes>& chunk) {
    for (std::size_t j = 0; j < amplitude_lanes; ++j) {
        store_bits(chunk.data() + output_sample_size * j, plus_infinity_bits);
    }
    std::memcpy(chunk.data(), in, output_sample_size * count);
    return chunk.data();
}

// One chunk into the lanes, a sample at a time as written: a sample that
// is not finite counts as +infinity for the least, -infinity for the
// greatest and 0 for the squares, which leaves each as it was. The least
// takes the new value where they compare equal, as the vector units'
// minimum does (which matters for zeros alone), the greatest likewise.
[[gnu::always_inline]] inline void add_plain_chunk(
    const std::uint8_t* in, lane_values& lanes,
    std::array<std::uint32_t, amplitude_lanes>& finite) {
    for (std::size_t j = 0; j < amplitude_lanes; ++j) {
        const std::uint32_t bits =
            word_at<output_sample_size, byte_order::little_endian>(in + output_sample_size * j);
        const std::uint32_t kept = bits & finite_mask(bits);
        const std::uint32_t out = ~finite_mask(bits);
        const float least = std::bit_cast<float>(kept | (out & plus_infinity_bits));
        const float greatest = std::bit_cast<float>(kept | (out & minus_infinity_bits));
        const auto value = static_cast<double>(std::bit_cast<float>(kept));
        lanes.low[j] = lanes.low[j] < least ? lanes.low[j] : least;
        lanes.high[j] = lanes.high[j] > greatest ? lanes.high[j] : greatest;
        lanes.squares[j] += value * value;
        finite[j] += finite_mask(bits) & 1u;
    }
}

[[gnu::always_inline]] inline void start_lanes(lane_values& lanes) {
    lanes.low.fill(std::numeric_limits<float>::infinity());
    lanes.high.fill(-std::numeric_limits<float>::infinity());
    lanes.squares.fill(0.0);
}

// Each row's samples in their order, so that a row's sum gets them one by
// one as it would sample by sample; the rows side by side, which
// vectorises. A sample that is not finite adds -0.0, which changes no sum,
// and counts nothing.
[[gnu::always_inline]] inline std::uint32_t add_sample_to_row(const std::uint8_t* at, double& sum,
                                                              std::uint32_t& count) {
    const std::uint32_t bits = word_at<output_sample_size, byte_order::little_endian>(at);
    const std::uint32_t keep = finite_mask(bits);
    sum += std::bit_cast<float>((bits & keep) | (~keep & minus_zero_bits));
    count += keep & 1u;
    return keep & 1u;
}

[[gnu::always_inline]] inline std::size_t row_sums_block(const std::uint8_t* in, std::size_t count,
                                                         std::size_t per_row, double* sums,
                                                         std::uint32_t* counts) {
    std::size_t finite = 0;
    if (per_row == 1) {
        for (std::size_t i = 0; i < count; ++i) {
            finite += add_sample_to_row(in + output_sample_size * i, sums[i], counts[i]);
        }
        return finite;
    }
    const std::size_t whole_rows = count / per_row;
    for (std::size_t j = 0; j < per_row; ++j) {
        for (std::size_t r = 0; r < whole_rows; ++r) {
            finite +=
                add_sample_to_row(in + output_sample_size * (r * per_row + j), sums[r], counts[r]);
        }
    }
    for (std::size_t i = whole_rows * per_row; i < count; ++i) {
        finite +=
            add_sample_to_row(in + output_sample_size * i, sums[whole_rows], counts[whole_rows]);
    }
    return finite;
}

amplitude_sums amplitudes_baseline(const std::uint8_t* in, std::size_t count) {
    lane_values lanes;
    start_lanes(lanes);
    std::array<std::uint32_t, amplitude_lanes> finite{};
    std::array<std::uint8_t, chunk_bytes> tail;
    for (std::size_t k = 0; k < count; k += amplitude_lanes) {
        const std::uint8_t* at = in + output_sample_size * k;
        add_plain_chunk(count - k >= amplitude_lanes ? at : padded_chunk(at, count - k, tail),
                        lanes, finite);
    }
    std::size_t finite_count = 0;
    for (const std::uint32_t f : finite) {
        finite_count += f;
    }
    return combine_lanes(lanes, finite_count);
}
std::size_t row_sums_baseline(const std::uint8_t* in, std::size_t count, std::size_t per_row,
                              double* sums, std::uint32_t* counts) {
    return row_sums_block(in, count, per_row, sums, counts);
}

#if TARNVIK_WIDE_UNITS
// AVX2: a chunk is two vectors of eight singles; the squares of each go
// into two vectors of four doubles, its lower and its upper half. Lanes
// are loaded and stored with memcpy, unaligned.
TARNVIK_TARGET_AVX2 amplitude_sums amplitudes_avx2(const std::uint8_t* in, std::size_t count) {
    // Vectors with their alignment as attributes, in plain arrays.
    __m256 low[2];
    __m256 high[2];
    __m256d squares[4];
    __m256i finite_count = _mm256_setzero_si256();
    for (std::size_t i = 0; i < 2; ++i) {
        low[i] = _mm256_set1_ps(std::numeric_limits<float>::infinity());
        high[i] = _mm256_set1_ps(-std::numeric_limits<float>::infinity());
        squares[2 * i] = squares[2 * i + 1] = _mm256_setzero_pd();
    }
    const __m256i magnitude = _mm256_set1_epi32(static_cast<int>(magnitude_bits));
    const __m256i infinity = _mm256_set1_epi32(static_cast<int>(plus_infinity_bits));
    const __m256 plus_infinity = _mm256_castsi256_ps(infinity);
    const __m256 minus_infinity = _mm256_set1_ps(-std::numeric_limits<float>::infinity());
    std::array<std::uint8_t, chunk_bytes> tail;
    for (std::size_t k = 0; k < count; k += amplitude_lanes) {
        const std::uint8_t* at = in + output_sample_size * k;
        if (count - k < amplitude_lanes) {
            at = padded_chunk(at, count - k, tail);
        }
        for (std::size_t i = 0; i < 2; ++i) {
            __m256i bits;
            std::memcpy(&bits, at + 32 * i, sizeof bits);
            // Magnitudes below infinity's bits are finite (all bits set).
            const __m256i finite = _mm256_cmpgt_epi32(infinity, _mm256_and_si256(bits, magnitude));
            const __m256 kept = _mm256_castsi256_ps(_mm256_and_si256(bits, finite));
            const __m256 out = _mm256_castsi256_ps(finite);
            low[i] =
                _mm256_min_ps(low[i], _mm256_or_ps(kept, _mm256_andnot_ps(out, plus_infinity)));
            high[i] =
                _mm256_max_ps(high[i], _mm256_or_ps(kept, _mm256_andnot_ps(out, minus_infinity)));
            const __m256d lower = _mm256_cvtps_pd(_mm256_castps256_ps128(kept));
            const __m256d upper = _mm256_cvtps_pd(_mm256_extractf128_ps(kept, 1));
            squares[2 * i] = _mm256_fmadd_pd(lower, lower, squares[2 * i]);
            squares[2 * i + 1] = _mm256_fmadd_pd(upper, upper, squares[2 * i + 1]);
            finite_count = _mm256_sub_epi32(finite_count, finite);  // all bits set: -1
        }
    }
    lane_values lanes;
    for (std::size_t i = 0; i < 2; ++i) {
        std::memcpy(lanes.low.data() + 8 * i, &low[i], sizeof low[i]);
        std::memcpy(lanes.high.data() + 8 * i, &high[i], sizeof high[i]);
        std::memcpy(lanes.squares.data() + 8 * i, &squares[2 * i], sizeof squares[2 * i]);
        std::memcpy(lanes.squares.data() + 8 * i + 4, &squares[2 * i + 1],
                    sizeof squares[2 * i + 1]);
    }
    std::array<std::uint32_t, 8> counts{};
    std::memcpy(counts.data(), &finite_count, sizeof finite_count);
    std::size_t finite = 0;
    for (const std::uint32_t c : counts) {
        finite += c;
    }
    return combine_lanes(lanes, finite);
}
TARNVIK_TARGET_AVX2 std::size_t row_sums_avx2(const std::uint8_t* in, std::size_t count,
                                              std::size_t per_row, double* sums,
                                              std::uint32_t* counts) {
    return row_sums_block(in, count, per_row, sums, counts);
}

// AVX-512: a chunk is one vector, its finite samples a mask; the squares
// go into two vectors of eight doubles. The halves are loaded for the
// squares apart, being in the first level of cache already.
TARNVIK_TARGET_AVX512 amplitude_sums amplitudes_avx512(const std::uint8_t* in, std::size_t count) {
    __m512 low = _mm512_set1_ps(std::numeric_limits<float>::infinity());
    __m512 high = _mm512_set1_ps(-std::numeric_limits<float>::infinity());
    __m512d lower_squares = _mm512_setzero_pd();
    __m512d upper_squares = _mm512_setzero_pd();
    std::size_t finite_count = 0;
    const __m512i magnitude = _mm512_set1_epi32(static_cast<int>(magnitude_bits));
    const __m512i infinity = _mm512_set1_epi32(static_cast<int>(plus_infinity_bits));
    std::array<std::uint8_t, chunk_bytes> tail;
    for (std::size_t k = 0; k < count; k += amplitude_lanes) {
        const std::uint8_t* at = in + output_sample_size * k;
        if (count - k < amplitude_lanes) {
            at = padded_chunk(at, count - k, tail);
        }
        __m512 values;
        std::memcpy(&values, at, sizeof values);
        __m256 lower_values;
        __m256 upper_values;
        std::memcpy(&lower_values, at, sizeof lower_values);
        std::memcpy(&upper_values, at + sizeof lower_values, sizeof upper_values);
        const __mmask16 finite = _mm512_cmplt_epi32_mask(
            _mm512_and_si512(_mm512_castps_si512(values), magnitude), infinity);
        low = _mm512_mask_min_ps(low, finite, low, values);
        high = _mm512_mask_max_ps(high, finite, high, values);
        const __m512d lower = _mm512_maskz_cvtps_pd(static_cast<__mmask8>(finite), lower_values);
        const __m512d upper =
            _mm512_maskz_cvtps_pd(static_cast<__mmask8>(finite >> 8), upper_values);
        lower_squares = _mm512_fmadd_pd(lower, lower, lower_squares);
        upper_squares = _mm512_fmadd_pd(upper, upper, upper_squares);
        finite_count += static_cast<std::size_t>(std::popcount(static_cast<unsigned>(finite)));
    }
    lane_values lanes;
    std::memcpy(lanes.low.data(), &low, sizeof low);
    std::memcpy(lanes.high.data(), &high, sizeof high);
    std::memcpy(lanes.squares.data(), &lower_squares, sizeof lower_squares);
    std::memcpy(lanes.squares.data() + 8, &upper_squares, sizeof upper_squares);
    return combine_lanes(lanes, finite_count);
}
TARNVIK_TARGET_AVX512 std::size_t row_sums_avx512(const std::uint8_t* in, std::size_t count,
                                                  std::size_t per_row, double* sums,
                                                  std::uint32_t* counts) {
    return row_sums_block(in, count, per_row, sums, counts);
}
#endif

#if TARNVIK_WIDE_UNITS
// AVX2 has no vector count of leading zeros: they are found by halving
// steps (fraction_leading_zeros), which vectorise.
TARNVIK_TARGET_AVX2 void ibm_avx2(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    format_block<big_endian(format_ibm_float), zero_count::halving>(in, out, count);
}
TARNVIK_TARGET_AVX2 void int32_avx2(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    format_block<big_endian(format_int32), zero_count::halving>(in, out, count);
}
TARNVIK_TARGET_AVX2 void int16_avx2(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    format_block<big_endian(format_int16), zero_count::halving>(in, out, count);
}
TARNVIK_TARGET_AVX2 void any_avx2(sample_format format, const std::uint8_t* in, std::uint8_t* out,
                                  std::size_t count) {
    any_format_block<zero_count::halving>(format, in, out, count);
}

// AVX-512 counts leading zeros of whole vectors at once, a third of the
// work of the halving steps.
TARNVIK_TARGET_AVX512 void ibm_avx512(const std::uint8_t* in, std::uint8_t* out,
                                      std::size_t count) {
    format_block<big_endian(format_ibm_float), zero_count::instruction>(in, out, count);
}
TARNVIK_TARGET_AVX512 void int32_avx512(const std::uint8_t* in, std::uint8_t* out,
                                        std::size_t count) {
    format_block<big_endian(format_int32), zero_count::instruction>(in, out, count);
}
TARNVIK_TARGET_AVX512 void int16_avx512(const std::uint8_t* in, std::uint8_t* out,
                                        std::size_t count) {
    format_block<big_endian(format_int16), zero_count::instruction>(in, out, count);
}
TARNVIK_TARGET_AVX512 void any_avx512(sample_format format, const std::uint8_t* in,
                                      std::uint8_t* out, std::size_t count) {
    any_format_block<zero_count::instruction>(format, in, out, count);
}
#endif

}  // namespace

const char* vector_unit_name(vector_unit unit) {
    switch (unit) {
        case vector_unit::baseline:
            return "x86-64 baseline";
        case vector_unit::avx2:
            return "x86-64-v3 (AVX2)";
        case vector_unit::avx512:
            return "x86-64-v4 (AVX-512)";
    }
    return "unknown";
}

bool built_for(vector_unit unit) {
    return unit == vector_unit::baseline || TARNVIK_WIDE_UNITS;
}

bool processor_has(vector_unit unit) {
#if TARNVIK_WIDE_UNITS
    __builtin_cpu_init();
    switch (unit) {
        case vector_unit::baseline:
            return true;
        case vector_unit::avx2:
            return __builtin_cpu_supports("x86-64-v3");
        case vector_unit::avx512:
            return __builtin_cpu_supports("x86-64-v4");
    }
    return false;
#else
    return unit == vector_unit::baseline;
#endif
}

sample_loops loops_for(vector_unit unit) {
    assert(built_for(unit));
#if TARNVIK_WIDE_UNITS
    switch (unit) {
        case vector_unit::baseline:
            break;
        case vector_unit::avx2:
            return {ibm_avx2, int32_avx2, int16_avx2, any_avx2, amplitudes_avx2, row_sums_avx2};
        case vector_unit::avx512:
            return {ibm_avx512, int32_avx512,      int16_avx512,
                    any_avx512, amplitudes_avx512, row_sums_avx512};
    }
#else
    (void)unit;
#endif
    return {ibm_baseline, int32_baseline,      int16_baseline,
            any_baseline, amplitudes_baseline, row_sums_baseline};
}

vector_unit chosen_vector_unit() {
    static const vector_unit chosen = [] {
        vector_unit widest = vector_unit::baseline;
        for (const vector_unit unit : vector_units) {
            if (built_for(unit) && processor_has(unit)) {
                widest = unit;
            }
        }
        return widest;
    }();
    return chosen;
}

const sample_loops& chosen_loops() {
    static const sample_loops loops = loops_for(chosen_vector_unit());
    return loops;
}

}  // namespace tarnvik
