// The inspection tool run as a user runs it: on files the converter made,
// on damaged ones and with wrong command lines; the summary and the table
// checked as they come out. The figures are checked in
// inspect_figure_e2e_test.cpp.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "support/run_binary.hpp"
#include "support/segy_builder.hpp"

namespace tarnvik::testing {
namespace {

namespace fs = std::filesystem;

program_result inspect(const scratch_dir& dir, const std::vector<std::string>& arguments) {
    return run_inspect(dir.path(), arguments);
}

// small.sgy converted with data type 2, distances as 32-bit integers and
// the SSN from 7.
void convert_small_fixture(const scratch_dir& dir) {
    fs::copy_file(fs::path(TARNVIK_TEST_DATA) / "small.sgy", dir / "small.sgy");
    const run_result run = run_tarnvik(dir.path(), "\nsmall.sgy\n2\n\nsmall.varn\ny\nn\nn\nn\n7\n");
    ASSERT_EQ(run.status, 0) << run.out;
}

// The amplitudes, SSN and records are those of the file converted:
// 25 traces of 50 samples in one record of 25 channels, every distance 1;
// minimum, maximum and RMS as python3-segyio decodes the input.
TEST(Inspect, SummaryOfAConvertedFixture) {
    scratch_dir dir;
    convert_small_fixture(dir);
    const program_result run = inspect(dir, {"small.varn"});
    EXPECT_EQ(run.out,
              "File:               small.varn, 11000 bytes\n"
              "Traces:             25\n"
              "Samples per trace:  50\n"
              "Sample interval:    4000 microseconds\n"
              "Delay:              0 ms\n"
              "Data type code:     2 (CDP stacked)\n"
              "Channels:           25\n"
              "SSN:                7\n"
              "Records:            1 complete, of 25 traces; the last one is complete\n"
              "Trace types:        25 seismic (1)\n"
              "Distances:          1, multiplier 1000\n"
              "Amplitude:          minimum 1.2, maximum 5.24049, RMS 3.517126\n"
              "No problems found.\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

// A record of two traces, as its words state; the open record after it
// keeps the 4 channels it states.
varn_words record_of_two(varn_words w) {
    w[1] = 2;
    return w;
}

TEST(Inspect, SummaryGivesRangesAndAnOpenRecord) {
    scratch_dir dir;
    write_file(
        dir / "mixed.varn",
        concat({varn_trace(record_of_two(well_formed_words(1, 3, 40, false)), {1.5F, -2.0F, 0.5F}),
                varn_trace(record_of_two(well_formed_words(2, 1, 40, true)), {4.0F}), [] {
                    varn_words w = well_formed_words(3, 2, 41, false);
                    w[14] = 2;
                    w[18] = static_cast<std::uint16_t>(-3000);
                    w[34] = 1;
                    w[58] = 2000;
                    return varn_trace(w, {0.0F, -6.0F});
                }()}));
    const program_result run = inspect(dir, {"mixed.varn"});
    // RMS: the square root of (2.25 + 4 + 0.25 + 16 + 0 + 36) / 6.
    EXPECT_EQ(run.out,
              "File:               mixed.varn, 744 bytes\n"
              "Traces:             3\n"
              "Samples per trace:  1 to 3\n"
              "Sample interval:    2000 to 4000 microseconds\n"
              "Delay:              0 ms\n"
              "Data type code:     0 (raw field data)\n"
              "Channels:           2 to 4\n"
              "SSN:                40 to 41\n"
              "Records:            1 complete, of 2 traces; the last one is incomplete: 1 trace "
              "of SSN 41\n"
              "Trace types:        2 seismic (1), 1 dead (2)\n"
              "Distances:          -3000 to 12.5, multipliers 1 to 100\n"
              "Amplitude:          minimum -6, maximum 4, RMS 3.122499\n"
              "No problems found.\n");
    EXPECT_EQ(run.status, 0);
}

// The least and greatest amplitudes are the first samples of the file with
// their values: where that is zero, the first zero's sign, read across
// traces and beyond a trace's first 16 samples alike.
TEST(Inspect, SummaryKeepsTheSignOfTheFirstZero) {
    struct zero_case {
        std::vector<std::vector<float>> traces;
        const char* amplitude;
    };
    const std::vector<float> minus_zeros(20, -0.0F);
    std::vector<float> late_zero(40, 7.0F);
    late_zero[33] = -0.0F;
    late_zero[35] = 0.0F;
    const zero_case cases[] = {
        {{{1.5F, -0.0F, 0.0F}}, "minimum -0, maximum 1.5, RMS 0.8660254"},
        {{{-2.0F, 0.0F, -0.0F}}, "minimum -2, maximum 0, RMS 1.154701"},
        {{{3.0F, 0.0F}, {-0.0F, 1.0F}}, "minimum 0, maximum 3, RMS 1.581139"},
        {{minus_zeros, {0.0F}}, "minimum -0, maximum -0, RMS 0"},
        {{late_zero}, "minimum -0, maximum 7, RMS 6.822756"},
    };
    for (const zero_case& c : cases) {
        SCOPED_TRACE(c.amplitude);
        scratch_dir dir;
        std::vector<bytes> traces;
        for (const std::vector<float>& samples : c.traces) {
            const int n = static_cast<int>(traces.size()) + 1;
            traces.push_back(varn_trace(
                well_formed_words(n, static_cast<int>(samples.size()), 1, false), samples));
        }
        write_file(dir / "zeros.varn", concat(traces));
        const program_result run = inspect(dir, {"zeros.varn"});
        EXPECT_NE(run.out.find(std::string("\nAmplitude:          ") + c.amplitude + "\n"),
                  std::string::npos)
            << run.out;
    }
}

// Squares are summed trace by trace, and those sums in partial sums of
// many traces: 3000 traces take three of them, every square counted once.
TEST(Inspect, SummaryOfManyTracesCountsEverySquare) {
    scratch_dir dir;
    std::vector<bytes> traces;
    for (int t = 1; t <= 3000; ++t) {
        traces.push_back(
            varn_trace(well_formed_words(t, 1, 1, true), {static_cast<float>(t % 1000) + 0.5F}));
    }
    write_file(dir / "many.varn", concat(traces));
    const program_result run = inspect(dir, {"many.varn"});
    EXPECT_NE(run.out.find("\nAmplitude:          minimum 0.5, maximum 999.5, RMS 577.3502\n"),
              std::string::npos)
        << run.out;
}

// A VARN file with no trace is no conversion's output: a problem, status
// 1, in the summary and beside the table alike.
TEST(Inspect, EmptyFileHasNoTraces) {
    scratch_dir dir;
    write_file(dir / "empty.varn", {});
    const program_result run = inspect(dir, {"empty.varn"});
    EXPECT_EQ(run.out,
              "File:               empty.varn, 0 bytes\n"
              "Traces:             0\n"
              "Problems:           1\n"
              "  the file holds no traces\n");
    EXPECT_EQ(run.status, 1);
    const program_result table = inspect(dir, {"--headers", "empty.varn"});
    EXPECT_EQ(table.err, "tarnvik-inspect: 1 problem in empty.varn:\n  the file holds no traces\n");
    EXPECT_EQ(table.status, 1);
}

// Records are numbered up: where a record's SSN repeats or goes below the
// one before, as when a survey is converted twice into one output, the
// summary names the trace where they start again. SSNs that change inside
// an open record, or rise with gaps, are no such problem.
TEST(Inspect, SummaryNamesWhereTheSsnsStartAgain) {
    struct ssn_case {
        const char* what;
        std::vector<std::pair<int, bool>> traces;  // SSN, end of record
        std::string problems;                      // the end of the summary
    };
    const ssn_case cases[] = {
        {"a survey twice",
         {{111, false},
          {111, true},
          {112, false},
          {112, true},
          {111, false},
          {111, true},
          {112, false},
          {112, true}},
         "Problems:           1\n"
         "  trace 5 at byte 992: its record's SSN 111 is below the SSN 112 of the record before: "
         "the SSNs start again here\n"},
        {"a record's SSN repeated",
         {{7, true}, {8, true}, {8, true}, {9, true}},
         "Problems:           1\n"
         "  trace 3 at byte 496: its record's SSN 8 repeats the SSN 8 of the record before: the "
         "SSNs start again here\n"},
        {"past the 16-bit word",
         {{32767, true}, {-32768, true}},
         "Problems:           1\n"
         "  trace 2 at byte 248: its record's SSN -32768 is below the SSN 32767 of the record "
         "before: the SSNs start again here\n"},
        {"rising with a gap, changing in an open record",
         {{3, true}, {9, false}, {2, true}, {10, true}},
         "No problems found.\n"},
    };
    for (const ssn_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<bytes> traces;
        for (const auto& [ssn, ends] : c.traces) {
            const int n = static_cast<int>(traces.size()) + 1;
            traces.push_back(varn_trace(well_formed_words(n, 2, ssn, ends), {1.0F, 2.0F}));
        }
        scratch_dir dir;
        write_file(dir / "ssn.varn", with_record_sizes(concat(traces)));
        const program_result run = inspect(dir, {"ssn.varn"});
        EXPECT_TRUE(run.out.ends_with(c.problems)) << run.out;
        EXPECT_EQ(run.status, c.problems.starts_with("No") ? 0 : 1);
    }
}

// A trace without a distance multiplier is counted in the singular.
TEST(Inspect, SummaryCountsOneTraceWithoutAMultiplier) {
    varn_words no_multiplier = well_formed_words(2, 1, 1, true);
    no_multiplier[34] = 0;
    scratch_dir dir;
    write_file(dir / "one.varn", concat({varn_trace(well_formed_words(1, 1, 1, false), {1.0F}),
                                         varn_trace(no_multiplier, {2.0F})}));
    const program_result run = inspect(dir, {"one.varn"});
    EXPECT_NE(run.out.find("\nDistances:          12.5, multiplier 100; 1 trace without a "
                           "multiplier\n"),
              std::string::npos)
        << run.out;
}

// Each damage is reported with the trace it is at, and the status is 1.
TEST(Inspect, DamagedFilesReportTheirProblems) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const bytes good = varn_trace(well_formed_words(1, 2, 1, false), {1.0F, 2.0F});  // 248 bytes
    varn_words no_marker = well_formed_words(2, 2, 1, false);
    no_marker[59] = 0x1234;
    varn_words negative = well_formed_words(2, 2, 1, false);
    negative[57] = 0xFFFF;
    bytes cut_short = varn_trace(well_formed_words(2, 50, 1, false), std::vector<float>(50, 1.0F));
    cut_short.resize(240 + 80);
    struct damage_case {
        const char* what;
        bytes file;
        std::string traces;  // as the summary counts them
        std::string problems;
    };
    const damage_case cases[] = {
        {"header marker", concat({good, varn_trace(no_marker, {3.0F, 4.0F}), good}), "3",
         "Problems:           1\n"
         "  trace 2 at byte 248: header marker 0x1234, not 0x55AA\n"},
        {"trailing fragment", concat({good, good, bytes(100, 0)}), "2",
         "Problems:           1\n"
         "  100 bytes at byte 496, after the last whole trace, are no trace\n"},
        {"samples past the end", concat({good, cut_short}), "1",
         "Problems:           1\n"
         "  trace 2 at byte 248: its 50 samples run past the end of the file (80 bytes are "
         "left)\n"},
        {"negative sample count", concat({good, varn_trace(negative, {}), good}), "1",
         "Problems:           1\n"
         "  trace 2 at byte 248: sample count -1 is negative; the traces after it cannot be "
         "found\n"},
        {"non-finite samples",
         concat({good, varn_trace(well_formed_words(2, 4, 1, false), {1.0F, nan, -inf, 2.0F})}),
         "2",
         "Problems:           1\n"
         "  trace 2 at byte 248: 2 samples are not finite, the first is sample 2\n"},
    };
    for (const damage_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        write_file(dir / "damaged.varn", c.file);
        const program_result run = inspect(dir, {"damaged.varn"});
        EXPECT_NE(run.out.find("Traces:             " + c.traces + "\n"), std::string::npos)
            << run.out;
        EXPECT_TRUE(run.out.ends_with(c.problems)) << run.out;
        EXPECT_EQ(run.status, 1);
    }
}

// Amplitudes leave out what is not finite; only the first problems are
// listed, with the count of the rest.
TEST(Inspect, ManyProblemsAreCountedBeyondThoseListed) {
    scratch_dir dir;
    std::vector<bytes> traces;
    for (int i = 1; i <= 25; ++i) {
        varn_words w = well_formed_words(i, 1, 1, false);
        w[59] = 0;
        traces.push_back(varn_trace(w, {static_cast<float>(i)}));
    }
    write_file(dir / "unmarked.varn", with_record_sizes(concat(traces)));
    const program_result run = inspect(dir, {"unmarked.varn"});
    EXPECT_NE(run.out.find("Amplitude:          minimum 1, maximum 25, RMS 14.86607\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Problems:           25\n"
                           "  trace 1 at byte 0: header marker 0x0000, not 0x55AA\n"),
              std::string::npos);
    EXPECT_TRUE(
        run.out.ends_with("  trace 20 at byte 4636: header marker 0x0000, not 0x55AA\n"
                          "  and 5 more\n"))
        << run.out;
    EXPECT_EQ(run.status, 1);
}

TEST(Inspect, HeaderTableOfAConvertedFixture) {
    scratch_dir dir;
    convert_small_fixture(dir);
    const std::string columns =
        "trace,byte_offset,data_type_code,channel_count,stacked_data_code,field_record_number,"
        "field_trace_number,cdp_number,cdp_trace_number,trace_type,vertical_sum_count,"
        "horizontal_stack_count,source_receiver_distance,distance_multiplier,distance,delay_time,"
        "sample_count,sample_interval,header_marker,end_of_record_flag,ssn\n";
    // small.sgy states no trace numbers, CDP numbers or sample counts in its
    // trace headers (the reel's 50 samples of 4000 us take their place) and
    // trace type 0, made 1.
    const program_result all = inspect(dir, {"--headers", "small.varn"});
    EXPECT_TRUE(all.out.starts_with(columns + "1,0,2,25,12,0,0,0,0,1,0,0,1000,1000,1,0,50,4000,"
                                              "0x55AA,0,7\n"))
        << all.out;
    EXPECT_TRUE(
        all.out.ends_with("\n25,10560,2,25,12,0,0,0,0,1,0,0,1000,1000,1,0,50,4000,"
                          "0x55AA,1,7\n"))
        << all.out;
    EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 26);
    EXPECT_EQ(all.status, 0);

    struct range_case {
        const char* range;
        std::vector<std::string> traces;  // trace numbers listed
    };
    const range_case ranges[] = {
        {"3:5", {"3", "4", "5"}},
        {"24:", {"24", "25"}},
        {":2", {"1", "2"}},
        {"9", {"9"}},
        {"30:40", {}},
    };
    for (const range_case& r : ranges) {
        SCOPED_TRACE(r.range);
        const program_result run = inspect(dir, {"--headers", "--traces", r.range, "small.varn"});
        std::string expected = columns;
        for (const std::string& trace : r.traces) {
            const std::string prefix = "\n" + trace + ",";
            const std::size_t at = all.out.find(prefix);
            ASSERT_NE(at, std::string::npos);
            expected += all.out.substr(at + 1, all.out.find('\n', at + 1) - at);
        }
        EXPECT_EQ(run.out, expected);
        EXPECT_EQ(run.status, 0);
    }
}

// With the table on standard output, problems go to standard error.
TEST(Inspect, HeaderTableOfADamagedFile) {
    scratch_dir dir;
    varn_words w = well_formed_words(2, 1, 3, true);
    w[18] = static_cast<std::uint16_t>(-45);
    w[34] = 0;
    w[59] = 0x55AB;
    write_file(dir / "damaged.varn", concat({varn_trace(well_formed_words(1, 1, 3, false), {1.0F}),
                                             varn_trace(w, {2.0F})}));
    const program_result run = inspect(dir, {"--headers", "--traces=2:2", "damaged.varn"});
    EXPECT_TRUE(run.out.ends_with("\n2,244,0,4,0,0,2,0,0,1,0,0,-45,0,,0,1,4000,0x55AB,1,3\n"))
        << run.out;
    EXPECT_EQ(run.err,
              "tarnvik-inspect: 1 problem in damaged.varn:\n"
              "  trace 2 at byte 244: header marker 0x55AB, not 0x55AA\n");
    EXPECT_EQ(run.status, 1);
}

// Work that takes more than about a second shows its progress on a
// terminal: one line rewritten in place, cleared at the end, before
// anything else is written there; standard output is what it always is.
// Reads of a megabyte wait here as from a slow disk (the test's system call
// shim), so that a small file takes long enough.
const std::regex progress_shown(R"(^(\r\d{1,3}%, \d+ MB, \d+ MB/s )+\r +\r)");

// The percents the progress lines showed never go back.
bool percents_rise(const std::string& shown) {
    const std::regex percent(R"(\r(\d+)%)");
    int last = 0;
    for (auto m = std::sregex_iterator(shown.begin(), shown.end(), percent);
         m != std::sregex_iterator(); ++m) {
        const int value = std::stoi((*m)[1].str());
        if (value < last) {
            return false;
        }
        last = value;
    }
    return true;
}

// The line is cleared by blanks over the longest of the lines shown.
bool cleared_whole(const std::string& shown) {
    std::size_t longest = 0;
    std::size_t blanks = 0;
    std::size_t from = 0;
    while (from < shown.size() && shown[from] == '\r') {
        const std::size_t end = std::min(shown.find('\r', from + 1), shown.size());
        const std::string line = shown.substr(from + 1, end - from - 1);
        if (line.empty()) {
            // the end, where the cursor is put back
        } else if (line.find_first_not_of(' ') == std::string::npos) {
            blanks = line.size();
        } else {
            longest = std::max(longest, line.size());
        }
        from = end;
    }
    return longest > 0 && blanks >= longest;
}

inspect_run_options slow_reads(bool on_terminal) {
    inspect_run_options options;
    options.shim = true;
    // The file is read, not mapped, so that its reads can be slow.
    options.environment = {"TARNVIK_SHIM_SLOW_READS=65536:250", "TARNVIK_SHIM_NO_MAP=1"};
    options.error_on_terminal = on_terminal;
    return options;
}

TEST(InspectProgress, ALongSummaryShowsItsProgressOnATerminalAlone) {
    if (std::getenv("TARNVIK_INSPECT_COMMAND") != nullptr) {
        GTEST_SKIP() << "the terminal here is a POSIX pseudo-terminal";
    }
    scratch_dir dir;
    // 1300 traces of 1000 samples in records of 10, 5.5 MB: six reads of
    // the walk's blocks, and a fragment after the last trace, a problem.
    std::vector<bytes> traces;
    for (int t = 1; t <= 1300; ++t) {
        traces.push_back(varn_trace(well_formed_words(t, 1000, (t - 1) / 10 + 1, t % 10 == 0),
                                    std::vector<float>(1000, static_cast<float>(t % 7))));
    }
    traces.push_back(bytes(100, 0));
    write_file(dir / "long.varn", with_record_sizes(concat(traces)));
    const program_result quick = inspect(dir, {"long.varn"});
    ASSERT_EQ(quick.status, 1);
    ASSERT_EQ(quick.err, "");

    const program_result shown = run_inspect_with(dir.path(), {"long.varn"}, slow_reads(true));
    EXPECT_TRUE(std::regex_search(shown.err, progress_shown)) << shown.err;
    EXPECT_TRUE(percents_rise(shown.err)) << shown.err;
    EXPECT_TRUE(cleared_whole(shown.err)) << shown.err;
    EXPECT_TRUE(std::regex_match(shown.err, std::regex(R"(^(\r[^\r]*)+\r +\r$)"))) << shown.err;
    EXPECT_EQ(shown.out, quick.out);
    EXPECT_EQ(shown.status, 1);

    const program_result logged = run_inspect_with(dir.path(), {"long.varn"}, slow_reads(false));
    EXPECT_EQ(logged.err, "");
    EXPECT_EQ(logged.out, quick.out);

    // A figure's problems follow the line cleared.
    const program_result figure =
        run_inspect_with(dir.path(), {"--image", "long.png", "long.varn"}, slow_reads(true));
    EXPECT_TRUE(std::regex_search(figure.err, progress_shown)) << figure.err;
    EXPECT_TRUE(figure.err.ends_with(
        " \rtarnvik-inspect: 1 problem in long.varn:\n"
        "  100 bytes at byte 5512000, after the last whole trace, are no trace\n"))
        << figure.err;
    EXPECT_EQ(figure.status, 1);
}

TEST(InspectProgress, ALongSegyReportShowsItsProgressOnATerminalAlone) {
    if (std::getenv("TARNVIK_INSPECT_COMMAND") != nullptr) {
        GTEST_SKIP() << "the terminal here is a POSIX pseudo-terminal";
    }
    scratch_dir dir;
    // 3000 traces of no samples, 0.7 MB: the two walks read three blocks
    // of headers each. The last trace states a count of 1, so that the walk
    // by the traces' own counts reads differently and both go through the
    // file.
    std::vector<segy_trace> traces;
    for (int t = 1; t <= 3000; ++t) {
        traces.push_back(make_trace(t, t == 3000 ? 1 : 0, 2000, {}));
    }
    write_file(dir / "headers.sgy", segy_file({0, 2000, 1}, traces));
    const program_result quick = inspect(dir, {"headers.sgy"});
    ASSERT_EQ(quick.err, "");

    const program_result shown = run_inspect_with(dir.path(), {"headers.sgy"}, slow_reads(true));
    EXPECT_TRUE(std::regex_search(shown.err, progress_shown)) << shown.err;
    EXPECT_TRUE(percents_rise(shown.err)) << shown.err;
    EXPECT_TRUE(cleared_whole(shown.err)) << shown.err;
    EXPECT_TRUE(std::regex_match(shown.err, std::regex(R"(^(\r[^\r]*)+\r +\r$)"))) << shown.err;
    EXPECT_EQ(shown.out, quick.out);
    EXPECT_EQ(shown.status, quick.status);

    const program_result logged = run_inspect_with(dir.path(), {"headers.sgy"}, slow_reads(false));
    EXPECT_EQ(logged.err, "");
    EXPECT_EQ(logged.out, quick.out);
}

TEST(Inspect, CommandLineErrors) {
    scratch_dir dir;
    const bytes inspected = varn_trace(well_formed_words(1, 1, 1, true), {1.0F});
    write_file(dir / "a.varn", inspected);
    fs::create_directory(dir / "folder");
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
    struct usage_case {
        std::vector<std::string> arguments;
        std::string err;
    };
    const std::string hint = "\nTry 'tarnvik-inspect --help'.\n";
    const usage_case cases[] = {
        {{}, "tarnvik-inspect: FILE is required" + hint},
        {{"--bogus", "a.varn"},
         "tarnvik-inspect: The following argument was not expected: --bogus" + hint},
        {{"a.varn", "b.varn"},
         "tarnvik-inspect: The following argument was not expected: b.varn" + hint},
        {{"--image"}, "tarnvik-inspect: --image: 1 required TEXT:OUT missing" + hint},
        {{"--image", "", "a.varn"},
         "tarnvik-inspect: --image: needs the name of the figure to write" + hint},
        {{"--image", "x.gif", "a.varn"},
         "tarnvik-inspect: --image: x.gif: the figure's name ends in .png, .svg or .pdf" + hint},
        {{"--image", "x.png", "--style", "dots", "a.varn"},
         "tarnvik-inspect: --style: dots not in {density,wiggle}" + hint},
        {{"--image", "x.png", "--colors=jet", "a.varn"},
         "tarnvik-inspect: --colors: jet not in {grey,gray,rwb}" + hint},
        {{"--image", "x.png", "--clip", "0", "a.varn"},
         "tarnvik-inspect: --clip: needs a percentile above 0 and up to 100" + hint},
        {{"--image", "x.png", "--gain", "agc=-5", "a.varn"},
         "tarnvik-inspect: --gain: none, agc or agc=MS (a window in milliseconds)" + hint},
        // A window beyond the longest trace a header can describe is refused,
        // not turned into an integer it cannot be.
        {{"--image", "x.png", "--gain", "agc=1e300", "a.varn"},
         "tarnvik-inspect: --gain: agc=MS: a window of at most 2147385 ms, the longest a trace "
         "can be (32767 samples of 65535 microseconds)" +
             hint},
        {{"--image", "x.png", "--gain", "agc=2147386", "a.varn"},
         "tarnvik-inspect: --gain: agc=MS: a window of at most 2147385 ms, the longest a trace "
         "can be (32767 samples of 65535 microseconds)" +
             hint},
        {{"--style", "wiggle", "a.varn"},
         "tarnvik-inspect: --style, --colors, --clip and --gain choose how --image draws" + hint},
        {{"--headers", "--traces", "5:2", "a.varn"},
         "tarnvik-inspect: --traces: not a range of traces: 5:2 (such as 1:100, 50: or :100)" +
             hint},
        {{"--headers", "--traces=0:2", "a.varn"},
         "tarnvik-inspect: --traces: not a range of traces: 0:2 (such as 1:100, 50: or :100)" +
             hint},
        {{"--headers", "--traces", ":", "a.varn"},
         "tarnvik-inspect: --traces: not a range of traces: : (such as 1:100, 50: or :100)" + hint},
        {{"--traces", "1:2", "a.varn"},
         "tarnvik-inspect: --traces chooses traces for --headers or --image" + hint},
        {{"missing.varn"},
         "tarnvik-inspect: cannot read missing.varn: No such file or directory\n"},
        {{"folder"}, "tarnvik-inspect: cannot read folder: not a regular file\n"},
        // A named pipe is refused at once, not waited on.
        {{"pipe"}, "tarnvik-inspect: cannot read pipe: not a regular file\n"},
    };
    for (const usage_case& c : cases) {
        SCOPED_TRACE(c.err);
        const program_result run = inspect(dir, c.arguments);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.status, 2);
    }
    // Nothing is left behind by a command line refused.
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"a.varn", "folder", "pipe"}));
    EXPECT_EQ(read_file(dir / "a.varn"), inspected);

    const program_result help = inspect(dir, {"--help"});
    EXPECT_NE(help.out.find("\nUsage: tarnvik-inspect [OPTIONS] FILE\n"), std::string::npos);
    EXPECT_NE(help.out.find("\n  --gain G              none (the default), or agc[=MS]"),
              std::string::npos)
        << help.out;
    EXPECT_EQ(help.status, 0);
}

}  // namespace
}  // namespace tarnvik::testing
