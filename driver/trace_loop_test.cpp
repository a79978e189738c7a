/*
 * Unit tests for three per-trace steps of the trace loop: choose_sample_count's choice between the
 * trace's and the reel's sample count, record counting through stamp_record_words and
 * advance_record, and apply_fixed_length's cutting or padding. Each test builds its own
 * record_state, settings and output header, and needs no file. The sample count test also checks
 * the console text the step prints.
 */
#include "driver/trace_loop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/test_console.hpp"

namespace tarnvik {
namespace {

// One sample count case: the trace header's count and interval, whether the count is forced, the
// count and interval expected after the call, and the console text expected.
struct count_case {
    std::uint16_t trace_count;
    std::uint16_t trace_interval;
    bool force;
    std::uint16_t count;
    std::uint16_t interval;
    const char* text;
};

TEST(SampleCountDecision, ReelCountReplacesAMismatchUnlessForced) {
    reel_summary reel;
    reel.samples_per_trace = 1500;
    reel.sample_interval = 2000;
    // With the reel at 1500 samples, an unforced 1000 is replaced by 1500 and its interval by the
    // reel's 2000. A forced count stays as it is. 0xFFFF prints as "-1 " because the count is
    // printed through as_signed.
    const count_case cases[] = {
        // A matching count keeps the trace's own interval, silently.
        {1500, 4000, false, 1500, 4000, "1500 "},
        {1000, 4000, false, 1500, 2000,
         "Trace header # samples != reel header # samples. Setting to reel header value.\n1500 "},
        {1000, 4000, true, 1000, 4000, "1000 "},
        {0, 4000, true, 0, 4000, "0 "},
        {0xFFFF, 4000, true, 0xFFFF, 4000, "-1 "},
    };
    for (const count_case& c : cases) {
        conversion_settings settings;
        settings.force_trace_sample_count = c.force;
        output_trace_header trace_out{};
        trace_out.sample_count = c.trace_count;
        trace_out.sample_interval = c.trace_interval;
        testing::test_console console;
        choose_sample_count(console.con(), reel, settings, trace_out);
        EXPECT_EQ(trace_out.sample_count, c.count);
        EXPECT_EQ(trace_out.sample_interval, c.interval);
        EXPECT_EQ(console.text(), c.text);
    }
}

// Each trace is stamped before advance_record, so it carries the SSN it was stamped with. The
// third trace of each record reaches the channel count of 3, gets the end flag, and moves the SSN
// on by one.
TEST(RecordCounting, ThreeChannelsFromSsn100) {
    record_state record;
    record.current_ssn = 100;
    output_trace_header trace_out{};
    std::vector<int> ssns;
    std::vector<int> flags;
    for (int trace = 0; trace < 7; ++trace) {
        stamp_record_words(record.current_ssn, trace_out);
        advance_record(3, record, trace_out);
        ssns.push_back(as_signed(trace_out.ssn));
        flags.push_back(trace_out.end_of_record_flag);
    }
    EXPECT_EQ(ssns, (std::vector<int>{100, 100, 100, 101, 101, 101, 102}));
    EXPECT_EQ(flags, (std::vector<int>{0, 0, 1, 0, 0, 1, 0}));
    EXPECT_EQ(record.current_ssn, 102);
}

// With one channel, every trace ends a record. The 32-bit SSN goes from 32767 to 32768, and the
// 16-bit word keeps its low bits 0x8000, which reads signed as -32768.
TEST(RecordCounting, SsnWordKeepsTheLow16Bits) {
    record_state record;
    record.current_ssn = 32767;
    output_trace_header trace_out{};
    advance_record(1, record, trace_out);
    stamp_record_words(record.current_ssn, trace_out);
    EXPECT_EQ(record.current_ssn, 32768);
    EXPECT_EQ(as_signed(trace_out.ssn), -32768);
}

TEST(FixedLength, CutsOrPadsWithZeros) {
    // Room for 3000 four-byte samples, filled with 0x77 so that any cleared byte stands out.
    std::vector<std::uint8_t> samples(4 * 3000, 0x77);
    conversion_settings settings;
    settings.fixed_length = true;
    output_trace_header trace_out{};

    // Padding 1500 samples to 2000 zeroes bytes 6000 through 7999, and leaves byte 5999 and byte
    // 8000 as they were.
    settings.fixed_length_samples = 2000;
    trace_out.sample_count = 1500;
    apply_fixed_length(settings, trace_out, samples);
    EXPECT_EQ(trace_out.sample_count, 2000);
    EXPECT_EQ(samples[4 * 1500 - 1], 0x77);
    EXPECT_TRUE(std::all_of(samples.begin() + 4 * 1500, samples.begin() + 4 * 2000,
                            [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(samples[4 * 2000], 0x77);

    std::fill(samples.begin(), samples.end(), std::uint8_t{0x77});
    // Cutting from 1500 to 1000 only lowers the count.
    settings.fixed_length_samples = 1000;
    trace_out.sample_count = 1500;
    apply_fixed_length(settings, trace_out, samples);
    EXPECT_EQ(trace_out.sample_count, 1000);
    EXPECT_EQ(samples[4 * 1000], 0x77);  // dropped from the output, not cleared

    // With fixed_length off, the call returns before it changes the count.
    settings.fixed_length = false;
    trace_out.sample_count = 1500;
    apply_fixed_length(settings, trace_out, samples);
    EXPECT_EQ(trace_out.sample_count, 1500);
}

}  // namespace
}  // namespace tarnvik
