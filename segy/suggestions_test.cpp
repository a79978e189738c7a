#include "segy/suggestions.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "segy/remedies.hpp"

namespace tarnvik {
namespace {

// The trace headers of `traces` traces in field records of `run` traces,
// numbered from `first_record`.
trace_headers headers_of_runs(std::int64_t traces, std::int64_t run, std::int64_t first_record) {
    trace_headers h;
    h.traces = traces;
    const std::int64_t runs = run > 0 ? (traces + run - 1) / run : 0;
    if (traces > 0) {
        widen(h.field_records, first_record);
        widen(h.field_records, first_record + runs - 1);
        h.first_field_record = first_record;
        h.field_record_runs = runs;
        h.first_run_length = runs > 1 ? run : 0;
        if (runs > 1) {
            widen(h.run_lengths, run);
        }
        h.current_run_length = traces - (runs - 1) * run;
    }
    return h;
}

// A scan of a big-endian file of format 1, traces from byte 3600, whose
// traces all read whole: `traces` of them in field records of `run`
// traces, numbered from `first_record`.
segy_scan& scan_of(std::int64_t traces, std::int64_t run, std::int64_t first_record,
                   std::int32_t traces_per_record) {
    static segy_scan scan;
    scan = {};
    scan.size = 3600 + traces * 256;
    scan.dialogue_reel = {4, 2000, traces_per_record, 1, 4};
    scan.big = scan.own = {1, 4, 2000, traces_per_record, 0, 0};
    scan.first_trace = 3600;
    scan.bytes_per_sample = 4;
    scan.by_reel.whole_traces = scan.by_own.whole_traces = traces;
    scan.by_own.own_counts = true;
    scan.headers = scan.other_headers = headers_of_runs(traces, run, first_record);
    return scan;
}

std::string reason(const segy_scan& scan, refusal why) {
    std::array<char, 512> text{};
    describe_refusal(scan, scan.own_counts_better ? scan.by_own : scan.by_reel, why, text);
    return text.data();
}

// A file of headers alone with no traces per record: the channel count
// asked for is at least 1, and the file is refused, there being nothing to
// convert.
TEST(Suggestions, AHeaderOnlyFileIsRefusedButNeverGivenZeroChannels) {
    const segy_scan& scan = scan_of(0, 0, 0, 0);
    const suggested_answers answers = suggest_answers(scan, {});
    EXPECT_TRUE(answers.asks_channels);
    EXPECT_EQ(answers.channels, 1);
    EXPECT_EQ(answers.why_channels, channels_reason::no_field_records);
    EXPECT_EQ(answers.why_force, count_reason::no_traces);
    EXPECT_EQ(answers.why_distances, distances_reason::no_traces);
    EXPECT_EQ(answers.refused, refusal::no_traces);
    EXPECT_EQ(reason(scan, answers.refused),
              "the file holds no traces: it ends with its headers, at byte 3600");
}

// Channels from the field records: the reel's kept unless every record
// holds another number; asked for, the first record's.
TEST(Suggestions, ChannelsFollowTheFieldRecords) {
    struct channel_case {
        const char* what;
        std::int64_t traces, run;
        std::int32_t reel;
        bool asks;
        std::int32_t channels, reported;
        channels_reason why;
    };
    const channel_case cases[] = {
        {"the reel's", 48, 24, 24, false, 0, 0, channels_reason::reel},
        {"records of 12, reel 24", 48, 12, 24, false, 0, 12, channels_reason::field_records},
        {"two records, the last cut short: the reel's", 20, 12, 24, false, 0, 0,
         channels_reason::reel},
        {"two whole records of 12, reel 24", 24, 12, 24, false, 0, 12,
         channels_reason::field_records},
        {"asked: the first record's", 30, 10, 0, true, 10, 0, channels_reason::first_field_record},
        {"asked, one record", 7, 7, 0, true, 7, 0, channels_reason::first_field_record},
    };
    for (const channel_case& c : cases) {
        SCOPED_TRACE(c.what);
        const suggested_answers answers = suggest_answers(scan_of(c.traces, c.run, 5, c.reel), {});
        EXPECT_EQ(answers.asks_channels, c.asks);
        EXPECT_EQ(answers.channels, c.channels);
        EXPECT_EQ(answers.reported_channels, c.reported);
        EXPECT_EQ(answers.why_channels, c.why);
        EXPECT_FALSE(answers.unequal_field_records);
        EXPECT_EQ(answers.refused, refusal::none);
    }
}

// The data type from the reel's trace sorting code (SEG-Y bytes
// 3229-3230): as recorded, CDP ensemble and horizontally stacked tell raw,
// gathered and stacked data; any other code raw data; a given type wins.
TEST(Suggestions, TheDataTypeFollowsTheSortingCode) {
    struct sorting_case {
        std::int32_t sorting;
        std::int32_t data_type;
        data_type_reason why;
    };
    constexpr sorting_case cases[] = {
        {1, 0, data_type_reason::sorting_code},    {2, 1, data_type_reason::sorting_code},
        {4, 2, data_type_reason::sorting_code},    {0, 0, data_type_reason::no_sorting_code},
        {3, 0, data_type_reason::no_sorting_code}, {-1, 0, data_type_reason::no_sorting_code},
        {9, 0, data_type_reason::no_sorting_code},
    };
    for (const sorting_case& c : cases) {
        SCOPED_TRACE(c.sorting);
        segy_scan& scan = scan_of(48, 24, 1, 24);
        scan.own.sorting_code = c.sorting;
        const suggested_answers answers = suggest_answers(scan, {});
        EXPECT_EQ(answers.data_type, c.data_type);
        EXPECT_EQ(answers.why_data_type, c.why);
        answer_choices given;
        given.data_type_given = true;
        given.data_type = 4;
        const suggested_answers chosen = suggest_answers(scan, given);
        EXPECT_EQ(chosen.data_type, 4);
        EXPECT_EQ(chosen.why_data_type, data_type_reason::given);
    }
    // The code is read in the reel's byte order, as a signed word.
    std::array<std::uint8_t, reel_header_size> reel{};
    reel[3228] = 0x00;
    reel[3229] = 0x04;
    EXPECT_EQ(read_reel_fields(reel, byte_order::big_endian).sorting_code, 4);
    EXPECT_EQ(read_reel_fields(reel, byte_order::little_endian).sorting_code, 0x0400);
    reel[3228] = 0xFF;
    reel[3229] = 0xFF;
    EXPECT_EQ(read_reel_fields(reel, byte_order::big_endian).sorting_code, -1);
}

// Runs of 10, 12, 13 and 26 traces: no fixed count keeps them apart, and
// the reel's 61 channels make one record of them all in the dialogue; the
// command line makes a record of each.
TEST(Suggestions, UnequalFieldRecordsRunTogether) {
    segy_scan& scan = scan_of(61, 10, 1, 61);
    widen(scan.headers.run_lengths, 13);
    scan.headers.current_run_length = 26;
    scan.headers.field_record_runs = 4;
    scan.headers.field_records.high = scan.headers.last_field_record = 8;
    const suggested_answers answers = suggest_answers(scan, {});
    EXPECT_TRUE(answers.unequal_field_records);
    EXPECT_EQ(answers.channel_count, 61);
    EXPECT_EQ(answers.records, 1);
    EXPECT_EQ(answers.ssn, 1);
    EXPECT_EQ(answers.last_ssn, 1);

    // 61 traces in records of 25: three records, the last cut short, and
    // the SSN range says so.
    scan.own.traces_per_record = 25;
    const suggested_answers by_25 = suggest_answers(scan, {});
    EXPECT_EQ(by_25.channel_count, 25);
    EXPECT_EQ(by_25.records, 3);
    EXPECT_EQ(by_25.ssn, 1);
    EXPECT_EQ(by_25.last_ssn, 3);
    EXPECT_EQ(by_25.refused, refusal::none);  // the dialogue can only merge them
    EXPECT_FALSE(by_25.records_per_field_record);

    // The command line makes a record of each, its SSNs counted up from
    // the first field record number, or the field record numbers as asked.
    const suggested_answers each = command_line_answers(scan, {});
    EXPECT_TRUE(each.records_per_field_record);
    EXPECT_EQ(each.records, 4);
    EXPECT_EQ(each.record_traces.low, 10);
    EXPECT_EQ(each.record_traces.high, 26);
    EXPECT_EQ(each.ssn, 1);
    EXPECT_EQ(each.last_ssn, 4);
    EXPECT_EQ(each.refused, refusal::none);
    answer_choices numbered;
    numbered.ssn_from_field_records = true;
    const suggested_answers by_number = command_line_answers(scan, numbered);
    EXPECT_TRUE(by_number.ssn_from_field_records);
    EXPECT_EQ(by_number.why_ssn, ssn_reason::field_record_numbers);
    EXPECT_EQ(by_number.field_record_ssns.low, 1);
    EXPECT_EQ(by_number.field_record_ssns.high, 8);
    EXPECT_EQ(by_number.last_ssn, 8);

    // --channels merges them into records of that many traces.
    answer_choices merged;
    merged.channels_given = true;
    merged.channels = 20;
    const suggested_answers by_20 = command_line_answers(scan, merged);
    EXPECT_FALSE(by_20.records_per_field_record);
    EXPECT_EQ(by_20.records, 4);
    EXPECT_EQ(by_20.last_ssn, 4);
    EXPECT_EQ(by_20.refused, refusal::none);

    // A field record of more traces than a record's channel count states is
    // refused; records of the reel's count convert it.
    scan.headers.current_run_length = 40000;
    scan.headers.traces = scan.by_reel.whole_traces = scan.by_own.whole_traces = 40035;
    const suggested_answers too_long = command_line_answers(scan, {});
    EXPECT_EQ(too_long.refused, refusal::field_record_too_long);
    std::array<char, 512> text{};
    describe_command_refusal(scan, {}, nullptr, text);
    EXPECT_EQ(std::string(text.data()),
              "a field record (SEG-Y bytes 9-12) holds 40000 converted traces, more than the "
              "channel count of a VARN record holds (32767): it cannot be one record; "
              "--channels 25 converts it");
    command_choices numbered_too_long;
    numbered_too_long.answers = numbered;
    describe_command_refusal(scan, numbered_too_long, nullptr, text);
    EXPECT_EQ(std::string(text.data()),
              "a field record (SEG-Y bytes 9-12) holds 40000 converted traces, more than the "
              "channel count of a VARN record holds (32767): it cannot be one record; "
              "--channels 25 --ssn 1 converts it");

    // Runs of 10 and a last one of 14 are unequal too; a last one of 6 is
    // taken for a record cut short.
    for (const std::int64_t last : {14, 6}) {
        SCOPED_TRACE(last);
        segy_scan& tail = scan_of(30, 10, 1, 10);
        tail.headers.current_run_length = last;
        EXPECT_EQ(suggest_answers(tail, {}).unequal_field_records, last > 10);
    }
}

// Traces that state other sample counts are read two ways, each with its
// own trace headers: the answers, and the command line's refusals, rest on
// the headers of the reading taken, the better one's or the one an option
// chooses.
TEST(Suggestions, AChosenReadingIsJudgedByItsOwnHeaders) {
    struct reading_case {
        const char* what;
        trace_headers by_reel;  // the own counts read 4 traces, 2 records of 2 from 1
        bool force_given, force;
        bool per_field_record;
        std::int64_t records;
        std::int32_t ssn, last_ssn;
    };
    const trace_headers split = headers_of_runs(5, 3, 1);  // records of 3 and 2
    trace_headers unequal = headers_of_runs(3, 1, 1);      // records of 1 and 2
    unequal.field_record_runs = 2;
    unequal.current_run_length = 2;
    unequal.field_records.high = 2;
    const reading_case cases[] = {
        {"each trace's own count, the better", split, false, false, false, 2, 1, 2},
        {"each trace's own count, chosen", split, true, true, false, 2, 1, 2},
        {"the reel's count, chosen: records of 3 split by 2", split, true, false, true, 2, 1, 2},
        {"the reel's count, chosen: 3 records of 2 from 7", headers_of_runs(6, 2, 7), true, false,
         false, 3, 7, 9},
        {"the reel's count, chosen: records of 1 and 2", unequal, true, false, true, 2, 1, 2},
    };
    for (const reading_case& c : cases) {
        SCOPED_TRACE(c.what);
        segy_scan& scan = scan_of(4, 2, 1, 2);
        scan.two_readings = true;
        scan.own_counts_better = true;
        scan.other_headers = c.by_reel;
        scan.by_reel.whole_traces = c.by_reel.traces;
        answer_choices choices;
        choices.force_given = c.force_given;
        choices.force = c.force;
        const suggested_answers answers = command_line_answers(scan, choices);
        EXPECT_EQ(answers.records_per_field_record, c.per_field_record);
        EXPECT_EQ(answers.records, c.records);
        EXPECT_EQ(answers.ssn, c.ssn);
        EXPECT_EQ(answers.last_ssn, c.last_ssn);
        EXPECT_EQ(answers.refused, refusal::none);
    }
}

// The SSN is written into a 16-bit word: the first field record number is
// suggested only when it and the last record's SSN fit it.
TEST(Suggestions, TheSuggestedSsnFitsItsWord) {
    struct ssn_case {
        std::int64_t first_record;
        std::int64_t traces;
        std::int32_t ssn;
        std::int32_t last_ssn;
        ssn_reason why;
    };
    const ssn_case cases[] = {
        {1001, 96, 1001, 1004, ssn_reason::first_field_record},
        {32764, 96, 32764, 32767, ssn_reason::first_field_record},
        {32765, 96, 1, 4, ssn_reason::does_not_fit},
        {975205477, 96, 1, 4, ssn_reason::does_not_fit},
        {0, 96, 1, 4, ssn_reason::no_field_record},
        {-7, 96, 1, 4, ssn_reason::no_field_record},
    };
    for (const ssn_case& c : cases) {
        SCOPED_TRACE(c.first_record);
        const suggested_answers answers =
            suggest_answers(scan_of(c.traces, 24, c.first_record, 24), {});
        EXPECT_EQ(answers.ssn, c.ssn);
        EXPECT_EQ(answers.last_ssn, c.last_ssn);
        EXPECT_EQ(answers.why_ssn, c.why);
    }
    answer_choices given;
    given.ssn_given = true;
    given.ssn = -40;
    const suggested_answers answers = suggest_answers(scan_of(96, 24, 1001, 24), given);
    EXPECT_EQ(answers.ssn, -40);
    EXPECT_EQ(answers.why_ssn, ssn_reason::given);
}

// What the converter's dialogue cannot read as it stands, and why, in the
// words both the inspector and a converter give.
TEST(Suggestions, RefusalsAndTheirReasons) {
    struct refusal_case {
        const char* what;
        void (*change)(segy_scan&);
        refusal refused;
        const char* reason;
    };
    const refusal_case cases[] = {
        {"little-endian",
         [](segy_scan& s) {
             s.order = byte_order::little_endian;
             s.big.format_code = 256;
         },
         refusal::little_endian,
         "the file is little-endian (read so its reel header is plausible: format code 1, 4 "
         "samples per trace, 2000 microseconds; SEG-Y bytes 3225-3226, 3221-3222, 3217-3218), and "
         "the converter's dialogue reads big-endian numbers only"},
        {"little-endian by the constant",
         [](segy_scan& s) {
             s.order = byte_order::little_endian;
             s.order_from_constant = true;
         },
         refusal::little_endian,
         "the file is little-endian (SEG-Y bytes 3297-3300 hold the byte order constant reversed; "
         "read so: format code 1, 4 samples per trace, 2000 microseconds; SEG-Y bytes 3225-3226, "
         "3221-3222, 3217-3218), and the converter's dialogue reads big-endian numbers only"},
        {"extended textual headers",
         [](segy_scan& s) {
             s.own.extended_headers = 2;
             s.extended_records = 2;
             s.first_trace = 10000;
         },
         refusal::extended_headers,
         "2 extended textual header records (SEG-Y bytes 3505-3506: 2) stand between the reel "
         "header and the first trace, which starts at byte 10000; the converter's dialogue reads "
         "the first trace at byte 3600"},
        {"a variable number never ended",
         [](segy_scan& s) {
             s.own.extended_headers = -1;
             s.extended_end_missing = true;
         },
         refusal::extended_headers,
         "SEG-Y bytes 3505-3506 announce a variable number of extended textual header records "
         "(-1), and no record ending them with ((SEG: EndText)) was found: where the traces start "
         "is not known"},
        {"IEEE floats",
         [](segy_scan& s) {
             s.own.format_code = 5;
             s.dialogue_reel.format_code = 5;
         },
         refusal::format,
         "its format code 5 (SEG-Y bytes 3225-3226: 4-byte IEEE floating point) is not one the "
         "converter's dialogue converts: it takes 1, 2 and 3 only"},
        {"every trace empty", [](segy_scan& s) { s.by_reel.empty_traces = s.by_reel.whole_traces; },
         refusal::no_samples,
         "every one of its 48 traces is read with 0 samples, and the converter skips such "
         "traces: it would write nothing"},
        {"the reel's count beyond a VARN trace",
         [](segy_scan& s) {
             s.own.samples_per_trace = 60000;
             s.by_reel = {};
             s.by_reel.stops = true;
             s.by_reel.stop_trace = 1;
             s.by_reel.stop_offset = 3600;
             s.by_reel.stop_count = 60000;
             s.by_reel.stop_count_from_reel = true;
             s.by_reel.long_trace = 1;
             s.by_reel.long_offset = 3600;
             s.by_reel.long_count = 60000;
             s.by_reel.long_count_from_reel = true;
         },
         refusal::trace_too_long,
         "trace 1 (byte 3600) is read with 60000 samples (the reel's count, SEG-Y bytes "
         "3221-3222), more than a VARN trace holds (32767): the converter reads no longer trace, "
         "so --fixed-length cannot cut it"},
        {"a trace's own count beyond a VARN trace",
         [](segy_scan& s) {
             s.own_counts_better = true;
             s.by_own.stops = true;
             s.by_own.whole_traces = 7;
             s.by_own.stop_trace = 8;
             s.by_own.stop_offset = 5392;
             s.by_own.stop_count = 65527;
             s.by_own.long_trace = 8;
             s.by_own.long_offset = 5392;
             s.by_own.long_count = 65527;
         },
         refusal::trace_too_long,
         "trace 8 (byte 5392) is read with 65527 samples (its own count, SEG-Y bytes 115-116), "
         "more than a VARN trace holds (32767): the converter reads no longer trace, so "
         "--fixed-length cannot cut it"},
        {"a fragment after the headers",
         [](segy_scan& s) {
             s.by_reel.whole_traces = s.by_own.whole_traces = 0;
             s.size = 3700;
         },
         refusal::no_traces,
         "the file holds no traces: after its headers, which end at byte 3600, 100 bytes are "
         "left, fewer than a trace header (240)"},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.what);
        segy_scan& scan = scan_of(48, 24, 1, 24);
        c.change(scan);
        const suggested_answers answers = suggest_answers(scan, {});
        EXPECT_EQ(answers.refused, c.refused);
        EXPECT_EQ(reason(scan, answers.refused), c.reason);
    }
    // A file that stops part way is converted up to there: the converter
    // then ends with status 1, which a script sees.
    segy_scan& stopping = scan_of(48, 24, 1, 24);
    stopping.by_reel.stops = true;
    stopping.by_reel.stop_count = 24;
    const suggested_answers answers = suggest_answers(stopping, {});
    EXPECT_EQ(answers.refused, refusal::none);
    EXPECT_EQ(command_line_refusal(stopping, answers), refusal::none);
    EXPECT_TRUE(answers.stops);
    // One too long is refused by the command line as by the dialogue.
    stopping.by_reel.long_trace = 1;
    stopping.by_reel.long_count = 65535;
    const suggested_answers too_long = suggest_answers(stopping, {});
    EXPECT_EQ(too_long.refused, refusal::trace_too_long);
    EXPECT_EQ(command_line_refusal(stopping, too_long), refusal::trace_too_long);
}

// Where the two readings are in doubt, forcing one is offered only where
// that reading keeps the traces: every header in line, or one out of line
// at the very end read with no samples (bytes after the traces). One that
// writes samples read as a header converts nonsense.
TEST(Suggestions, AForcedReadingIsOfferedOnlyWhereItKeepsTheTraces) {
    struct forced_case {
        const char* what;
        std::int64_t odd_headers;
        std::int64_t odd_written;
        std::int64_t last_odd_trace;
        const char* remedies;
    };
    const std::array<forced_case, 5> cases{{
        {"every header in line", 0, 0, 0, "; --trace-sample-counts converts it"},
        {"one header out of line at the end, no samples", 1, 0, 48,
         "; --trace-sample-counts converts it"},
        {"one out of line at the end, written", 1, 1, 48, "; no option converts it"},
        {"one out of line before the end", 1, 0, 47, "; no option converts it"},
        {"two out of line", 2, 0, 48, "; no option converts it"},
    }};
    for (const forced_case& c : cases) {
        SCOPED_TRACE(c.what);
        segy_scan& scan = scan_of(48, 24, 1, 24);
        scan.two_readings = scan.readings_in_doubt = true;
        scan.by_reel.odd_headers = 3;
        scan.by_reel.odd_written = 3;
        scan.by_reel.last_odd_trace = 20;
        scan.by_own.odd_headers = c.odd_headers;
        scan.by_own.odd_written = c.odd_written;
        scan.by_own.last_odd_trace = c.last_odd_trace;
        std::array<char, 512> text{};
        describe_remedies({}, find_remedies(scan, {}, nullptr), text);
        EXPECT_EQ(std::string(text.data()), c.remedies);
    }
}

}  // namespace
}  // namespace tarnvik
