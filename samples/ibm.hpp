// IBM System/360 hexadecimal floating point to IEEE 754 single precision.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tarnvik {

// The number of leading zero bits of a 24-bit IBM fraction (24 for zero),
// by halving steps: integer operations with no branches, so that it
// vectorises on any vector unit.
constexpr std::uint32_t fraction_leading_zeros(std::uint32_t fraction) {
    std::uint32_t m = fraction << 8;
    std::uint32_t zeros = 0;
    std::uint32_t step = (m >> 16) == 0 ? 16u : 0u;
    zeros += step;
    m <<= step;
    step = (m >> 24) == 0 ? 8u : 0u;
    zeros += step;
    m <<= step;
    step = (m >> 28) == 0 ? 4u : 0u;
    zeros += step;
    m <<= step;
    step = (m >> 30) == 0 ? 2u : 0u;
    zeros += step;
    m <<= step;
    step = (m >> 31) == 0 ? 1u : 0u;
    return zeros + step;
}

// The IEEE single bit pattern for one IBM word, given the number of leading
// zero bits of its fraction. Integer operations only and no branches.
constexpr std::uint32_t ibm_to_ieee_bits(std::uint32_t ibm, std::uint32_t zeros) {
    const std::uint32_t sign = ibm & 0x80000000u;
    const std::uint32_t exponent = (ibm >> 24) & 0x7Fu;  // power of 16, excess 64
    const std::uint32_t fraction = ibm & 0x00FFFFFFu;    // radix point left of bit 23

    // The fraction shifted to put its leading one at bit 23.
    const std::uint32_t significand = (fraction << (zeros & 31u)) & 0x00FFFFFFu;
    // 16^(e-64) is 2^(4e-256); the leading one sits zeros+1 bits right of the
    // radix point; 127 is the IEEE bias.
    const std::int32_t biased =
        4 * static_cast<std::int32_t>(exponent) - 130 - static_cast<std::int32_t>(zeros);

    const std::uint32_t normal =
        sign | (static_cast<std::uint32_t>(biased) << 23) | (significand & 0x007FFFFFu);
    const std::uint32_t infinite = sign | 0x7F800000u;
    // Below the normal range the significand moves right by 1 - biased bits,
    // dropping what falls off; beyond 23 bits nothing is left.
    const std::int32_t wanted_shift = 1 - biased;
    const std::uint32_t shift = static_cast<std::uint32_t>(wanted_shift < 31 ? wanted_shift : 31);
    const std::uint32_t subnormal = sign | (significand >> (shift & 31u));

    const std::uint32_t finite = biased >= 1 ? normal : subnormal;
    const std::uint32_t nonzero = biased >= 255 ? infinite : finite;
    return (exponent == 0 || fraction == 0) ? 0u : nonzero;
}

// The IEEE single bit pattern for one IBM word W (first file byte most
// significant). Exact whenever the value lies in the normal single range
// [2^-126, 2^128). Outside it: a magnitude of 2^128 or more gives infinity
// with the value's sign; a smaller non-zero magnitude gives the subnormal
// truncated toward zero, keeping the sign (so -0.0 when nothing is left).
// Both IBM zeros (exponent field 0 or fraction 0) give +0.0. Never a NaN.
constexpr std::uint32_t ibm_to_ieee_bits(std::uint32_t ibm) {
    return ibm_to_ieee_bits(ibm, fraction_leading_zeros(ibm & 0x00FFFFFFu));
}

// The largest IBM magnitude, about 7.24e75, which every infinity becomes.
inline constexpr std::uint32_t ibm_largest = 0x7FFFFFFFu;

// What becomes of an IEEE single written as IBM.
enum class ibm_writing {
    exact,         // the value, every bit kept (a single of 21 significant bits or fewer)
    rounded,       // the nearest IBM value, ties to even
    infinite,      // an infinity: the largest IBM magnitude, with its sign
    not_a_number,  // a NaN: 0
};

// The IBM word (most significant byte first in the file) of an IEEE single
// `bits`, and `how` it was written. Every finite single lies well inside
// IBM's range (about 5.4e-79 to 7.2e75), so none is limited: a single's 24
// significant bits fit an IBM fraction where its hexadecimal exponent
// leaves them room, and are rounded to the nearest 21 to 23 otherwise. A
// zero keeps its sign bit (IBM reads either zero as 0).
constexpr std::uint32_t ieee_to_ibm_bits(std::uint32_t bits, ibm_writing& how) {
    const std::uint32_t sign = bits & 0x80000000u;
    const std::uint32_t biased = (bits >> 23) & 0xFFu;
    const std::uint32_t mantissa = bits & 0x007FFFFFu;
    if (biased - 1u < 0xFEu) {
        // A normal single, 24 significant bits: they move right by 0 to 3
        // bits, so that the power of two left is a power of sixteen, and
        // are rounded to the nearest, ties to even. No branch: the samples
        // of a trace take every path at random.
        const std::uint32_t significand = mantissa | 0x00800000u;
        const std::uint32_t dropped = (126u - biased) & 3u;
        const std::uint32_t kept = significand >> dropped;
        const std::uint32_t rest = significand & ((1u << dropped) - 1u);
        const std::uint32_t half = (1u << dropped) >> 1;
        const std::uint32_t up = static_cast<std::uint32_t>(
            (rest > half) | ((rest == half) & (dropped != 0) & ((kept & 1u) != 0)));
        // Rounding up never carries out of the fraction: with no bit
        // dropped nothing rounds, and with one or more the bits kept are
        // below 2^23, so at most 2^23 after.
        const std::uint32_t fraction = kept + up;
        // 4(E - 64) - 24 = biased - 150 + dropped.
        const std::uint32_t exponent = (biased + dropped - 126u + 256u) / 4u;
        how = rest != 0 ? ibm_writing::rounded : ibm_writing::exact;
        return sign | exponent << 24 | fraction;
    }
    how = ibm_writing::exact;
    if (biased == 0xFF) {
        how = mantissa == 0 ? ibm_writing::infinite : ibm_writing::not_a_number;
        return mantissa == 0 ? (sign | ibm_largest) : 0u;
    }
    if (mantissa == 0) {
        return sign;
    }
    // A subnormal, of fewer significant bits, as 2^-149 times them: they
    // move to the top of the fraction, then right to a power of sixteen,
    // rounded where bits fall off.
    const auto length = static_cast<std::int32_t>(32 - std::countl_zero(mantissa));
    const std::int32_t highest = 24 - length;
    const std::int32_t shift = highest - ((highest - 3) & 3);  // -149 + 24 - shift = 0 mod 4
    std::uint32_t fraction = 0;
    if (shift >= 0) {
        fraction = mantissa << shift;
    } else {
        const auto dropped = static_cast<std::uint32_t>(-shift);
        const std::uint32_t kept = mantissa >> dropped;
        const std::uint32_t rest = mantissa & ((1u << dropped) - 1u);
        const std::uint32_t half = 1u << (dropped - 1u);
        fraction = kept + ((rest > half || (rest == half && (kept & 1u) != 0)) ? 1u : 0u);
        how = rest != 0 ? ibm_writing::rounded : ibm_writing::exact;
    }
    // At most one bit falls off (a shift of -1), from fewer than 24, so
    // rounding up never carries out of the fraction here either.
    const std::int32_t exponent = (-149 + 24 - shift) / 4 + 64;
    return sign | static_cast<std::uint32_t>(exponent) << 24 | fraction;
}

// Converts one 4-byte IBM value in place: the slot holds the value in file
// order before, and the IEEE single least significant byte first after.
void ibm_to_ieee(std::span<std::uint8_t, 4> slot);

// Converts count IBM values, 4 bytes each in file order, into IEEE singles,
// 4 bytes each least significant first, with the widest vector unit the
// machine has (sample_loops.hpp).
void ibm_block_to_ieee(const std::uint8_t* in, std::uint8_t* out, std::size_t count);

}  // namespace tarnvik
