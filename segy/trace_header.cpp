/*
 * Fills a trace header from the input and reverses each field's bytes in place, stepping through
 * the field widths table.
 */
#include "segy/trace_header.hpp"

#include <algorithm>

#include "platform/block_files.hpp"

namespace tarnvik {

read_outcome read_trace_header(input_file& input, input_trace_header& header) {
    const read_outcome got = read_bytes(input, trace_header_size);
    // A short read leaves the header as it was; the caller learns of the end from the outcome.
    if (got.bytes.size() == trace_header_size) {
        std::copy(got.bytes.begin(), got.bytes.end(), header.bytes.begin());
    }
    return got;
}

namespace {

constexpr std::size_t sum_of_widths() {
    std::size_t sum = 0;
    for (const std::uint8_t width : trace_header_field_widths) {
        sum += width;
    }
    return sum;
}
// Widths that sum to 240 keep the reversing walk within the header's bytes.
static_assert(sum_of_widths() == trace_header_size);
static_assert(std::ranges::all_of(trace_header_field_widths,
                                  [](std::uint8_t width) { return width == 2 || width == 4; }),
              "every field is a 2- or 4-byte integer; none is left out");

}  // namespace

void reverse_trace_header_fields(input_trace_header& header) {
    auto field = header.bytes.begin();
    for (const std::uint8_t width : trace_header_field_widths) {
        // Bytes 04 03 02 01 of a 4-byte field become 01 02 03 04.
        std::reverse(field, field + width);
        field += width;
    }
}

}  // namespace tarnvik
