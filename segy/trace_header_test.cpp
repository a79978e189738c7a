#include "segy/trace_header.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarnvik {
namespace {

// A little-endian file's trace header reads, once its fields are reversed,
// as the big-endian header the conversion knows: every field the
// conversion or the scan of a file reads, and fields on either side of
// them, each written least significant byte first.
TEST(TraceHeader, ReversedFieldsOfALittleEndianHeaderReadBigEndian) {
    struct field_case {
        std::size_t offset;  // 0-based
        int width;
        std::uint32_t value;
    };
    constexpr field_case fields[] = {
        {0, 4, 0x01020304},                           // SEG-Y bytes 1-4
        {field_record_number_offset, 4, 0x0A0B0C0D},  // 9-12
        {field_trace_number_offset, 4, 0x00001234},   // 13-16
        {cdp_number_offset, 4, 0x11223344},           // 21-24
        {cdp_trace_number_offset, 4, 0x55667788},     // 25-28
        {trace_id_code_offset, 2, 0x0102},            // 29-30
        {vertical_sum_offset, 2, 0x0304},             // 31-32
        {horizontal_stack_offset, 2, 0x0506},         // 33-34
        {34, 2, 0x0708},                              // 35-36
        {distance_offset, 4, 0xC276A000},             // 37-40
        {68, 2, 0xFFFE},                              // 69-70
        {delay_time_offset, 2, 0xFF9C},               // 109-110
        {trace_sample_count_offset, 2, 0x05DC},       // 115-116
        {trace_interval_offset, 2, 0x0FA0},           // 117-118
        {178, 2, 0x0A0B},                             // 179-180
        {180, 4, 0x0C0D0E0F},                         // 181-184
        {200, 2, 0x1112},                             // 201-202
        {204, 4, 0x13141516},                         // 205-208
        {214, 2, 0xFFF6},                             // 215-216
        {218, 4, 0x17181920},                         // 219-222
        {222, 2, 0x2122},                             // 223-224
        {224, 4, 0x23242526},                         // 225-228
        {236, 4, 0x27282930},                         // 237-240
    };
    input_trace_header header;
    for (const field_case& f : fields) {
        for (int i = 0; i < f.width; ++i) {
            header.bytes[f.offset + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(f.value >> (8 * i));
        }
    }
    reverse_trace_header_fields(header);
    for (const field_case& f : fields) {
        SCOPED_TRACE(f.offset + 1);
        EXPECT_EQ(f.width == 4 ? be32_at(header, f.offset) : be16_at(header, f.offset), f.value);
    }
}

// The delay in milliseconds, its time scalar applied where it is one (a
// power of ten, 10 to 10000, multiplying or dividing); whether it is whole
// and fits the VARN delay word.
TEST(TraceHeader, DelaysScaleByTheirTimeScalar) {
    struct delay_case {
        std::int16_t delay, scalar;
        std::int64_t ms;
        bool whole, fits;
    };
    constexpr delay_case cases[] = {
        {10000, -10, 1000, true, true},  {25, 10, 250, true, true},
        {-250, -100, -2, false, true},   {10005, -10, 1000, false, true},
        {5, -10, 0, false, true},        {3, 10000, 30000, true, true},
        {4, 10000, 40000, true, false},  {-4000, 10, -40000, true, false},
        {-3276, 10, -32760, true, true}, {-32768, -1000, -32, false, true},
        {32767, -1, 32767, true, true},  {100, 0, 100, true, true},
        {100, 1, 100, true, true},       {100, 4, 100, true, true},
        {100, 5782, 100, true, true},    {100, -28553, 100, true, true},
        {-32768, 1, -32768, true, true}, {3277, 10, 32770, true, false},
    };
    for (const delay_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.delay) + " with " + std::to_string(c.scalar));
        const scaled_delay d = scale_delay(c.delay, c.scalar);
        EXPECT_EQ(d.milliseconds, c.ms);
        EXPECT_EQ(d.whole, c.whole);
        EXPECT_EQ(d.fits, c.fits);
    }
}

}  // namespace
}  // namespace tarnvik
