// The other way (--to-segy): a VARN file written as SEG-Y revision 2.0.
// The round trip SEG-Y, VARN, SEG-Y, VARN is a fixed point, with the
// default options on every step, for every sample format the command line
// reads, either byte order, extended textual headers, traces of no samples
// and records of their own sizes; what cannot be written is refused
// before anything is made, or said.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_binary.hpp"
#include "support/segy_builder.hpp"
#include "support/survey_fixtures.hpp"

namespace tarnvik::testing {
namespace {

namespace fs = std::filesystem;

int size_of_format(int format) {
    switch (format) {
        case 3:
        case 11:
            return 2;
        case 6:
        case 9:
        case 12:
            return 8;
        case 7:
        case 15:
            return 3;
        case 8:
        case 16:
            return 1;
        default:
            return 4;
    }
}

// Shots of `format`: field records of 3, 5 and 4 traces (the second with a
// dead trace, stating 0 samples), distances and delays in their fields,
// samples of random bytes; the reel says 4 traces per record. In either
// byte order, after `extended` extended textual header records.
bytes shots(int format, bool little, int extended, unsigned seed) {
    constexpr int samples = 6;
    const int size = size_of_format(format);
    std::mt19937 random(seed);
    std::vector<segy_trace> list;
    int t = 0;
    for (const auto& [record, count] : {std::pair{11, 3}, {12, 5}, {13, 4}}) {
        for (int k = 1; k <= count; ++k) {
            ++t;
            const bool dead = record == 12 && k == 2;
            bytes values(dead ? 0 : static_cast<std::size_t>(samples * size));
            for (std::uint8_t& b : values) {
                b = static_cast<std::uint8_t>(random());
            }
            segy_trace trace = make_trace(t, dead ? 0 : samples, 2000, values);
            put_be32(trace.header, 8, static_cast<std::uint32_t>(record));
            put_be32(trace.header, 36, static_cast<std::uint32_t>(25 * t - 60));
            put_be16(trace.header, 108, static_cast<std::uint16_t>(4 * t));
            list.push_back(trace);
        }
    }
    bytes file = segy_file({samples, 2000, 4, 0, static_cast<std::uint8_t>(format)}, list);
    if (little) {
        file = little_endian(file, list);
        std::size_t at = 3600;
        for (const segy_trace& trace : list) {
            at += 240;
            for (std::size_t s = 0; s < trace.samples.size(); s += static_cast<std::size_t>(size)) {
                std::reverse(file.begin() + static_cast<std::ptrdiff_t>(at + s),
                             file.begin() + static_cast<std::ptrdiff_t>(at + s) + size);
            }
            at += trace.samples.size();
        }
    }
    if (extended > 0) {
        file.insert(file.begin() + 3600, static_cast<std::size_t>(3200 * extended), 0x40);
        file[little ? 3505 : 3504] = 0;
        file[little ? 3504 : 3505] = static_cast<std::uint8_t>(extended);
    }
    return file;
}

run_result run_with(const fs::path& dir, const std::vector<std::string>& arguments) {
    run_options options;
    options.arguments = arguments;
    return run_tarnvik(dir, "", options);
}

// SEG-Y into VARN, back into SEG-Y, and into VARN again: the same VARN
// bytes, with no option given, for every format the command line reads,
// either byte order, extended textual headers, a dead trace and field
// records of unequal size; and for the real files of the tests.
TEST(ToSegyRuns, TheRoundTripIsAFixedPoint) {
    struct trip {
        std::string what;
        bytes file;
    };
    std::vector<trip> trips;
    unsigned seed = 1;
    for (const int format : {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 15, 16}) {
        for (const bool little : {false, true}) {
            trips.push_back({"format " + std::to_string(format) + (little ? ", little-endian" : ""),
                             shots(format, little, format == 1 ? 2 : 0, seed++)});
        }
    }
    for (const char* fixture : {"small.sgy", "small-ps.sgy", "tiny.sgy"}) {
        trips.push_back({fixture, read_file(fs::path(TARNVIK_TEST_DATA) / fixture)});
    }
    for (const trip& t : trips) {
        SCOPED_TRACE(t.what);
        scratch_dir dir;
        write_file(dir / "in.sgy", t.file);
        const run_result first = run_with(dir.path(), {"-q", "in.sgy", "a.varn"});
        ASSERT_EQ(first.status, 0) << first.err;
        const run_result back = run_with(dir.path(), {"--to-segy", "a.varn", "b.sgy"});
        ASSERT_EQ(back.status, 0) << back.err;
        EXPECT_EQ(back.err, "");  // nothing it could not write, nothing read back otherwise
        const run_result again = run_with(dir.path(), {"-q", "b.sgy", "c.varn"});
        ASSERT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(read_file(dir / "c.varn"), read_file(dir / "a.varn"));
        // The inspector warns of nothing the writer could have avoided:
        // only the dialogue's formats, and field records of unequal size,
        // which the data holds.
        const program_result report = run_inspect(dir.path(), {"b.sgy"});
        const std::size_t warnings = report.out.find("\nWarnings:\n");
        if (warnings != std::string::npos) {
            std::istringstream lines(report.out.substr(warnings + 11));
            for (std::string line; std::getline(lines, line) && line.starts_with("  - ");) {
                EXPECT_TRUE(line.starts_with("  - the converter's dialogue accepts format codes") ||
                            line.starts_with("  - field records hold unequal numbers of traces"))
                    << line;
            }
        }
    }
}

// What is written, and the line that says so: the textual header in
// EBCDIC, the reel header's fields, each trace's fields from its words.
TEST(ToSegyRuns, WritesRevisionTwoBigEndianAndSaysSo) {
    scratch_dir dir;
    write_file(dir / "in.sgy", shots(2, false, 0, 7));
    ASSERT_EQ(run_with(dir.path(), {"-q", "in.sgy", "a.varn"}).status, 0);
    const run_result run = run_with(dir.path(), {"--to-segy", "a.varn", "b.sgy"});
    EXPECT_EQ(run.status, 0);
    const bytes sgy = read_file(dir / "b.sgy");
    EXPECT_EQ(run.out,
              "a.varn: 11 traces written as SEG-Y into b.sgy (revision 2.0, format 5, "
              "IEEE floats); b.sgy is " +
                  std::to_string(sgy.size()) + " bytes\n");
    ASSERT_EQ(sgy.size(), 3600U + 11U * (240U + 24U));
    // "C 1 CONVERTED" in EBCDIC.
    EXPECT_EQ(bytes(sgy.begin(), sgy.begin() + 5), (bytes{0xC3, 0x40, 0xF1, 0x40, 0xC3}));
    const auto be16 = [&](std::size_t at) { return sgy[at] << 8 | sgy[at + 1]; };
    const auto be32 = [&](std::size_t at) {
        return static_cast<std::int32_t>(std::uint32_t{sgy[at]} << 24 |
                                         std::uint32_t{sgy[at + 1]} << 16 |
                                         std::uint32_t{sgy[at + 2]} << 8 | sgy[at + 3]);
    };
    EXPECT_EQ(be16(3216), 2000);  // interval
    EXPECT_EQ(be16(3220), 6);     // samples
    EXPECT_EQ(be16(3224), 5);     // format
    EXPECT_EQ(be16(3228), 1);     // as recorded: data type 0
    EXPECT_EQ(be32(3296), 0x01020304);
    EXPECT_EQ(be16(3500), 0x0200);
    EXPECT_EQ(be16(3502), 1);  // fixed length
    EXPECT_EQ(be16(3504), 0);  // no extended textual header
    // The first trace: field record 11, SSN 11, distance 25 - 60.
    EXPECT_EQ(be32(3600 + 8), 11);
    EXPECT_EQ(be32(3600 + 16), 11);
    EXPECT_EQ(be32(3600 + 36), -35);
    EXPECT_EQ(be16(3600 + 108), 4);
    EXPECT_EQ(be16(3600 + 214), 1);  // time scalar
    // The last trace: numbered 11 in the line and in the reel.
    const std::size_t last = 3600 + 10 * (240 + 24);
    EXPECT_EQ(be32(last), 11);
    EXPECT_EQ(be32(last + 4), 11);
}

// A file that is no whole VARN file, or a run that cannot be, is refused
// before anything is made; a wrong command line says so with status 2.
TEST(ToSegyRuns, RefusesBeforeAnythingIsMade) {
    scratch_dir dir;
    write_file(dir / "in.sgy", shots(1, false, 0, 3));
    ASSERT_EQ(run_with(dir.path(), {"-q", "in.sgy", "good.varn"}).status, 0);
    const bytes good = read_file(dir / "good.varn");
    bytes marker = good;
    marker[264 + 118] = 0;  // the second trace's header marker
    bytes cut = good;
    cut.resize(cut.size() - 5);
    struct refused_case {
        const char* what;
        bytes file;
        std::string err;
    };
    const refused_case cases[] = {
        {"a header marker", marker,
         "tarnvik: in.varn cannot be written as SEG-Y: it is no whole VARN file: trace 2 at "
         "byte 264: header marker 0x5500, not 0x55AA\n"},
        {"a last trace cut", cut,
         "tarnvik: in.varn cannot be written as SEG-Y: it is no whole VARN file: trace 11 at "
         "byte 2640: its 6 samples run past the end of the file (19 bytes are left)\n"},
        {"no traces", {}, "tarnvik: in.varn cannot be written as SEG-Y: it holds no traces\n"},
        {"a SEG-Y file", read_file(dir / "in.sgy"),
         "tarnvik: in.varn cannot be written as SEG-Y: it is no whole VARN file: "},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(dir / "in.varn", c.file);
        const run_result run = run_with(dir.path(), {"--to-segy", "in.varn", "out.sgy"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.starts_with(c.err)) << run.err;
        EXPECT_FALSE(fs::exists(dir / "out.sgy"));
    }
    write_file(dir / "taken.sgy", bytes(10, 1));
    const run_result taken = run_with(dir.path(), {"--to-segy", "good.varn", "taken.sgy"});
    EXPECT_EQ(taken.status, 1);
    EXPECT_EQ(taken.err, "tarnvik: taken.sgy exists and holds 10 bytes: name another OUTPUT\n");
    EXPECT_EQ(read_file(dir / "taken.sgy"), bytes(10, 1));
    const std::string help = "Try 'tarnvik --help' for more information.\n";
    struct wrong_case {
        std::vector<std::string> arguments;
        std::string err;
    };
    const wrong_case wrongs[] = {
        {{"--format", "1", "in.sgy", "x.varn"},
         "tarnvik: --format writes SEG-Y: give it with --to-segy\n"},
        {{"--to-segy", "--format", "2", "good.varn", "x.sgy"},
         "tarnvik: --format takes 1 or 5, not '2'\n"},
        {{"--to-segy", "--ssn", "1", "good.varn", "x.sgy"},
         "tarnvik: --ssn reads SEG-Y: not with --to-segy\n"},
        {{"--to-segy", "good.varn", "in.sgy", "all.sgy"},
         "tarnvik: --to-segy writes a SEG-Y file of each INPUT: give a folder (DIR/) as the last "
         "operand\n"},
        {{"--to-segy", "good.varn", "good.varn"},
         "tarnvik: good.varn is the input file: --to-segy writes another file\n"},
    };
    for (const wrong_case& w : wrongs) {
        SCOPED_TRACE(w.err);
        const run_result run = run_with(dir.path(), w.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, w.err + help);
    }
    EXPECT_FALSE(fs::exists(dir / "x.sgy"));
}

float sample_of(const bytes& varn, std::size_t trace_start, std::size_t i) {
    std::uint32_t bits = 0;
    for (int k = 3; k >= 0; --k) {
        bits = bits << 8 | varn[trace_start + 240 + 4 * i + static_cast<std::size_t>(k)];
    }
    return std::bit_cast<float>(bits);
}

// IBM floats (--format 1): each sample the nearest IBM value, as the
// converter reads it back; infinities the largest IBM value with their
// sign, NaNs 0, all counted on standard error.
TEST(ToSegyRuns, IbmFloatsAreTheNearestAndWhatTheyCannotHoldIsSaid) {
    const float infinity = std::numeric_limits<float>::infinity();
    varn_words w = well_formed_words(1, 5, 1, true);
    w[1] = 1;
    const std::vector<float> values = {1.0F, std::bit_cast<float>(0x3F800001u), -infinity,
                                       std::numeric_limits<float>::quiet_NaN(), -118.625F};
    scratch_dir dir;
    write_file(dir / "a.varn", varn_trace(w, values));
    const run_result run = run_with(dir.path(), {"--to-segy", "--format", "1", "a.varn", "b.sgy"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("tarnvik: a.varn: as IBM floats (--format 1), 1 sample rounded to the "
                           "nearest, 1 infinity written as the largest IBM value, with its sign, "
                           "1 NaN written as 0\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("(revision 2.0, format 1, IBM floats)"), std::string::npos) << run.out;
    const run_result read = run_with(dir.path(), {"-q", "b.sgy", "c.varn"});
    ASSERT_EQ(read.status, 0) << read.err;
    const bytes c = read_file(dir / "c.varn");
    EXPECT_EQ(sample_of(c, 0, 0), 1.0F);
    EXPECT_EQ(sample_of(c, 0, 1), 1.0F);       // rounded to the nearest IBM value
    EXPECT_EQ(sample_of(c, 0, 2), -infinity);  // the largest IBM value is past a single
    EXPECT_EQ(sample_of(c, 0, 3), 0.0F);
    EXPECT_EQ(sample_of(c, 0, 4), -118.625F);
}

// Traces of their own sample counts: the reel's fixed-length flag is 0,
// each trace header holds its own count, and the converter, with no
// option given, reads the file back to the same VARN bytes.
TEST(ToSegyRuns, TracesOfTheirOwnLengthsAreWrittenSo) {
    bytes varn;
    const int counts[] = {5, 7, 5};
    for (int t = 1; t <= 3; ++t) {
        varn_words w = well_formed_words(t, counts[t - 1], 1, t == 3);
        w[1] = 3;
        std::vector<float> values;
        for (int i = 0; i < counts[t - 1]; ++i) {
            values.push_back(static_cast<float>(100 * t + i) / 8.0F);
        }
        const bytes trace = varn_trace(w, values);
        varn.insert(varn.end(), trace.begin(), trace.end());
    }
    scratch_dir dir;
    write_file(dir / "a.varn", varn);
    const run_result run = run_with(dir.path(), {"-q", "--to-segy", "a.varn", "b.sgy"});
    ASSERT_EQ(run.status, 0) << run.err;
    const bytes sgy = read_file(dir / "b.sgy");
    ASSERT_EQ(sgy.size(), 3600U + 3U * 240U + 4U * (5U + 7U + 5U));
    const auto be16 = [&](std::size_t at) { return sgy[at] << 8 | sgy[at + 1]; };
    EXPECT_EQ(be16(3502), 0);  // not every trace of the reel's count
    EXPECT_EQ(be16(3600 + 114), 5);
    EXPECT_EQ(be16(3600 + 240 + 20 + 114), 7);
    EXPECT_EQ(be16(3600 + 2 * 240 + 48 + 114), 5);
    const run_result back = run_with(dir.path(), {"-q", "b.sgy", "c.varn"});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(read_file(dir / "c.varn"), varn);
}

// An input that changes while it is written (cut, or grown by bytes that
// are no trace of it) ends the run with status 1 and says so, the output
// keeping the whole traces written.
TEST(ToSegyRuns, AnInputChangedWhileWrittenIsSaid) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the input is changed through the POSIX shim";
    }
    // 600 traces of 1000 samples, 4240 bytes each: more than the run's
    // first read of 2 MiB, which ends inside trace 495.
    bytes varn;
    for (int t = 1; t <= 600; ++t) {
        const bytes trace = varn_trace(well_formed_words(t, 1000, 1 + (t - 1) / 4, t % 4 == 0),
                                       std::vector<float>(1000, 0.5F));
        varn.insert(varn.end(), trace.begin(), trace.end());
    }
    const std::size_t at = 495 * 4240;
    struct change {
        const char* variable;
        std::size_t size_after;
        std::string err;
    };
    const change changes[] = {
        {"TARNVIK_SHIM_CUT_AT_READ", at,
         "tarnvik: a.varn changed while it was written as SEG-Y: trace 496 is not as it was when "
         "the run began\n"},
        {"TARNVIK_SHIM_GROW_AT_READ", varn.size() + at - 3600,
         "tarnvik: a.varn changed while it was written as SEG-Y: trace 601 is not as it was when "
         "the run began\n"},
    };
    for (const change& c : changes) {
        SCOPED_TRACE(c.variable);
        scratch_dir dir;
        write_file(dir / "a.varn", varn);
        run_options options;
        options.shim = true;
        options.environment = {std::string(c.variable) + "=" + std::to_string(at)};
        options.arguments = {"-q", "--to-segy", "a.varn", "b.sgy"};
        const run_result run = run_tarnvik(dir.path(), "", options);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(fs::file_size(dir / "a.varn"), c.size_after);
        EXPECT_TRUE(run.err.starts_with(c.err)) << run.err;
        const std::size_t kept = c.size_after < varn.size() ? 495 : 600;
        EXPECT_EQ(fs::file_size(dir / "b.sgy"), 3600U + kept * 4240U);
    }
}

// Distances the converter could not take back as they stand are said:
// IBM floats below 0.001, which it takes for distances only when told
// (--distances ibm, named, reads the same words back), and distances with
// no multiplier, written as 0.
TEST(ToSegyRuns, DistancesThatCannotComeBackAsTheyStandAreSaid) {
    const auto trace = [](int t, int distance, int multiplier, bool last) {
        varn_words w = well_formed_words(t, 4, 1, last);
        w[1] = 3;
        w[18] = static_cast<std::uint16_t>(distance);
        w[34] = static_cast<std::uint16_t>(multiplier);
        return varn_trace(w, {1.0F, 2.0F, 3.0F, 4.0F});
    };
    scratch_dir dir;
    const bytes small =
        concat({trace(1, 1250, 100, false), trace(2, 3, 10000, false), trace(3, -9, 10000, true)});
    write_file(dir / "small.varn", small);
    const run_result written = run_with(dir.path(), {"--to-segy", "small.varn", "s.sgy"});
    EXPECT_EQ(written.status, 0);
    EXPECT_EQ(written.err,
              "tarnvik: small.varn: its distances (words 18 over 34) are not all whole numbers: "
              "SEG-Y bytes 37-40 hold them as IBM floats\n"
              "tarnvik: small.varn: read back by tarnvik with no option, s.sgy gives other VARN "
              "words: its distances below 0.001, as IBM floats, are read as such only with "
              "--distances ibm; --distances ibm reads it back into these\n");
    ASSERT_EQ(run_with(dir.path(), {"-q", "--distances", "ibm", "s.sgy", "back.varn"}).status, 0);
    EXPECT_EQ(read_file(dir / "back.varn"), small);

    write_file(dir / "none.varn",
               concat({trace(1, 1250, 100, false), trace(2, 7, 0, false), trace(3, 5, 0, true)}));
    const run_result none = run_with(dir.path(), {"--to-segy", "none.varn", "n.sgy"});
    EXPECT_EQ(none.status, 0);
    EXPECT_NE(none.err.find("tarnvik: none.varn: 2 traces hold a distance (word 18) with no "
                            "multiplier (word 34 is 0): SEG-Y bytes 37-40 hold 0 for them\n"),
              std::string::npos)
        << none.err;
    const bytes sgy = read_file(dir / "n.sgy");
    ASSERT_EQ(sgy.size(), 3600U + 3U * (240U + 16U));
    for (const std::size_t at : {3600U + 256U + 36U, 3600U + 512U + 36U}) {
        EXPECT_EQ(bytes(sgy.begin() + static_cast<std::ptrdiff_t>(at),
                        sgy.begin() + static_cast<std::ptrdiff_t>(at + 4)),
                  bytes(4, 0));
    }
}

// An interrupt while the traces are written ends the run by its signal,
// the output keeping the whole traces written before it, and saying so.
TEST(ToSegyRuns, AnInterruptKeepsTheTracesWritten) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the interrupt comes through the POSIX shim";
    }
    bytes varn;
    for (int t = 1; t <= 20; ++t) {
        const bytes trace = varn_trace(well_formed_words(t, 8, 1 + (t - 1) / 4, t % 4 == 0),
                                       std::vector<float>(8, 0.25F));
        varn.insert(varn.end(), trace.begin(), trace.end());
    }
    scratch_dir dir;
    write_file(dir / "a.varn", varn);
    run_options options;
    options.shim = true;
    // Raised by the first read of the traces, once trace 1's bytes are in.
    options.environment = {"TARNVIK_SHIM_INTERRUPT_AT_READ=" + std::to_string(SIGINT)};
    options.arguments = {"-q", "--to-segy", "a.varn", "b.sgy"};
    const run_result run = run_tarnvik(dir.path(), "", options);
    EXPECT_EQ(run.status, 128 + SIGINT);
    EXPECT_TRUE(run.ended_by_signal);
    EXPECT_EQ(run.err,
              "tarnvik: interrupted by SIGINT before trace 2; b.sgy keeps the traces converted "
              "before it\n");
    EXPECT_EQ(fs::file_size(dir / "b.sgy"), 3600U + 240U + 32U);
}

// Traces of no samples, written as headers alone, more of them than the
// output's blocks hold, while the disk is slow to take them: every one is
// written.
TEST(ToSegyRuns, ManyTracesOfNoSamplesAreWrittenOnASlowDisk) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the slow disk comes through the POSIX shim";
    }
    constexpr int traces = 40000;  // 9.6 MB of headers: more than two blocks
    bytes varn;
    varn.reserve(static_cast<std::size_t>(traces) * 240);
    for (int t = 1; t <= traces; ++t) {
        varn_words w = well_formed_words(t, 0, 1, t == traces);
        w[1] = 1;
        const bytes trace = varn_trace(w, {});
        varn.insert(varn.end(), trace.begin(), trace.end());
    }
    scratch_dir dir;
    write_file(dir / "a.varn", varn);
    run_options options;
    options.shim = true;
    options.environment = {"TARNVIK_SHIM_WRITE_DELAY_MS=200"};
    options.arguments = {"-q", "--to-segy", "a.varn", "b.sgy"};
    const run_result run = run_tarnvik(dir.path(), "", options);
    EXPECT_EQ(run.status, 0) << run.err;
    const bytes sgy = read_file(dir / "b.sgy");
    ASSERT_EQ(sgy.size(), 3600U + traces * 240U);
    const std::size_t last = 3600 + (traces - 1) * 240U;
    EXPECT_EQ(std::uint32_t{sgy[last]} << 24 | std::uint32_t{sgy[last + 1]} << 16 |
                  std::uint32_t{sgy[last + 2]} << 8 | sgy[last + 3],
              static_cast<std::uint32_t>(traces));
}

// A survey writes each VARN input as DIR/NAME.sgy, with its manifest: a
// rerun skips what is done, and another format is written again.
TEST(ToSegyRuns, ASurveyWritesEachInputAsSegy) {
    scratch_dir dir;
    write_file(dir / "x.sgy", shots(3, false, 0, 11));
    write_file(dir / "y.sgy", shots(5, true, 0, 12));
    for (const std::string name : {"x", "y"}) {
        ASSERT_EQ(run_with(dir.path(), {"-q", name + ".sgy", name + ".varn"}).status, 0);
        ASSERT_EQ(
            run_with(dir.path(), {"-q", "--to-segy", name + ".varn", name + "-one.sgy"}).status, 0);
    }
    const run_result run = run_with(dir.path(), {"--to-segy", "x.varn", "y.varn", "out/"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1),
              "x.varn: 11 traces written as SEG-Y into out/x.sgy; " +
                  std::to_string(fs::file_size(dir / "x-one.sgy")) + " bytes\n");
    EXPECT_EQ(read_file(dir / "out" / "x.sgy"), read_file(dir / "x-one.sgy"));
    EXPECT_EQ(read_file(dir / "out" / "y.sgy"), read_file(dir / "y-one.sgy"));
    const bytes manifest = read_file(dir / "out" / "tarnvik-manifest.jsonl");
    EXPECT_NE(
        std::string(manifest.begin(), manifest.end()).find("\"options\":\"--to-segy --format 5\""),
        std::string::npos);
    EXPECT_EQ(run_with(dir.path(), {"--to-segy", "x.varn", "y.varn", "out/"}).err,
              "tarnvik: 0 converted, 0 failed, 0 refused, 2 skipped as done\n");
    const run_result ibm =
        run_with(dir.path(), {"-q", "--to-segy", "--format", "1", "x.varn", "y.varn", "out/"});
    EXPECT_EQ(ibm.status, 0) << ibm.err;
    EXPECT_EQ(ibm.err, "tarnvik: 2 converted, 0 failed, 0 refused, 0 skipped as done\n");
    const bytes x_ibm = read_file(dir / "out" / "x.sgy");
    ASSERT_GT(x_ibm.size(), 3600U);
    EXPECT_EQ(x_ibm[3225], 1);  // the format code's low byte
}

}  // namespace
}  // namespace tarnvik::testing
