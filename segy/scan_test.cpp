#include "segy/scan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/system.hpp"
#include "support/run_binary.hpp"
#include "support/segy_builder.hpp"

namespace tarnvik {
namespace {

using testing::bytes;

// The scan of a file written to a scratch directory; static, as the
// program keeps it. The walks show their progress on `progress` when given.
const segy_scan& scan_of(const bytes& file, progress_line* progress = nullptr) {
    static segy_scan scan;
    testing::scratch_dir dir;
    testing::write_file(dir / "in.sgy", file);
    const io_result opened = open_existing_for_reading((dir / "in.sgy").c_str());
    EXPECT_EQ(opened.error, 0);
    const int fd = static_cast<int>(opened.count);
    EXPECT_EQ(scan_segy(fd, static_cast<std::int64_t>(file.size()), scan, {}, progress), 0);
    EXPECT_EQ(close_descriptor(fd), 0);
    return scan;
}

testing::segy_trace trace_of(int number, int count, std::int32_t field_record = 1) {
    testing::segy_trace trace =
        testing::make_trace(number, count, 2000, bytes(4 * static_cast<std::size_t>(count), 0));
    testing::put_be32(trace.header, 8, static_cast<std::uint32_t>(field_record));
    return trace;
}

// The text of an extended textual header record, blank but for `line`.
bytes text_record(const std::string& line, bool ebcdic) {
    bytes record(3200, ebcdic ? 0x40 : ' ');
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        std::uint8_t code = static_cast<std::uint8_t>(c);
        if (ebcdic) {
            // Code page 037: letters in three runs each, upper and lower case.
            code = c >= 'A' && c <= 'I'   ? static_cast<std::uint8_t>(0xC1 + (c - 'A'))
                   : c >= 'J' && c <= 'R' ? static_cast<std::uint8_t>(0xD1 + (c - 'J'))
                   : c >= 'S' && c <= 'Z' ? static_cast<std::uint8_t>(0xE2 + (c - 'S'))
                   : c >= 'a' && c <= 'i' ? static_cast<std::uint8_t>(0x81 + (c - 'a'))
                   : c >= 'j' && c <= 'r' ? static_cast<std::uint8_t>(0x91 + (c - 'j'))
                   : c >= 's' && c <= 'z' ? static_cast<std::uint8_t>(0xA2 + (c - 's'))
                   : c == '('             ? 0x4D
                   : c == ')'             ? 0x5D
                   : c == ':'             ? 0x7A
                                          : 0x40;
        }
        record[i] = code;
    }
    return record;
}

// Each byte order is found, from the reel's plausible fields or from the
// constant of SEG-Y bytes 3297-3300, and the reel read in it.
TEST(Scan, FindsTheByteOrderAndReadsTheReelInIt) {
    const std::vector<testing::segy_trace> traces = {trace_of(1, 4), trace_of(2, 4)};
    const bytes big = testing::segy_file({4, 2000, 2}, traces);
    bytes zeroed_text = big;
    std::fill(zeroed_text.begin(), zeroed_text.begin() + 3200, 0);
    struct order_case {
        const char* what;
        bytes file;
        byte_order order;
        bool from_constant;
        std::int64_t traces = 2;  // walked: none where the format code gives no sample size
    };
    std::vector<order_case> cases = {
        {"big-endian", big, byte_order::big_endian, false},
        {"little-endian", testing::little_endian(big, traces), byte_order::little_endian, false},
        {"little-endian, zeroed text", testing::little_endian(zeroed_text, traces),
         byte_order::little_endian, false},
    };
    // The constant decides even where the fields would not: a format code
    // of 0 is plausible in neither order.
    bytes constant = testing::little_endian(big, traces);
    constant[3224] = constant[3225] = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        constant[3296 + i] = static_cast<std::uint8_t>(4 - i);
    }
    cases.push_back({"constant 0x04030201", constant, byte_order::little_endian, true, 0});
    // Fields that read alike in both orders: big-endian, the standard's.
    const bytes symmetric = testing::segy_file({0x0404, 0x0404, 0x0404, 1, 1},
                                               {trace_of(1, 0x0404), trace_of(2, 0x0404)});
    cases.push_back({"fields alike in both orders", symmetric, byte_order::big_endian, false, 2});
    for (const order_case& c : cases) {
        SCOPED_TRACE(c.what);
        const segy_scan& scan = scan_of(c.file);
        EXPECT_EQ(scan.order, c.order);
        EXPECT_EQ(scan.order_from_constant, c.from_constant);
        if (c.file == symmetric) {
            EXPECT_EQ(scan.by_reel.whole_traces, 2);
            continue;
        }
        EXPECT_EQ(scan.own.samples_per_trace, 4);
        EXPECT_EQ(scan.own.sample_interval, 2000);
        EXPECT_EQ(scan.own.traces_per_record, 2);
        EXPECT_EQ(scan.by_reel.whole_traces, c.traces);
        EXPECT_EQ(scan.headers.traces, c.traces);
        EXPECT_EQ(scan.headers.counts_differing, 0);
        EXPECT_EQ(scan.headers.first_field_record, c.traces > 0 ? 1 : 0);
    }
    // Read big-endian, as the converter reads it, a little-endian reel
    // shows its bytes swapped: format code 1 becomes 256.
    EXPECT_EQ(scan_of(testing::little_endian(big, traces)).big.format_code, 256);
}

TEST(Scan, TellsTheCodeOfTheTextualHeader) {
    const std::string text = "C 1 CLIENT: NORTH SEA SURVEY";
    bytes ascii_padded(3200, 0);
    for (std::ptrdiff_t line = 0; line < 6; ++line) {
        std::copy(text.begin(), text.end(), ascii_padded.begin() + 80 * line);
    }
    bytes binary(3200, 0);
    for (std::size_t i = 0; i < binary.size(); ++i) {
        binary[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    struct text_case {
        const char* what;
        bytes text;
        text_encoding encoding;
    };
    const text_case cases[] = {
        {"EBCDIC blanks", bytes(3200, 0x40), text_encoding::ebcdic},
        {"EBCDIC with a line", text_record(text, true), text_encoding::ebcdic},
        {"ASCII", text_record(text, false), text_encoding::ascii},
        {"ASCII padded with NUL bytes", ascii_padded, text_encoding::ascii},
        {"zeros", bytes(3200, 0), text_encoding::zeros},
        {"binary", binary, text_encoding::unknown},
        {"a few letters among NUL bytes", bytes(12, 'A'), text_encoding::unknown},
    };
    for (text_case c : cases) {
        SCOPED_TRACE(c.what);
        c.text.resize(3200, 0);
        EXPECT_EQ(encoding_of(std::span<const std::uint8_t, 3200>(c.text.data(), 3200)),
                  c.encoding);
    }
}

// The first trace starts after the extended textual headers SEG-Y bytes
// 3505-3506 announce: a number of them, or a variable number ended by
// ((SEG: EndText)); a count over a trace header is no count.
TEST(Scan, FindsTheFirstTraceAfterExtendedTextualHeaders) {
    const std::vector<testing::segy_trace> traces = {trace_of(1, 4), trace_of(2, 4)};
    // The traces alone: the file without its reel header.
    bytes traces_only = testing::segy_file({4, 2000, 2}, traces);
    traces_only.erase(traces_only.begin(), traces_only.begin() + 3600);
    auto with_extended = [&](std::int16_t count, const std::vector<bytes>& records) {
        bytes reel = testing::reel_header({4, 2000, 2});
        reel[3504] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(count) >> 8);
        reel[3505] = static_cast<std::uint8_t>(count);
        std::vector<bytes> parts = {reel};
        parts.insert(parts.end(), records.begin(), records.end());
        parts.push_back(traces_only);
        return testing::concat(parts);
    };
    struct extended_case {
        const char* what;
        bytes file;
        std::int64_t first_trace;
        std::int64_t records;
        bool ignored;
        bool end_missing;
        std::int64_t traces;
    };
    const extended_case cases[] = {
        {"none", with_extended(0, {}), 3600, 0, false, false, 2},
        {"two", with_extended(2, {text_record("C 1 A", false), text_record("C 2 B", false)}), 10000,
         2, false, false, 2},
        {"variable, ended in EBCDIC",
         with_extended(-1, {text_record("C 1 A", true), text_record("((SEG: EndText))", true)}),
         10000, 2, false, false, 2},
        {"variable, ended in ASCII", with_extended(-1, {text_record("((SEG: EndText))", false)}),
         6800, 1, false, false, 2},
        {"variable, never ended", with_extended(-1, {text_record("C 1 A", false)}),
         static_cast<std::int64_t>(3600 + 3200 + traces_only.size()), 0, false, true, 0},
        {"a count over a trace header", with_extended(3, {}), 3600, 0, true, false, 2},
    };
    // A count larger than the text records present: the second record
    // announced is the traces, no text; with the traces too short for a
    // record, the file ends within it.
    const std::pair<const char*, bytes> too_many[] = {
        {"2 announced, 1 present",
         with_extended(2, {text_record("C 1 A", true), bytes(3200, 0x11)})},
        {"3 announced, 2 present",
         with_extended(3, {text_record("C 1 A", false), text_record("C 2 B", true)})},
    };
    for (const auto& [what, file] : too_many) {
        SCOPED_TRACE(what);
        const segy_scan& scan = scan_of(file);
        EXPECT_EQ(scan.extended_not_text, scan.own.extended_headers);
    }
    for (const extended_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(scan_of(c.file).extended_not_text, 0);
    }
    // A count over a trace that disagrees with the reel, but is no text.
    bytes disagreeing =
        testing::segy_file({4, 2000, 2}, {testing::make_trace(1, 900, 1000, bytes(3600, 0))});
    disagreeing[3505] = 5;
    const segy_scan& scan = scan_of(disagreeing);
    EXPECT_TRUE(scan.extended_count_ignored);
    EXPECT_EQ(scan.first_trace, 3600);
    EXPECT_EQ(scan.by_own.whole_traces, 1);
    for (const extended_case& c : cases) {
        SCOPED_TRACE(c.what);
        const segy_scan& scan = scan_of(c.file);
        EXPECT_EQ(scan.first_trace, c.first_trace);
        EXPECT_EQ(scan.extended_records, c.records);
        EXPECT_EQ(scan.extended_count_ignored, c.ignored);
        EXPECT_EQ(scan.extended_end_missing, c.end_missing);
        EXPECT_EQ(scan.by_reel.whole_traces, c.traces);
        EXPECT_EQ(scan.headers.traces, c.traces);
    }
}

// The walks read no trace header from a file of headers alone, and say
// whether a stopping count is the reel's or the trace's own.
TEST(Scan, WalksKnowWhereTheirCountsComeFrom) {
    const segy_scan& header_only = scan_of(testing::reel_header({1000, 2000, 0}));
    EXPECT_EQ(header_only.by_reel.whole_traces, 0);
    EXPECT_FALSE(header_only.by_reel.stops);
    EXPECT_EQ(header_only.by_reel.fragment, 0);
    EXPECT_EQ(header_only.headers.traces, 0);

    // The reel's 60000, an unsigned word, more than a VARN trace holds;
    // the trace's own 0.
    const segy_scan& scan = scan_of(testing::segy_file({60000, 2000, 1}, {trace_of(1, 0)}));
    EXPECT_TRUE(scan.by_reel.stops);
    EXPECT_TRUE(scan.by_reel.stop_count_from_reel);
    EXPECT_EQ(scan.by_reel.stop_count, 60000);
    EXPECT_EQ(scan.by_reel.long_trace, 1);
    EXPECT_EQ(scan.by_reel.long_count, 60000);
    EXPECT_TRUE(scan.by_reel.long_count_from_reel);
    EXPECT_FALSE(scan.by_own.stops);
    EXPECT_EQ(scan.by_own.empty_traces, 1);
    EXPECT_TRUE(scan.own_counts_better);
}

// Dead traces stating 0 samples and carrying none, among traces of 60: by
// the reel's count samples are read as headers, whose sample interval is
// out of line; by each trace's own the file is read exactly to its end, and
// that reading is taken, though it skips traces. Where both read the file
// so, the traces' own counts are taken. Where neither does, a reading
// whose only fault is a piece at the end, shorter than a trace header (a
// file cut there, or bytes added), is taken over one that breaks; else the
// readings stay in doubt.
TEST(Scan, AReadingWithHeadersInLineToTheEndIsTaken) {
    struct dead_case {
        const char* what;
        std::vector<int> dead;
        int traces;
        std::size_t extra;
        bool own_better, in_doubt;
        std::int64_t reel_odd;
    };
    const dead_case cases[] = {
        {"dead traces among others", {3, 9, 10}, 12, 0, true, false, 6},
        {"dead traces at the end: a trace read whole of them", {11, 12}, 12, 0, true, false, 0},
        {"no dead traces, 32 bytes too many", {}, 12, 32, false, false, 0},
        {"dead traces, 32 bytes too many", {3, 9, 10}, 12, 32, true, false, 6},
    };
    for (const dead_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<testing::segy_trace> traces;
        for (int t = 1; t <= c.traces; ++t) {
            const bool dead = std::find(c.dead.begin(), c.dead.end(), t) != c.dead.end();
            traces.push_back(trace_of(t, dead ? 0 : 60));
        }
        bytes file = testing::segy_file({60, 2000, 4}, traces);
        file.insert(file.end(), c.extra, 0x11);
        const segy_scan& scan = scan_of(file);
        EXPECT_EQ(scan.two_readings, !c.dead.empty());
        EXPECT_EQ(scan.own_counts_better, c.own_better);
        EXPECT_EQ(scan.readings_in_doubt, c.in_doubt);
        EXPECT_EQ(scan.by_reel.odd_headers, c.reel_odd);
        EXPECT_EQ(scan.by_own.odd_headers, 0);
        EXPECT_EQ(scan.by_own.empty_traces, static_cast<std::int64_t>(c.dead.size()));
        EXPECT_EQ(reads_whole_file(scan.by_own), c.extra == 0);
    }

    // Where both readings break, the readings stay in doubt: a dead trace
    // breaks the reel's, a trace stating 100 samples but carrying 60 each
    // trace's own.
    std::vector<testing::segy_trace> broken;
    for (int t = 1; t <= 8; ++t) {
        broken.push_back(trace_of(t, t == 3 ? 0 : 60));
    }
    testing::put_be16(broken[5].header, 114, 100);
    const segy_scan& doubted = scan_of(testing::segy_file({60, 2000, 4}, broken));
    EXPECT_GT(doubted.by_reel.odd_headers, 0);
    EXPECT_TRUE(doubted.by_own.stops || doubted.by_own.odd_headers > 0);
    EXPECT_TRUE(doubted.readings_in_doubt);

    // Every trace states 0 samples but carries the reel's 60, of zeros: by
    // their own counts the walk goes 240 bytes at a time exactly to the
    // end, but reads the samples as headers, out of line; the reel's count
    // reads the file whole and is taken.
    std::vector<testing::segy_trace> unset;
    for (int t = 1; t <= 6; ++t) {
        unset.push_back(trace_of(t, 0));
        unset.back().samples = bytes(240, 0);
    }
    const segy_scan& scan = scan_of(testing::segy_file({60, 2000, 6}, unset));
    EXPECT_TRUE(scan.two_readings);
    EXPECT_EQ(scan.by_own.whole_traces, 12);
    EXPECT_EQ(scan.by_own.fragment, 0);
    EXPECT_EQ(scan.by_own.odd_headers, 6);
    EXPECT_FALSE(reads_whole_file(scan.by_own));
    EXPECT_TRUE(reads_whole_file(scan.by_reel));
    EXPECT_FALSE(scan.own_counts_better);
    EXPECT_FALSE(scan.readings_in_doubt);
}

// Each walk's trace headers are kept, the better one's as `headers`: an
// option may choose the other reading, and what is decided for it rests on
// the headers it reads. Four traces of 4 IBM samples carry field records
// 1, 9, 1, 2; a first trace stating 68 samples holds the second as its
// samples, and a last one stating 100 runs past the end of the file.
TEST(Scan, EachWalksHeadersAreKeptForTheReadingTaken) {
    struct walk_case {
        const char* what;
        std::vector<int> counts;  // stated by each trace
        bool own_better;
        std::int64_t own_traces, own_runs, own_high;
        std::int64_t reel_traces, reel_runs, reel_high;
    };
    const walk_case cases[] = {
        {"the first trace holds the second", {68, 4, 4, 4}, true, 3, 2, 2, 4, 4, 9},
        {"every trace states the reel's count", {4, 4, 4, 4}, false, 4, 4, 9, 4, 4, 9},
        {"the last trace runs past the end by its own count",
         {4, 4, 4, 100},
         false,
         3,
         3,
         9,
         4,
         4,
         9},
    };
    const int records[] = {1, 9, 1, 2};
    for (const walk_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<testing::segy_trace> traces;
        for (std::size_t t = 0; t < c.counts.size(); ++t) {
            traces.push_back(trace_of(static_cast<int>(t) + 1, 4, records[t]));
            testing::put_be16(traces.back().header, 114, static_cast<std::uint16_t>(c.counts[t]));
        }
        const segy_scan& scan = scan_of(testing::segy_file({4, 2000, 2}, traces));
        EXPECT_EQ(scan.own_counts_better, c.own_better);
        EXPECT_FALSE(scan.readings_in_doubt);
        const trace_headers& own = headers_of(scan, scan.by_own);
        const trace_headers& reel = headers_of(scan, scan.by_reel);
        EXPECT_EQ(&(c.own_better ? own : reel), &scan.headers);
        EXPECT_EQ(own.traces, c.own_traces);
        EXPECT_EQ(own.field_record_runs, c.own_runs);
        EXPECT_EQ(own.field_records.high, c.own_high);
        EXPECT_EQ(reel.traces, c.reel_traces);
        EXPECT_EQ(reel.field_record_runs, c.reel_runs);
        EXPECT_EQ(reel.field_records.high, c.reel_high);
    }
}

// Runs of field records, and delays whose time scalar (SEG-Y bytes 215-216)
// changes what they mean.
TEST(Scan, GathersFieldRecordRunsAndScaledDelays) {
    std::vector<testing::segy_trace> traces;
    const int runs[] = {10, 12, 13, 26};
    for (int record = 1; record <= 4; ++record) {
        for (int i = 0; i < runs[record - 1]; ++i) {
            traces.push_back(trace_of(i + 1, 4, record));
            testing::put_be16(traces.back().header, 108, 10000);
            testing::put_be16(traces.back().header, 214, static_cast<std::uint16_t>(-10));
        }
    }
    const segy_scan& scan = scan_of(testing::segy_file({4, 2000, 61}, traces));
    const trace_headers& h = scan.headers;
    EXPECT_EQ(h.field_record_runs, 4);
    EXPECT_EQ(h.first_run_length, 10);
    EXPECT_EQ(h.run_lengths.low, 10);  // the runs before the last
    EXPECT_EQ(h.run_lengths.high, 13);
    EXPECT_EQ(h.current_run_length, 26);  // the last
    EXPECT_EQ(h.field_records.low, 1);
    EXPECT_EQ(h.field_records.high, 4);
    EXPECT_EQ(h.scaled_delays, 61);
    EXPECT_EQ(h.first_scaled_delay, 10000);
    EXPECT_EQ(h.first_time_scalar, -10);
}

// A file of many blocks of headers: short traces, whose headers come many
// to a read, long ones, whose headers are read alone, empty ones, and a
// fragment after the last. Every header is gathered, wherever it lies.
TEST(Scan, WalksGatherEveryHeaderOfAFileOfManyBlocks) {
    constexpr int trace_count = 3000;
    std::vector<testing::segy_trace> traces;
    int empty = 0;
    for (int t = 1; t <= trace_count; ++t) {
        const int count = t % 7 == 0 ? 1500 : t % 11 == 0 ? 0 : 20;
        empty += count == 0 ? 1 : 0;
        traces.push_back(trace_of(t, count, t));
        testing::put_be32(traces.back().header, 36, static_cast<std::uint32_t>(t));  // distance
    }
    bytes file = testing::segy_file({20, 2000, 1}, traces);
    file.insert(file.end(), 100, 0);
    ASSERT_GT(file.size(), 3'000'000U);
    // The progress of both walks, on a line shown from the start and at
    // every megabyte: it rises through both to the end.
    std::FILE* shown = std::tmpfile();
    ASSERT_NE(shown, nullptr);
    progress_line line;
    start_progress(line, shown, 2 * static_cast<std::int64_t>(file.size()));
    line.next_ms = 0;
    line.refresh_ms = 0;
    const segy_scan& scan = scan_of(file, &line);
    std::rewind(shown);
    std::string text(8192, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), shown));
    std::fclose(shown);
    const std::regex percent(R"(\r(\d+)%)");
    std::vector<int> percents;
    for (auto m = std::sregex_iterator(text.begin(), text.end(), percent);
         m != std::sregex_iterator(); ++m) {
        percents.push_back(std::stoi((*m)[1].str()));
    }
    EXPECT_GE(percents.size(), 5U) << text;
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << text;
    EXPECT_GE(percents.back(), 85) << text;
    EXPECT_EQ(scan.by_own.whole_traces, trace_count);
    EXPECT_EQ(scan.by_own.empty_traces, empty);
    EXPECT_FALSE(scan.by_own.stops);
    EXPECT_EQ(scan.by_own.fragment, 100);
    EXPECT_TRUE(scan.own_counts_better);
    const trace_headers& h = scan.headers;
    EXPECT_EQ(h.traces, trace_count);
    // Every trace is a field record of its own; those of 0 samples are
    // skipped and count in no record.
    EXPECT_EQ(h.field_record_runs, trace_count - empty);
    EXPECT_EQ(h.field_records.low, 1);
    EXPECT_EQ(h.field_records.high, trace_count);
    EXPECT_EQ(h.last_field_record, trace_count);
    EXPECT_EQ(h.distances.as_int32.low, 1);
    EXPECT_EQ(h.distances.as_int32.high, trace_count);
    EXPECT_EQ(h.distances.nonzero, trace_count);
    EXPECT_EQ(h.counts_differing, trace_count / 7 + empty);
}

// What a scan found, in figures that tell two files apart.
struct scan_figures {
    std::int64_t reel_traces = 0;
    std::int64_t own_traces = 0;
    std::int64_t own_fragment = 0;
    std::int64_t first_trace = 0;
    std::int64_t headers = 0;
    std::int64_t records_low = 0;
    std::int64_t records_high = 0;
    std::int64_t counts_differing = 0;
    bool operator==(const scan_figures&) const = default;
};

scan_figures figures_of(const segy_scan& scan) {
    return {scan.by_reel.whole_traces,
            scan.by_own.whole_traces,
            scan.by_own.fragment,
            scan.first_trace,
            scan.headers.traces,
            scan.headers.field_records.low,
            scan.headers.field_records.high,
            scan.headers.counts_differing};
}

// Two files scanned at the same time on two threads, each into its own
// scan, give what each gives alone: the walks keep nothing of theirs
// outside the scan.
TEST(Scan, FilesScannedAtOnceGiveWhatEachGivesAlone) {
    testing::scratch_dir dir;
    struct file_case {
        std::string name;
        int traces;
        int samples;
        int first_record;
    };
    const file_case cases[] = {{"a.sgy", 6000, 20, 1}, {"b.sgy", 4000, 60, 500}};
    std::vector<int> fds;
    std::vector<std::int64_t> sizes;
    for (const file_case& c : cases) {
        std::vector<testing::segy_trace> traces;
        for (int t = 1; t <= c.traces; ++t) {
            // Every fifth trace states a count of its own, so that both
            // walks go through the file.
            traces.push_back(
                trace_of(t, t % 5 == 0 ? c.samples / 2 : c.samples, c.first_record + t / 10));
        }
        const bytes file = testing::segy_file({c.samples, 2000, 10}, traces);
        testing::write_file(dir / c.name, file);
        const io_result opened = open_existing_for_reading((dir / c.name).c_str());
        ASSERT_EQ(opened.error, 0);
        fds.push_back(static_cast<int>(opened.count));
        sizes.push_back(static_cast<std::int64_t>(file.size()));
    }
    // Alone, one after the other.
    std::vector<scan_figures> alone;
    auto scan = std::make_unique<segy_scan>();
    for (std::size_t i = 0; i < fds.size(); ++i) {
        ASSERT_EQ(scan_segy(fds[i], sizes[i], *scan), 0);
        alone.push_back(figures_of(*scan));
    }
    ASSERT_NE(alone[0], alone[1]);
    EXPECT_EQ(alone[0].own_traces, 6000);
    EXPECT_EQ(alone[1].own_traces, 4000);
    // At once, many times over, so that the walks overlap.
    constexpr int rounds = 30;
    std::vector<std::vector<scan_figures>> together(fds.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < fds.size(); ++i) {
        threads.emplace_back([&, i] {
            auto own = std::make_unique<segy_scan>();
            for (int round = 0; round < rounds; ++round) {
                if (scan_segy(fds[i], sizes[i], *own) == 0) {
                    together[i].push_back(figures_of(*own));
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_EQ(together[i].size(), static_cast<std::size_t>(rounds));
        for (const scan_figures& figures : together[i]) {
            EXPECT_EQ(figures, alone[i]);
        }
        EXPECT_EQ(close_descriptor(fds[i]), 0);
    }
}

// A tally counts each code it meets, however its storage was left, in
// any order of codes (the range widened below and above, the codes read
// negative at its top); cleared, it forgets them; copied, the copy counts
// the same over another's leftovers.
TEST(TraceIdTally, CountsTheCodesMetWhateverItsStorageHeld) {
    struct tally_case {
        const char* what;
        std::vector<std::uint16_t> codes;
        std::uint32_t low;
        std::uint32_t high;
    };
    const tally_case cases[] = {
        {"none", {}, 1, 0},
        {"one code", {1, 1, 1}, 1, 1},
        {"widened above and below", {5, 9, 3, 5, 3, 3}, 3, 9},
        {"dead traces and codes read negative", {2, 0xffff, 0, 2, 0xfffe}, 0, 0xffff},
    };
    auto tally = std::make_unique<trace_id_tally>();
    auto copy = std::make_unique<trace_id_tally>();
    for (const tally_case& c : cases) {
        SCOPED_TRACE(c.what);
        // What a scan of another file left behind.
        tally->counts.fill(777);
        copy->counts.fill(555);
        clear_tally(*tally);
        for (const std::uint16_t code : c.codes) {
            count_trace_id(*tally, code);
        }
        copy_tally(*tally, *copy);
        for (const trace_id_tally* t : {tally.get(), copy.get()}) {
            if (!c.codes.empty()) {
                EXPECT_EQ(t->low, c.low);
                EXPECT_EQ(t->high, c.high);
            }
            std::int64_t counted = 0;
            for (std::uint32_t code = 0; code <= 0xffff; ++code) {
                const auto expected = std::count(c.codes.begin(), c.codes.end(), code);
                const std::int64_t traces = traces_of_code(*t, static_cast<std::uint16_t>(code));
                EXPECT_EQ(traces, expected) << code;
                counted += traces;
            }
            EXPECT_EQ(counted, static_cast<std::int64_t>(c.codes.size()));
        }
    }
}

// The scan keeps the codes of the file it scanned last alone.
TEST(Scan, CountsTheIdentificationCodesOfTheFileItScans) {
    auto scan = std::make_unique<segy_scan>();
    testing::scratch_dir dir;
    const std::vector<std::vector<std::uint16_t>> files = {{7, 7, 30000, 1}, {1, 2, 2, 1, 1}};
    for (const std::vector<std::uint16_t>& codes : files) {
        std::vector<testing::segy_trace> traces;
        for (std::size_t t = 0; t < codes.size(); ++t) {
            traces.push_back(trace_of(static_cast<int>(t) + 1, 10));
            testing::put_be16(traces.back().header, 28, codes[t]);
        }
        testing::write_file(dir / "in.sgy", testing::segy_file({10, 2000, 1}, traces));
        const io_result opened = open_existing_for_reading((dir / "in.sgy").c_str());
        ASSERT_EQ(opened.error, 0);
        const int fd = static_cast<int>(opened.count);
        ASSERT_EQ(
            scan_segy(fd, static_cast<std::int64_t>(std::filesystem::file_size(dir / "in.sgy")),
                      *scan),
            0);
        EXPECT_EQ(close_descriptor(fd), 0);
    }
    EXPECT_EQ(traces_of_code(scan->trace_ids, 1), 3);
    EXPECT_EQ(traces_of_code(scan->trace_ids, 2), 2);
    EXPECT_EQ(traces_of_code(scan->trace_ids, 7), 0);
    EXPECT_EQ(traces_of_code(scan->trace_ids, 30000), 0);
}

// IBM floats in double precision, exactly, also beyond a single's range.
TEST(Scan, IbmValuesAreExact) {
    struct ibm_case {
        std::uint32_t word;
        double value;
    };
    const ibm_case cases[] = {
        {0x41100000, 1.0},
        {0xC2640000, -100.0},
        {0x434D2800, 1234.5},
        {0x7FFFFFFF, std::ldexp(16777215.0, 4 * 63 - 24)},  // beyond a single's range
        {0x00100000, std::ldexp(1.0, -260)},                // below it
        {0x00000000, 0.0},
    };
    for (const ibm_case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(ibm_value(c.word), c.value);
        EXPECT_TRUE(std::isfinite(ibm_value(c.word)));
    }
}

// Traces of more samples than a VARN trace holds are walked as the file
// holds them, their counts unsigned: two whole traces of 33000 2-byte
// samples read the file to its end, and the first is the one the converter
// cannot read (with the reel's count, as its own read signed differs).
TEST(Scan, CountsAboveTheSignedWordAreWalkedUnsigned) {
    std::vector<testing::segy_trace> traces;
    for (int t = 1; t <= 2; ++t) {
        traces.push_back(testing::make_trace(t, 33000, 2000, bytes(66000, 0x01)));
    }
    const segy_scan& scan = scan_of(testing::segy_file({33000, 2000, 2, 0, 3}, traces));
    EXPECT_FALSE(scan.two_readings);
    EXPECT_EQ(scan.headers.counts_differing, 0);
    EXPECT_EQ(scan.by_reel.whole_traces, 2);
    EXPECT_TRUE(reads_whole_file(scan.by_reel));
    EXPECT_FALSE(scan.by_reel.stops);
    EXPECT_EQ(scan.by_reel.long_trace, 1);
    EXPECT_EQ(scan.by_reel.long_offset, 3600);
    EXPECT_EQ(scan.by_reel.long_count, 33000);
    EXPECT_TRUE(scan.by_reel.long_count_from_reel);
}

}  // namespace
}  // namespace tarnvik
