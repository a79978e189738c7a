// Input samples to IEEE singles, written as the output file holds them:
// the dialogue's three big-endian formats, and every readable format in
// either byte order.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "samples/sample_format.hpp"

namespace tarnvik {

// Output samples are IEEE singles least significant byte first: the host's
// own layout, so they are stored as they lie in memory.
static_assert(std::endian::native == std::endian::little,
              "output samples are stored in the host's byte order");

// The largest sample count a trace header word can state (signed 16 bits),
// so every trace that a header can describe fits.
inline constexpr std::size_t sample_buffer_capacity = 32767;

// Every output sample, whatever the input format, is a 4-byte single.
inline constexpr std::size_t output_sample_size = 4;

// Size of one input sample of the dialogue's formats 1, 2 and 3: 2 bytes
// for 2-byte integers, 4 otherwise (sample_size covers every format).
constexpr int bytes_per_sample_for(int format_code) {
    return format_code == format_int16 ? 2 : 4;
}

// Converts the first count samples of `in` (format code 1, 2 or 3, exactly
// as read) into the first 4 * count bytes of `out`: IBM floats exactly
// (ibm.hpp), 32-bit integers rounded to nearest with ties to even, 16-bit
// integers exactly. count is at most sample_buffer_capacity.
void convert_trace_samples(int format_code, std::size_t count, std::span<const std::uint8_t> in,
                           std::span<std::uint8_t> out);

// Converts the first count samples of `in` (a readable format, exactly as
// read: count * sample_size(format.code) bytes) into the first 4 * count
// bytes of `out`. Exact wherever a single holds the value: IBM floats
// (ibm.hpp), IEEE singles (their bits unchanged, NaN payloads and signed
// zeros kept), integers of up to 24 bits. Doubles and integers of 32 and
// 64 bits are rounded to nearest, ties to even; doubles beyond the
// single range become infinities.
void convert_samples(sample_format format, std::size_t count, std::span<const std::uint8_t> in,
                     std::span<std::uint8_t> out);

}  // namespace tarnvik
