// One sample of any readable format computed another way than the block
// loops: the bytes gathered most significant first whatever the file's
// order, the integer value taken exactly in long double (which holds 64
// bits) and rounded once to a single; IBM floats by ibm_reference_bits.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "samples/sample_format.hpp"
#include "support/ibm_reference.hpp"

namespace tarnvik::testing {

static_assert(std::numeric_limits<long double>::digits >= 64,
              "the reference needs every 64-bit integer exactly");

inline std::uint32_t sample_reference_bits(sample_format format, const std::uint8_t* bytes) {
    const int size = sample_size(format.code);
    std::uint64_t word = 0;
    for (int i = 0; i < size; ++i) {
        word = word << 8 | bytes[format.order == byte_order::big_endian ? i : size - 1 - i];
    }
    long double value = static_cast<long double>(word);
    switch (format.code) {
        case format_ibm_float:
            return ibm_reference_bits<long double>(static_cast<std::uint32_t>(word));
        case format_ieee_float32:
            return static_cast<std::uint32_t>(word);
        case format_ieee_float64:
            value = std::bit_cast<double>(word);
            break;
        case format_int32:
        case format_int16:
        case format_int24:
        case format_int8:
        case format_int64:
            // Two's complement: a set top bit stands for -2^(8 size).
            if (word >> (8 * size - 1) != 0) {
                value -= std::ldexp(1.0L, 8 * size);
            }
            break;
        default:
            break;
    }
    return std::bit_cast<std::uint32_t>(static_cast<float>(value));
}

}  // namespace tarnvik::testing
