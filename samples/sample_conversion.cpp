/*
 * Sends a trace's samples to the conversion loops chosen for the machine. The dialogue's three
 * format codes pick a loop each, and every other readable format goes through one loop that takes
 * the format itself. The size checks are assertions only, so they vanish where NDEBUG is defined.
 */
#include "samples/sample_conversion.hpp"

#include <cassert>

#include "samples/sample_loops.hpp"

namespace tarnvik {

void convert_trace_samples(int format_code, std::size_t count, std::span<const std::uint8_t> in,
                           std::span<std::uint8_t> out) {
    assert(count * output_sample_size <= out.size());
    // Input size follows the format: 2 bytes a sample for 16-bit integers, 4 for the other two
    // formats.
    assert(count * static_cast<std::size_t>(bytes_per_sample_for(format_code)) <= in.size());
    switch (format_code) {
        case format_ibm_float:
            chosen_loops().ibm_float(in.data(), out.data(), count);
            break;
        case format_int32:
            chosen_loops().int32(in.data(), out.data(), count);
            break;
        case format_int16:
            chosen_loops().int16(in.data(), out.data(), count);
            break;
        default:
            assert(false && "format code refused when the reel header was read");
    }
}

void convert_samples(sample_format format, std::size_t count, std::span<const std::uint8_t> in,
                     std::span<std::uint8_t> out) {
    assert(readable_format(format.code));
    assert(count * output_sample_size <= out.size());
    // Here the input size comes from sample_size, which covers every readable format, not only the
    // dialogue's three.
    assert(count * static_cast<std::size_t>(sample_size(format.code)) <= in.size());
    chosen_loops().any_format(format, in.data(), out.data(), count);
}

}  // namespace tarnvik
