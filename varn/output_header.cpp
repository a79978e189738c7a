/*
 * Builds a VARN output trace header from a SEG-Y input header and the run's settings, and moves it
 * to and from its byte form. Per trace, fill_output_header copies the words, encode_distance and
 * stamp_record_words add the distance and record words, and finish_output_header, which checks the
 * trace type fill_output_header copied, comes after them. The byte form is the struct's 16-bit
 * words in declaration order, each least significant byte first.
 */
#include "varn/output_header.hpp"

#include <bit>

#include "platform/console.hpp"
#include "varn/conversion_settings.hpp"

namespace tarnvik {

void fill_output_header(const input_trace_header& trace_in, const conversion_settings& settings,
                        output_trace_header& trace_out) {
    trace_out.data_type_code = static_cast<std::uint16_t>(settings.data_type_code);
    // Truncated to the low 16 bits: 70000 channels are written as 4464.
    trace_out.channel_count = static_cast<std::uint16_t>(settings.channel_count);
    // Only ever set: the data type code is the same for the whole run and
    // the record starts at zero.
    if (settings.data_type_code == data_type_cdp_stacked) {
        trace_out.stacked_data_code = stacked_data_code_value;
    }
    // Four-byte SEG-Y fields give only their low half, the two bytes at offset + 2, read
    // big-endian.
    trace_out.field_record_number = be16_at(trace_in, low_half(field_record_number_offset));
    trace_out.field_trace_number = be16_at(trace_in, low_half(field_trace_number_offset));
    trace_out.cdp_number = be16_at(trace_in, low_half(cdp_number_offset));
    trace_out.cdp_trace_number = be16_at(trace_in, low_half(cdp_trace_number_offset));
    trace_out.trace_type = be16_at(trace_in, trace_id_code_offset);
    trace_out.vertical_sum_count = be16_at(trace_in, vertical_sum_offset);
    trace_out.horizontal_stack_count = be16_at(trace_in, horizontal_stack_offset);
    trace_out.delay_time = be16_at(trace_in, delay_time_offset);
    // Replaces the copied delay with its value in milliseconds after the time scalar from bytes
    // 215-216.
    if (settings.scale_delay) {
        // The scan has refused a delay that scales to no whole word.
        const scaled_delay d = scale_delay(as_signed(trace_out.delay_time),
                                           as_signed(be16_at(trace_in, time_scalar_offset)));
        trace_out.delay_time = static_cast<std::uint16_t>(d.milliseconds);
    }
    trace_out.sample_count = be16_at(trace_in, trace_sample_count_offset);
    trace_out.sample_interval = be16_at(trace_in, trace_interval_offset);
}

void stamp_record_words(std::int32_t current_ssn, output_trace_header& trace_out) {
    trace_out.ssn = static_cast<std::uint16_t>(current_ssn);
    // Cleared here so a flag set on a reused header for an earlier trace does not carry over;
    // record counting sets it afterwards.
    trace_out.end_of_record_flag = 0;
    trace_out.word_92 = 0;
}

void finish_output_header(console& con, output_trace_header& trace_out) {
    trace_out.header_marker = header_marker_value;
    const std::int16_t type = as_signed(trace_out.trace_type);
    // Compared as signed: code 0xFFFF is reported as -1 and, like 0 or 3, becomes 1.
    if (type != 1 && type != 2) {
        if (con.running_text) {
            print(con, "Undefined trace type found(%d)-Setting to 1 = seismic data\n", type);
        }
        trace_out.trace_type = 1;
    }
}

void encode_output_header(const output_trace_header& trace_out,
                          std::span<std::uint8_t, output_header_size> bytes) {
    // Word i becomes bytes 2i and 2i+1, low byte first, whatever the host's byte order.
    const auto words = std::bit_cast<std::array<std::uint16_t, output_header_size / 2>>(trace_out);
    for (std::size_t i = 0; i < words.size(); ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(words[i]);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
    }
}

void decode_output_header(std::span<const std::uint8_t, output_header_size> bytes,
                          output_trace_header& trace_out) {
    std::array<std::uint16_t, output_header_size / 2> words{};
    for (std::size_t i = 0; i < words.size(); ++i) {
        words[i] = static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    // Inverse of encode_output_header: the same bytes decode and encode back unchanged.
    trace_out = std::bit_cast<output_trace_header>(words);
}

}  // namespace tarnvik
