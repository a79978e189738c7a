/*
 * Tests both directions of the IBM conversion. Hand-worked tables cover normal values, both zeros,
 * infinities and subnormals, and one test checks the in-place slot's byte order. Reading is
 * compared over every exponent with an exact long double reference. Writing is checked by
 * rebuilding each IBM word's value and measuring it against the single it came from.
 */
#include "samples/ibm.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "support/ibm_reference.hpp"

namespace tarnvik {
namespace {

// One IBM word in file order, the IEEE single bit pattern it must give, and a label that
// SCOPED_TRACE shows on failure.
struct ibm_case {
    std::uint32_t ibm;
    std::uint32_t ieee;
    const char* what;
};

// Traced for 0x41100000: the exponent field is 65 and the fraction 0x100000 has 3 leading zeros,
// so biased = 4*65 - 130 - 3 = 127 and the significand is 0x800000, giving 0x3F800000, which is
// 1.0.
constexpr ibm_case worked_cases[] = {
    {0x00000000, 0x00000000, "+0"},
    {0x80000000, 0x00000000, "-0 gives +0.0"},
    {0x41100000, 0x3F800000, "1, three normalising shifts"},
    {0xC1100000, 0xBF800000, "-1"},
    {0x42640000, 0x42C80000, "100, one shift"},
    {0x3F800000, 0x3D000000, "0.03125, no shift"},
    {0x40100000, 0x3D800000, "0.0625"},
    {0x411A0000, 0x3FD00000, "1.625"},
    {0xC276A000, 0xC2ED4000, "-118.625"},
    {0x4110000F, 0x3F800078, "every fraction bit kept"},
    {0x41000001, 0x35800000, "2^-20, unnormalised fraction 1"},
    {0x41000000, 0x00000000, "zero fraction"},
    {0xC1000000, 0x00000000, "zero fraction, sign set"},
    {0x00123456, 0x00000000, "exponent field 0"},
    {0x60FFFFFF, 0x7F7FFFFF, "largest value below 2^128"},
    {0x21400000, 0x00800000, "2^-126, smallest normal"},
};

// Traced for 0x21100000: exponent 33 with 3 leading zeros gives biased = 132 - 133 = -1, so the
// significand 0x800000 moves right by 1 - (-1) = 2 bits to 0x200000. For 0x61100000, biased
// reaches 255 and the result is infinity.
constexpr ibm_case out_of_range_cases[] = {
    {0x61100000, 0x7F800000, "2^128 gives +infinity"},
    {0xE1100000, 0xFF800000, "-2^128 gives -infinity"},
    {0x7FFFFFFF, 0x7F800000, "largest IBM value"},
    {0xFFFFFFFF, 0xFF800000, "most negative IBM value"},
    {0x21100000, 0x00200000, "2^-128 as a subnormal"},
    {0xA1100000, 0x80200000, "-2^-128 keeps its sign"},
    {0x20FFFFFF, 0x001FFFFF, "subnormal truncated toward zero"},
    {0x1B800000, 0x00000001, "2^-149, the smallest subnormal"},
    {0x1B7FFFFF, 0x00000000, "just below 2^-149 truncates to +0"},
    {0x81100000, 0x80000000, "far too small and negative gives -0.0"},
    {0x01000001, 0x00000000, "smallest IBM magnitude"},
};

TEST(IbmToIeee, WorkedTable) {
    for (const ibm_case& c : worked_cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ibm_to_ieee_bits(c.ibm), c.ieee);
    }
}

TEST(IbmToIeee, OutOfRangeGivesSignedInfinityOrTruncatedSubnormal) {
    for (const ibm_case& c : out_of_range_cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ibm_to_ieee_bits(c.ibm), c.ieee);
    }
}

TEST(IbmToIeee, InPlaceSlotHoldsTheSingleLeastSignificantByteFirst) {
    // 0xC276A000 is -118.625 in file order; after the call the slot holds its single 0xC2ED4000
    // least significant byte first.
    std::array<std::uint8_t, 4> slot{0xC2, 0x76, 0xA0, 0x00};
    ibm_to_ieee(slot);
    EXPECT_EQ(slot, (std::array<std::uint8_t, 4>{0x00, 0x40, 0xED, 0xC2}));
}

// Every sign and exponent with fractions of every bit length (unnormalised
// ones included) and random ones, against the value computed exactly.
TEST(IbmToIeee, AgreesWithExactReferenceOverEveryExponent) {
    // Four fractions for each bit length: the single bit, all ones up to it, the bit with bit 0,
    // and the top bits down to it. Unnormalised fractions are among them.
    std::vector<std::uint32_t> fractions;
    for (int bit = 0; bit < 24; ++bit) {
        fractions.push_back(1u << bit);
        fractions.push_back((2u << bit) - 1);                        // all ones up to the bit
        fractions.push_back((1u << bit) | 1u);                       // first and last bit
        fractions.push_back(0xFFFFFFu >> (23 - bit) << (23 - bit));  // top bits
    }
    // A fixed seed makes every run check the same words, so a failure repeats.
    std::mt19937 random(20261211);
    for (int i = 0; i < 200; ++i) {
        fractions.push_back(static_cast<std::uint32_t>(random() & 0xFFFFFF));
        // Shifting right by 0 to 23 bits gives random fractions of every length, most of them
        // unnormalised.
        fractions.push_back(static_cast<std::uint32_t>((random() & 0xFFFFFF) >> (random() % 24)));
    }
    int checked = 0;
    // There are 96 structured and 400 random fractions, 496 in all, so 2 signs by 128 exponents by
    // 496 fractions make 126,976 words; the check at the end expects more than 100000.
    for (std::uint32_t sign = 0; sign < 2; ++sign) {
        for (std::uint32_t exponent = 0; exponent < 128; ++exponent) {
            for (const std::uint32_t fraction : fractions) {
                const std::uint32_t ibm = (sign << 31) | (exponent << 24) | (fraction & 0xFFFFFF);
                ASSERT_EQ(ibm_to_ieee_bits(ibm), testing::ibm_reference_bits<long double>(ibm))
                    << std::hex << "IBM word 0x" << ibm;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 100000);
}

// A single, the IBM word it must become, and how ieee_to_ibm_bits reports the writing.
struct writing_case {
    float value;
    std::uint32_t ibm;
    ibm_writing how;
    const char* what;
};

// IEEE singles written as IBM: exactly where the hexadecimal exponent
// leaves the bits room, else to the nearest, ties to even; infinities as
// the largest magnitude, NaNs as 0.
TEST(IeeeToIbm, WorkedTable) {
    const float infinity = std::numeric_limits<float>::infinity();
    // Traced for 0x3F80000C: biased 127 gives dropped = (126 - 127) & 3 = 3, kept 0x100001, rest 4
    // and half 4. That is a tie with kept odd, so the fraction becomes 0x100002, and the exponent
    // is (127 + 3 - 126 + 256) / 4 = 65, giving 0x41100002.
    const writing_case cases[] = {
        {1.0F, 0x41100000, ibm_writing::exact, "1"},
        {-118.625F, 0xC276A000, ibm_writing::exact, "-118.625"},
        {0.03125F, 0x3F800000, ibm_writing::exact, "0.03125, no shift"},
        {0.0F, 0x00000000, ibm_writing::exact, "+0"},
        {-0.0F, 0x80000000, ibm_writing::exact, "-0 keeps its sign bit"},
        {std::bit_cast<float>(0x3F800001u), 0x41100000, ibm_writing::rounded,
         "1 + 2^-23 rounds down to 1"},
        {std::bit_cast<float>(0x3F800004u), 0x41100000, ibm_writing::rounded,
         "1 + 2^-21, a tie, rounds to the even 1"},
        {std::bit_cast<float>(0x3F80000Cu), 0x41100002, ibm_writing::rounded,
         "1 + 3 * 2^-21, a tie, rounds up to the even"},
        {std::bit_cast<float>(0x3FFFFFFFu), 0x41200000, ibm_writing::rounded,
         "just below 2 rounds up into the next hexadecimal digit"},
        {std::bit_cast<float>(0x7F7FFFFFu), 0x60FFFFFF, ibm_writing::exact,
         "the largest single, below 16^32"},
        {std::bit_cast<float>(0x00000001u), 0x1B800000, ibm_writing::exact,
         "2^-149, the smallest subnormal"},
        {std::bit_cast<float>(0x00400001u), 0x21200000, ibm_writing::rounded,
         "a subnormal of 23 bits, a tie, rounds to the even"},
        {std::bit_cast<float>(0x80400003u), 0xA1200002, ibm_writing::rounded,
         "a negative subnormal, a tie, rounds up to the even"},
        {infinity, 0x7FFFFFFF, ibm_writing::infinite, "+infinity"},
        {-infinity, 0xFFFFFFFF, ibm_writing::infinite, "-infinity"},
        {std::numeric_limits<float>::quiet_NaN(), 0x00000000, ibm_writing::not_a_number, "NaN"},
    };
    for (const writing_case& c : cases) {
        SCOPED_TRACE(c.what);
        ibm_writing how = ibm_writing::exact;
        EXPECT_EQ(ieee_to_ibm_bits(std::bit_cast<std::uint32_t>(c.value), how), c.ibm);
        EXPECT_EQ(how, c.how);
    }
}

// Every finite single comes back from its IBM word as itself where it was
// written exactly, and otherwise within half of the IBM word's last unit,
// the nearest: over every exponent, random significands.
TEST(IeeeToIbm, TheNearestIbmValueOverEveryExponent) {
    std::mt19937 random(20261214);
    int exact = 0;
    for (std::uint32_t biased = 0; biased < 255; ++biased) {
        for (int i = 0; i < 400; ++i) {
            const std::uint32_t bits =
                (static_cast<std::uint32_t>(random() & 1u) << 31) | biased << 23 |
                (static_cast<std::uint32_t>(random()) & 0x7FFFFFu) >> (random() % 24);
            ibm_writing how = ibm_writing::exact;
            const std::uint32_t ibm = ieee_to_ibm_bits(bits, how);
            // Every float converts to long double exactly, so value is the single itself.
            const long double value = std::bit_cast<float>(bits);
            const int exponent = static_cast<int>((ibm >> 24) & 0x7F);
            const std::uint32_t fraction = ibm & 0xFFFFFF;
            // The IBM value is the fraction times 2^(4(E-64)-24), the sign applied afterwards.
            const long double written =
                (ibm >> 31 != 0 ? -1.0L : 1.0L) *
                std::ldexp(static_cast<long double>(fraction), 4 * (exponent - 64) - 24);
            // One unit is the weight of the fraction's last bit at this exponent; the nearest IBM
            // value lies within half a unit of the single.
            const long double unit = std::ldexp(1.0L, 4 * (exponent - 64) - 24);
            // A zero is written as its bare sign with fraction 0, which is not normalised, so
            // zeros are left out of the checks.
            if (value == 0) {
                continue;
            }
            // Normalised means the top hexadecimal digit of the fraction is non-zero.
            ASSERT_GE(fraction, 0x100000u) << std::hex << bits;  // normalised
            ASSERT_LE(std::fabs(written - value), unit / 2) << std::hex << bits;
            if (how == ibm_writing::exact) {
                ASSERT_EQ(written, value) << std::hex << bits;
                // A single written exactly must read back from its IBM word with the same bits.
                ASSERT_EQ(ibm_to_ieee_bits(ibm), bits & (value == 0 ? 0u : 0xFFFFFFFFu))
                    << std::hex << bits;
                ++exact;
            }
        }
    }
    EXPECT_GT(exact, 1000);
}

}  // namespace
}  // namespace tarnvik
