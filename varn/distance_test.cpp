/*
 * Checks the distance encoding against a table of SEG-Y bytes 37-40 in each of the three ways the
 * settings select them, then scale_distance alone at the multiplier thresholds and on NaN. Each
 * table row is written most significant byte first into the input header, passed through
 * encode_distance with a capturing console, and compared on the scaled word, the multiplier and
 * the warning text.
 */
#include "varn/distance.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "segy/trace_header.hpp"
#include "support/test_console.hpp"
#include "varn/conversion_settings.hpp"
#include "varn/output_header.hpp"

namespace tarnvik {
namespace {

// How bytes 37-40 are read: int16 takes only bytes 39-40 as a signed word (distances not valid),
// int32 the whole word as a signed integer, ibm the word as an IBM float.
enum class form { int16, int32, ibm };

struct distance_case {
    form how;
    std::uint32_t bytes;  // SEG-Y bytes 37-40 in file order
    std::int16_t scaled;
    std::uint16_t multiplier;
    // Whether the value passed the limit, so the warning text is expected.
    bool limited;
};

// E.g. int16 0x000000FA is 250, below 1000 but not 100, so multiplier 10 and word 2500; int16
// 0x00008000 is -32768, whose magnitude passes the limit, so it becomes +32000.
constexpr distance_case worked_cases[] = {
    {form::int16, 0x00000000, 0, 10000, false},
    {form::int16, 0x00000005, 5000, 1000, false},
    {form::int16, 0x000000FA, 2500, 10, false},
    {form::int16, 0x123403E8, 1000, 1, false},  // bytes 37-38 are not looked at
    {form::int16, 0x000003E8, 1000, 1, false},
    {form::int16, 0x0000FF38, -2000, 10, false},
    {form::int16, 0x00007FFF, 32000, 1, true},
    {form::int16, 0x00008000, 32000, 1, true},
    {form::int16, 0x00011170, 4464, 1, false},  // 70000 read as its last two bytes
    {form::int32, 0x00000007, 7000, 1000, false},
    {form::int32, 0x00000063, 9900, 100, false},
    {form::int32, 0x00000064, 1000, 10, false},
    {form::int32, 0x0000270F, 9999, 1, false},
    {form::int32, 0x00003A98, 15000, 1, false},
    {form::int32, 0x00007D00, 32000, 1, false},
    {form::int32, 0x00007D01, 32000, 1, true},
    {form::int32, 0x00009C40, 32000, 1, true},
    {form::int32, 0x00011170, 32000, 1, true},
    {form::int32, 0xFFFFFF6A, -1500, 10, false},
    {form::int32, 0xFFFF63C0, 32000, 1, true},  // -40000: limited, positive
    {form::int32, 0x00002710, 10000, 1, false},
    {form::int32, 0x0000000A, 1000, 100, false},
    {form::int32, 0x00000001, 1000, 1000, false},
    {form::ibm, 0x00000000, 0, 10000, false},
    {form::ibm, 0x41100000, 1000, 1000, false},
    {form::ibm, 0x41A00000, 1000, 100, false},
    {form::ibm, 0x41C80000, 1250, 100, false},
    {form::ibm, 0x40B33333, 6999, 10000, false},  // nearest 0.7 is below it: truncated
    {form::ibm, 0xC0400000, -2500, 10000, false},
    {form::ibm, 0xC2640000, -1000, 10, false},
    {form::ibm, 0x434D2800, 1234, 1, false},
    {form::ibm, 0x449C4000, 32000, 1, true},
    {form::ibm, 0x61100000, 32000, 1, true},  // infinite: limited like any large value
    {form::ibm, 0xE1100000, 32000, 1, true},
};

TEST(Distance, WorkedTableInAllThreeForms) {
    for (const distance_case& c : worked_cases) {
        SCOPED_TRACE(::testing::Message()
                     << "form " << static_cast<int>(c.how) << " bytes " << std::hex << c.bytes);
        input_trace_header trace_in;
        // Byte i takes bits 31-24 for i = 0 down to bits 7-0 for i = 3.
        for (int i = 0; i < 4; ++i) {
            trace_in.bytes[distance_offset + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(c.bytes >> (24 - 8 * i));
        }
        conversion_settings settings;
        // int16 rows leave both flags false, so only bytes 39-40 are read.
        settings.distances_valid = c.how != form::int16;
        settings.distances_ibm_float = c.how == form::ibm;
        output_trace_header trace_out{};
        testing::test_console console;
        encode_distance(console.con(), trace_in, settings, trace_out);
        EXPECT_EQ(as_signed(trace_out.source_receiver_distance), c.scaled);
        EXPECT_EQ(trace_out.distance_multiplier, c.multiplier);
        // The two warning parts join with no break between them, as encode_distance prints them.
        EXPECT_EQ(console.text(),
                  c.limited ? "Distance value too big/small --Setting it to 32000" : "");
    }
}

// 1000.0 is not below 1000, so it keeps multiplier 1 and the word 1000; 0.99999994 gets 10000 and
// 9999.4 truncates to 9999.
TEST(Distance, ValuesOnAThresholdTakeTheLowerMultiplier) {
    const std::pair<float, scaled_distance> pairs[] = {
        {1000.0F, {1000, 1, false}},         {100.0F, {1000, 10, false}},
        {10.0F, {1000, 100, false}},         {1.0F, {1000, 1000, false}},
        {10000.0F, {10000, 1, false}},       {32000.0F, {32000, 1, false}},
        {32001.0F, {32000, 1, true}},        {-0.5F, {-5000, 10000, false}},
        {0.99999994F, {9999, 10000, false}},
    };
    for (const auto& [value, expected] : pairs) {
        const scaled_distance got = scale_distance(value);
        EXPECT_EQ(got.scaled, expected.scaled) << value;
        EXPECT_EQ(got.multiplier, expected.multiplier) << value;
        EXPECT_EQ(got.limited, expected.limited) << value;
    }
}

// NaN skips the limit and the magnitude tests: multiplier 10000, the scaled word left at 0, and no
// limited flag, so no warning.
TEST(Distance, NotANumberGivesZeroWithTheLargestMultiplierSilently) {
    const scaled_distance got = scale_distance(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(got.scaled, 0);
    EXPECT_EQ(got.multiplier, 10000);
    EXPECT_FALSE(got.limited);
}

}  // namespace
}  // namespace tarnvik
