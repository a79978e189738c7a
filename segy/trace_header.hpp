// The 240-byte SEG-Y trace header ahead of every input trace, big-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tarnvik {

struct input_file;
struct read_outcome;

inline constexpr std::size_t trace_header_size = 240;

// Offsets within the trace header of the fields the conversion uses.
// 4-byte fields contribute their low-order half, at offset + 2.
inline constexpr std::size_t field_record_number_offset = 8;   // SEG-Y bytes 9-12
inline constexpr std::size_t field_trace_number_offset = 12;   // SEG-Y bytes 13-16
inline constexpr std::size_t cdp_number_offset = 20;           // SEG-Y bytes 21-24
inline constexpr std::size_t cdp_trace_number_offset = 24;     // SEG-Y bytes 25-28
inline constexpr std::size_t trace_id_code_offset = 28;        // SEG-Y bytes 29-30
inline constexpr std::size_t vertical_sum_offset = 30;         // SEG-Y bytes 31-32
inline constexpr std::size_t horizontal_stack_offset = 32;     // SEG-Y bytes 33-34
inline constexpr std::size_t distance_offset = 36;             // SEG-Y bytes 37-40
inline constexpr std::size_t delay_time_offset = 108;          // SEG-Y bytes 109-110
inline constexpr std::size_t trace_sample_count_offset = 114;  // SEG-Y bytes 115-116
inline constexpr std::size_t trace_interval_offset = 116;      // SEG-Y bytes 117-118
inline constexpr std::size_t time_scalar_offset = 214;         // SEG-Y bytes 215-216

// Offset of the low-order half of a 4-byte field.
constexpr std::size_t low_half(std::size_t field_offset) {
    return field_offset + 2;
}

struct input_trace_header {
    std::array<std::uint8_t, trace_header_size> bytes{};
};

// Reads the next 240 bytes of the input into the header. Fewer than 240
// bytes (with no error) is the end of the input; the header is then left
// as it was.
read_outcome read_trace_header(input_file& input, input_trace_header& header);

// The widths of the trace header's fields in file order, SEG-Y bytes 1 to
// 240: integers of 4 and 2 bytes (revision 2 names the last 8 bytes
// unassigned; they are two 4-byte words here).
inline constexpr std::array<std::uint8_t, 91> trace_header_field_widths = {
    4, 4, 4, 4, 4, 4, 4,                                                  // bytes 1-28
    2, 2, 2, 2,                                                           // 29-36
    4, 4, 4, 4, 4, 4, 4, 4,                                               // 37-68
    2, 2,                                                                 // 69-72
    4, 4, 4, 4,                                                           // 73-88
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // 89-134
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // 135-180
    4, 4, 4, 4, 4,                                                        // 181-200
    2, 2, 4, 2, 2, 2, 2, 2,                                               // 201-218
    4, 2, 4, 2, 2,                                                        // 219-232
    4, 4,                                                                 // 233-240
};

// Turns a trace header of a little-endian file into the big-endian order
// the conversion reads: the bytes of each field are reversed, so that
// be16_at and be32_at give its values.
void reverse_trace_header_fields(input_trace_header& header);

// The big-endian 16-bit pattern at a byte offset.
constexpr std::uint16_t be16_at(const input_trace_header& header, std::size_t offset) {
    return static_cast<std::uint16_t>((header.bytes[offset] << 8) | header.bytes[offset + 1]);
}

// The big-endian 32-bit pattern at a byte offset.
constexpr std::uint32_t be32_at(const input_trace_header& header, std::size_t offset) {
    return (std::uint32_t{be16_at(header, offset)} << 16) | be16_at(header, offset + 2);
}

// A 16-bit pattern read as a two's-complement number.
constexpr std::int16_t as_signed(std::uint16_t word) {
    return static_cast<std::int16_t>(word);
}

// A time scalar (SEG-Y bytes 215-216) is a power of ten, 10 to 10000, a
// multiplier when positive, a divisor when negative; 0, 1 and -1 leave the
// times as they stand. Any other value is no scalar (files of revision 0
// give these bytes another meaning, and some writers leave them unset).
constexpr bool is_time_scalar(std::int16_t scalar) {
    const int magnitude = scalar < 0 ? -scalar : scalar;
    return magnitude == 10 || magnitude == 100 || magnitude == 1000 || magnitude == 10000;
}

// The delay (SEG-Y bytes 109-110) in milliseconds, its time scalar applied
// where it is one. `whole` when that is a whole number of milliseconds,
// `fits` when it fits a signed 16-bit word.
struct scaled_delay {
    std::int64_t milliseconds = 0;  // toward zero where not whole
    bool whole = true;
    bool fits = true;
};

constexpr scaled_delay scale_delay(std::int16_t delay, std::int16_t scalar) {
    scaled_delay d;
    if (!is_time_scalar(scalar)) {
        d.milliseconds = delay;
    } else if (scalar > 1) {
        d.milliseconds = std::int64_t{delay} * scalar;
    } else if (scalar < -1) {
        d.milliseconds = std::int64_t{delay} / -std::int64_t{scalar};
        d.whole = std::int64_t{delay} % -std::int64_t{scalar} == 0;
    } else {
        d.milliseconds = delay;
    }
    d.fits = d.milliseconds >= -32768 && d.milliseconds <= 32767;
    return d;
}

}  // namespace tarnvik
