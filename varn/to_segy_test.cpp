#include "varn/to_segy.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/system.hpp"
#include "segy/suggestions.hpp"
#include "support/test_console.hpp"
#include "varn/conversion_settings.hpp"
#include "varn/distance.hpp"

namespace tarnvik {
namespace {

// A VARN header as the converter writes one, with the words given.
output_trace_header varn_header(std::int32_t samples, std::int32_t channels, std::int32_t ssn,
                                bool ends, std::int32_t field_record) {
    output_trace_header h{};
    h.sample_count = static_cast<std::uint16_t>(samples);
    h.sample_interval = 2000;
    h.channel_count = static_cast<std::uint16_t>(channels);
    h.ssn = static_cast<std::uint16_t>(ssn);
    h.end_of_record_flag = ends ? 1 : 0;
    h.field_record_number = static_cast<std::uint16_t>(field_record);
    h.header_marker = header_marker_value;
    h.trace_type = 1;
    h.distance_multiplier = 10000;
    return h;
}

// Every word that came from a SEG-Y field comes back from the field it
// goes to: written as SEG-Y, then read as the converter reads a trace
// header, a VARN header gives the same words.
TEST(ToSegy, EveryWordComesBackFromItsField) {
    std::mt19937 random(20261214);
    conversion_settings settings;
    settings.distances_valid = true;  // 32-bit integers
    settings.scale_delay = true;
    const segy_plan plan;
    testing::test_console console;
    for (int i = 0; i < 2000; ++i) {
        output_trace_header h{};
        const auto word = [&] { return static_cast<std::uint16_t>(random()); };
        h.field_record_number = word();
        h.field_trace_number = word();
        h.cdp_number = word();
        h.cdp_trace_number = word();
        h.trace_type = static_cast<std::uint16_t>(1 + random() % 2);
        h.vertical_sum_count = word();
        h.horizontal_stack_count = word();
        h.delay_time = word();
        h.sample_count = static_cast<std::uint16_t>(random() % 32768);
        h.sample_interval = word();
        // A whole distance, scaled as the converter scales it.
        const scaled_distance d =
            scale_distance(static_cast<float>(static_cast<std::int32_t>(random() % 64001) - 32000));
        h.source_receiver_distance = static_cast<std::uint16_t>(d.scaled);
        h.distance_multiplier = d.multiplier;
        input_trace_header written;
        write_trace_header(h, plan, i + 1, written.bytes);
        output_trace_header back{};
        fill_output_header(written, settings, back);
        encode_distance(console.con(), written, settings, back);
        SCOPED_TRACE(i);
        EXPECT_EQ(back.field_record_number, h.field_record_number);
        EXPECT_EQ(back.field_trace_number, h.field_trace_number);
        EXPECT_EQ(back.cdp_number, h.cdp_number);
        EXPECT_EQ(back.cdp_trace_number, h.cdp_trace_number);
        EXPECT_EQ(back.trace_type, h.trace_type);
        EXPECT_EQ(back.vertical_sum_count, h.vertical_sum_count);
        EXPECT_EQ(back.horizontal_stack_count, h.horizontal_stack_count);
        EXPECT_EQ(back.delay_time, h.delay_time);
        EXPECT_EQ(back.sample_count, h.sample_count);
        EXPECT_EQ(back.sample_interval, h.sample_interval);
        EXPECT_EQ(back.source_receiver_distance, h.source_receiver_distance);
        EXPECT_EQ(back.distance_multiplier, h.distance_multiplier);
        // The SSN, sign-extended into the energy source point number.
        EXPECT_EQ(be32_at(written, 16), static_cast<std::uint32_t>(as_signed(h.ssn)));
        EXPECT_EQ(be32_at(written, 0), static_cast<std::uint32_t>(i + 1));
    }
}

// Distances that are no whole number go as IBM floats, which the
// converter reads back to the same words.
TEST(ToSegy, DistancesNoWholeNumberComeBackAsIbmFloats) {
    conversion_settings settings;
    settings.distances_valid = true;
    settings.distances_ibm_float = true;
    segy_plan plan;
    plan.distances_ibm = true;
    testing::test_console console;
    for (const float distance :
         {12.5F, -0.125F, 999.75F, 31999.5F, 1.0F, -7.0F, 0.0625F, 32000.0F, -32000.0F}) {
        SCOPED_TRACE(distance);
        const scaled_distance d = scale_distance(distance);
        output_trace_header h = varn_header(1, 1, 1, true, 1);
        h.source_receiver_distance = static_cast<std::uint16_t>(d.scaled);
        h.distance_multiplier = d.multiplier;
        input_trace_header written;
        write_trace_header(h, plan, 1, written.bytes);
        output_trace_header back{};
        encode_distance(console.con(), written, settings, back);
        EXPECT_EQ(back.source_receiver_distance, h.source_receiver_distance);
        EXPECT_EQ(back.distance_multiplier, h.distance_multiplier);
    }
}

// The reel header says what the plan decided, where the converter's own
// reading finds it, revision 2.0 and the byte order constant with it.
TEST(ToSegy, TheReelHeaderReadsBackAsPlanned) {
    segy_plan plan;
    plan.format = segy_format_ibm;
    plan.samples_per_trace = 1500;
    plan.sample_interval = 4000;
    plan.traces_per_record = 61;
    plan.sorting_code = sorting_code_of_data_type(2);
    plan.fixed_length = true;
    std::array<std::uint8_t, reel_header_size> reel{};
    write_reel_header(plan, std::span(reel).subspan<segy_text_size, segy_binary_size>());
    const reel_reading read = read_reel_fields(reel, byte_order::big_endian);
    EXPECT_EQ(read.format_code, 1);
    EXPECT_EQ(read.samples_per_trace, 1500);
    EXPECT_EQ(read.sample_interval, 4000);
    EXPECT_EQ(read.traces_per_record, 61);
    EXPECT_EQ(read.sorting_code, 4);
    EXPECT_EQ(read.revision, 0x0200);
    EXPECT_EQ(read.extended_headers, 0);
    EXPECT_EQ((std::array<std::uint8_t, 4>{reel[3296], reel[3297], reel[3298], reel[3299]}),
              (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(reel[3502] << 8 | reel[3503], 1);  // every trace of the reel's count
    // The sorting code for each data type, and the converter's reading of
    // it back.
    for (const std::int32_t data_type : {0, 1, 2}) {
        EXPECT_EQ(data_type_of_sorting(sorting_code_of_data_type(data_type)), data_type);
    }
    EXPECT_EQ(sorting_code_of_data_type(4), -1);
}

// The textual header is EBCDIC, as the system's own code page 037 reads
// it: 40 lines of 80, the first two saying where the file came from, the
// last two as revision 2.0 asks; a character EBCDIC lacks becomes '?'.
TEST(ToSegy, TheTextualHeaderIsEbcdic) {
    std::array<std::string, 256> characters;
    if (!ebcdic_characters(characters)) {
        GTEST_SKIP() << "this system decodes no EBCDIC";
    }
    varn_facts facts;
    facts.traces = 96;
    segy_plan plan;
    plan.samples_per_trace = 1000;
    plan.sample_interval = 2000;
    plan.fixed_length = true;
    std::array<std::uint8_t, segy_text_size> text{};
    write_textual_header(facts, plan, "dir/line-7_{x}\xC3\xA9.varn", text);
    std::string decoded;
    for (const std::uint8_t b : text) {
        decoded += characters[b];
    }
    ASSERT_EQ(decoded.size(), 3200U);
    const auto line = [&](int n) {
        return decoded.substr(80 * static_cast<std::size_t>(n - 1), 80);
    };
    EXPECT_EQ(line(1).substr(0, 34), "C 1 CONVERTED FROM VARN BY TARNVIK");
    EXPECT_EQ(line(2).substr(0, 29), "C 2 FROM dir/line-7_{x}??.var");
    EXPECT_EQ(line(3).substr(0, 75),
              "C 3 96 TRACES, 1000 SAMPLES PER TRACE, SAMPLE INTERVAL 2000 MICROSECONDS   ");
    EXPECT_EQ(line(39).substr(0, 16), "C39 SEG-Y_REV2.0");
    EXPECT_EQ(line(40).substr(0, 22), "C40 END TEXTUAL HEADER");
    for (char c = ' '; c < 0x7F; ++c) {
        EXPECT_EQ(characters[ebcdic_of(c)], std::string(1, c)) << c;
    }
}

// Samples go big-endian as they are (format 5), or as IBM floats, what
// that did to them counted.
TEST(ToSegy, SamplesGoBigEndianOrAsIbmFloats) {
    const std::array<float, 5> values = {1.0F, -118.625F, std::bit_cast<float>(0x3F800001u),
                                         std::numeric_limits<float>::infinity(),
                                         std::numeric_limits<float>::quiet_NaN()};
    std::array<std::uint8_t, 20> in{};
    std::memcpy(in.data(), values.data(), in.size());  // least significant byte first here
    std::array<std::uint8_t, 20> out{};
    ibm_tally tally;
    write_samples(in, segy_format_ieee, out, tally);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(values[i]);
        EXPECT_EQ(std::uint32_t{out[4 * i]} << 24 | std::uint32_t{out[4 * i + 1]} << 16 |
                      std::uint32_t{out[4 * i + 2]} << 8 | out[4 * i + 3],
                  bits);
    }
    EXPECT_EQ(tally.rounded + tally.infinite + tally.not_a_number, 0);
    write_samples(in, segy_format_ibm, out, tally);
    EXPECT_EQ((std::array<std::uint8_t, 4>{out[0], out[1], out[2], out[3]}),
              (std::array<std::uint8_t, 4>{0x41, 0x10, 0x00, 0x00}));
    EXPECT_EQ((std::array<std::uint8_t, 4>{out[12], out[13], out[14], out[15]}),
              (std::array<std::uint8_t, 4>{0x7F, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(tally.rounded, 1);
    EXPECT_EQ(tally.infinite, 1);
    EXPECT_EQ(tally.not_a_number, 1);
}

// A VARN file's records, as their words make them, decide the reel's
// traces per record and what the converter reads back: the same records
// and SSNs, or the options that read them back so, or none.
TEST(ToSegy, WhatIsReadBackFollowsTheRecords) {
    struct trace {
        std::int32_t channels;
        std::int32_t ssn;
        bool ends;
        std::int32_t field_record;
        std::int32_t data_type = 0;
    };
    struct back_case {
        const char* what;
        std::vector<trace> traces;
        std::int32_t traces_per_record;
        bool same;
        const char* options;
    };
    const back_case cases[] = {
        {"records of 2, SSNs from the first field record",
         {{2, 5, false, 5}, {2, 5, true, 5}, {2, 6, false, 6}, {2, 6, true, 6}},
         2,
         true,
         ""},
        {"the last record cut short, as records of one size leave it",
         {{2, 5, false, 5}, {2, 5, true, 5}, {2, 6, false, 6}},
         2,
         true,
         ""},
        {"records of their own sizes, one per field record",
         {{1, 5, true, 5}, {3, 6, false, 6}, {3, 6, false, 6}, {3, 6, true, 6}},
         1,
         true,
         ""},
        {"two of their own sizes, the last shorter: the reel keeps them apart",
         {{3, 1, false, 1}, {3, 1, false, 1}, {3, 1, true, 1}, {2, 2, false, 2}, {2, 2, true, 2}},
         2,
         true,
         ""},
        {"SSNs from 32766, the last at the word's most",
         {{1, 32766, true, 32766}, {1, 32767, true, 32767}},
         1,
         true,
         ""},
        {"SSNs from 500", {{1, 500, true, 5}, {1, 501, true, 6}}, 1, false, "--ssn 500"},
        {"data type 3, which no sorting code gives",
         {{1, 5, true, 5, 3}, {1, 6, true, 6, 3}},
         1,
         false,
         "--data-type 3"},
        {"data types 1 and 2, which no option gives",
         {{1, 5, true, 5, 1}, {1, 6, true, 6, 2}},
         1,
         false,
         ""},
        {"SSNs the field record numbers",
         {{1, 7, true, 7}, {2, 3, false, 3}, {2, 3, true, 3}},
         1,
         false,
         "--ssn field-records"},
        {"records of 2 merging field records",
         {{2, 1, false, 1}, {2, 1, true, 2}, {2, 2, false, 3}, {2, 2, true, 4}},
         2,
         false,
         "--channels 2"},
        {"SSNs neither counting up nor the field record numbers",
         {{1, 9, true, 1}, {1, 4, true, 2}},
         1,
         false,
         ""},
    };
    for (const back_case& c : cases) {
        SCOPED_TRACE(c.what);
        varn_facts facts;
        for (const trace& t : c.traces) {
            output_trace_header h = varn_header(4, t.channels, t.ssn, t.ends, t.field_record);
            h.data_type_code = static_cast<std::uint16_t>(t.data_type);
            note_for_segy(facts, h);
        }
        end_for_segy(facts);
        const segy_plan plan = plan_segy(facts, segy_format_ieee);
        EXPECT_EQ(plan.traces_per_record, c.traces_per_record);
        const reading_back back = read_back(facts, plan);
        EXPECT_EQ(back.same, c.same) << back.why;
        EXPECT_EQ(back.options, c.options) << back.why;
    }
}

}  // namespace
}  // namespace tarnvik
