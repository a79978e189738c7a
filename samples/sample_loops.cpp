#include "samples/sample_loops.hpp"

#include <bit>
#include <cassert>
#include <cstring>
#include <type_traits>
#include <utility>

#include "samples/ibm.hpp"

// Code for wider vector units is built with GCC for ELF systems, whose
// loaders and stacks keep the alignment such code needs.
#if defined(__x86_64__) && defined(__ELF__) && defined(__GNUC__) && !defined(__clang__)
#define TARNVIK_WIDE_UNITS 1
#define TARNVIK_TARGET_AVX2 __attribute__((target("arch=x86-64-v3")))
#define TARNVIK_TARGET_AVX512 __attribute__((target("arch=x86-64-v4")))
#else
#define TARNVIK_WIDE_UNITS 0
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
            return {ibm_avx2, int32_avx2, int16_avx2, any_avx2};
        case vector_unit::avx512:
            return {ibm_avx512, int32_avx512, int16_avx512, any_avx512};
    }
#else
    (void)unit;
#endif
    return {ibm_baseline, int32_baseline, int16_baseline, any_baseline};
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
