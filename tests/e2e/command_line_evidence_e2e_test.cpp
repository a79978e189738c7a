// What the command line makes of files whose evidence is easy to misread:
// a trace header blanked among traces in line, a file cut a little way
// into a trace header, numbers past the VARN words that take their low 16
// bits.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_binary.hpp"
#include "support/segy_builder.hpp"

namespace tarnvik::testing {
namespace {

namespace fs = std::filesystem;

run_result run_with(const fs::path& dir, const std::vector<std::string>& arguments) {
    run_options options;
    options.arguments = arguments;
    return run_tarnvik(dir, "", options);
}

// Traces of `samples` IBM samples in field records of 3, every header in
// line; trace numbers from 1.
std::vector<segy_trace> traces_of(int traces, int samples) {
    std::vector<segy_trace> list;
    for (int t = 1; t <= traces; ++t) {
        std::vector<std::uint32_t> words;
        for (int s = 0; s < samples; ++s) {
            words.push_back(0x42000000u | static_cast<std::uint32_t>((t * 5 + s) % 90 + 1));
        }
        list.push_back(make_trace(t, samples, 2000, ibm_samples(words)));
        put_be32(list.back().header, 8, static_cast<std::uint32_t>(1 + (t - 1) / 3));
        put_be32(list.back().header, 36, static_cast<std::uint32_t>(100 * t));
    }
    return list;
}

// A trace header of zero bytes that traces in line follow is a trace
// whose header was blanked, not the end of the file: every trace is
// converted, the blank one with the reel's count, and that is said. The
// bytes are those of the file unblanked, but for that trace's header.
TEST(CommandLineEvidence, ABlankHeaderAmongTracesIsATrace) {
    constexpr int traces = 12;
    constexpr int samples = 8;
    const bytes whole = segy_file({samples, 2000, 3}, traces_of(traces, samples));
    constexpr std::size_t trace_size = 240 + 4 * samples;
    scratch_dir dir;
    write_file(dir / "whole.sgy", whole);
    ASSERT_EQ(run_with(dir.path(), {"-q", "--ssn", "1", "whole.sgy", "whole.varn"}).status, 0);
    const bytes expected = read_file(dir / "whole.varn");
    for (const int blank : {1, 5, traces}) {
        SCOPED_TRACE(blank);
        bytes file = whole;
        const std::size_t at = 3600 + static_cast<std::size_t>(blank - 1) * trace_size;
        std::fill(file.begin() + static_cast<std::ptrdiff_t>(at),
                  file.begin() + static_cast<std::ptrdiff_t>(at + 240), 0);
        write_file(dir / "blank.sgy", file);
        fs::remove(dir / "blank.varn");
        const run_result run = run_with(dir.path(), {"--ssn", "1", "blank.sgy", "blank.varn"});
        if (blank == traces) {
            // The last: no trace follows it, and it holds no trace.
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.err.find("a trace header of zero bytes that no trace in line follows"),
                      std::string::npos)
                << run.err;
            continue;
        }
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "tarnvik: blank.sgy: trace " + std::to_string(blank) + " (byte " +
                               std::to_string(at) +
                               ") has a header of zero bytes, and traces in line follow it: it is "
                               "converted with the reel's 8 samples, its header blank\n");
        EXPECT_EQ(run.out,
                  "blank.sgy: 12 traces converted into blank.varn, 4 records (SSN 1 to "
                  "4); blank.varn is " +
                      std::to_string(expected.size()) + " bytes\n");
        const bytes converted = read_file(dir / "blank.varn");
        ASSERT_EQ(converted.size(), expected.size());
        const std::size_t header = static_cast<std::size_t>(blank - 1) * (240 + 4 * samples);
        for (std::size_t i = 0; i < converted.size(); ++i) {
            if (i < header || i >= header + 240) {
                ASSERT_EQ(converted[i], expected[i]) << "byte " << i;
            }
        }
    }
    // Traces whose headers give no sample interval follow the blank one by
    // their sample count alone.
    std::vector<segy_trace> counted = traces_of(traces, samples);
    for (segy_trace& t : counted) {
        put_be16(t.header, 116, 0);
    }
    counted[4].header.fill(0);
    write_file(dir / "counted.sgy", segy_file({samples, 2000, 3}, counted));
    const run_result run = run_with(dir.path(), {"-q", "counted.sgy", "counted.varn"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(dir / "counted.varn").size(), expected.size());
    // A run of blank headers, looked through once: every one a trace.
    bytes run_of_blanks = whole;
    const std::size_t first = 3600 + 3 * trace_size;
    for (std::size_t k = 0; k < 3; ++k) {
        std::fill_n(run_of_blanks.begin() + static_cast<std::ptrdiff_t>(first + k * trace_size),
                    240, 0);
    }
    write_file(dir / "blanks.sgy", run_of_blanks);
    const run_result blanks = run_with(dir.path(), {"--ssn", "1", "blanks.sgy", "blanks.varn"});
    EXPECT_EQ(blanks.status, 0) << blanks.err;
    EXPECT_EQ(blanks.err, "tarnvik: blanks.sgy: trace 4 (byte " + std::to_string(first) +
                              ") has a header of zero bytes, and traces in line follow it: it is "
                              "converted with the reel's 8 samples, its header blank, as are 2 "
                              "more such traces\n");
    EXPECT_EQ(read_file(dir / "blanks.varn").size(), expected.size());
}

// A blank header among traces in line, and a piece at the end shorter
// than a trace header: no trace states another count, so the file is not
// in doubt between two readings; the piece rule holds, with every trace
// kept and --ignore-trailing-bytes named, which converts them all.
TEST(CommandLineEvidence, ABlankHeaderAndAPieceAtTheEndKeepTheTraces) {
    constexpr int samples = 8;
    constexpr std::size_t trace_size = 240 + 4 * samples;
    bytes file = segy_file({samples, 2000, 3}, traces_of(6, samples));
    std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(3600 + 2 * trace_size), 240, 0);
    file.resize(file.size() + 100, 0x40);
    scratch_dir dir;
    write_file(dir / "in.sgy", file);
    const run_result kept = run_with(dir.path(), {"in.sgy", "kept.varn"});
    EXPECT_EQ(kept.status, 1);
    EXPECT_EQ(kept.err,
              "tarnvik: in.sgy: trace 3 (byte " + std::to_string(3600 + 2 * trace_size) +
                  ") has a header of zero bytes, and traces in line follow it: it is converted "
                  "with the reel's 8 samples, its header blank\n"
                  "tarnvik: in.sgy ends in 100 bytes after its last whole trace, too few for a "
                  "trace: not converted (--ignore-trailing-bytes converts such a file)\n"
                  "tarnvik: the conversion of in.sgy failed; kept.varn keeps the whole traces "
                  "converted before the failure (" +
                  std::to_string(6 * trace_size) + " bytes)\n");
    const run_result told =
        run_with(dir.path(), {"-q", "--ignore-trailing-bytes", "in.sgy", "told.varn"});
    EXPECT_EQ(told.status, 0) << told.err;
    EXPECT_EQ(fs::file_size(dir / "told.varn"), 6 * trace_size);
}

// Three traces of 60000 samples whose first header is blank: the reason
// is the one that holds, more samples than a VARN trace holds, not a file
// of no traces; the inspector reads the traces to the end.
TEST(CommandLineEvidence, TheReasonOfABlankFirstHeaderIsTheTrue) {
    std::vector<segy_trace> list;
    for (int t = 1; t <= 3; ++t) {
        list.push_back(make_trace(t, 60000, 2000, bytes(4 * 60000, 0)));
    }
    list[0].header.fill(0);
    scratch_dir dir;
    write_file(dir / "in.sgy", segy_file({60000, 2000, 3}, list));
    const run_result run = run_with(dir.path(), {"in.sgy", "out.varn"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "tarnvik: in.sgy cannot be converted: trace 1 (byte 3600) is read with 60000 "
              "samples (the reel's count, SEG-Y bytes 3221-3222), more than a VARN trace holds "
              "(32767): the converter reads no longer trace, so --fixed-length cannot cut it; no "
              "option converts it\n");
    const program_result json = run_inspect(dir.path(), {"--json", "in.sgy"});
    EXPECT_NE(json.out.find("\"by_reel_count\":{\"whole_traces\":3,\"ends\":\"end\""),
              std::string::npos)
        << json.out;
}

// A VARN trace holds 32767 samples at most: traces of exactly that many
// convert, by the command line and by the dialogue alike, every sample
// there; one more is refused, as the converter reads no longer trace.
TEST(CommandLineEvidence, TracesOfTheMostSamplesAVarnTraceHoldsConvert) {
    for (const int samples : {32767, 32768}) {
        SCOPED_TRACE(samples);
        std::vector<segy_trace> list;
        for (int t = 1; t <= 2; ++t) {
            std::vector<std::int16_t> values(static_cast<std::size_t>(samples));
            for (std::size_t i = 0; i < values.size(); ++i) {
                values[i] = static_cast<std::int16_t>((static_cast<int>(i) * 7 + t) % 30000);
            }
            list.push_back(make_trace(t, samples, 2000, int16_samples(values)));
        }
        scratch_dir dir;
        write_file(dir / "in.sgy", segy_file({samples, 2000, 2, 0, 3}, list));
        const run_result run = run_with(dir.path(), {"in.sgy", "out.varn"});
        if (samples == 32768) {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err,
                      "tarnvik: in.sgy cannot be converted: trace 1 (byte 3600) is read with "
                      "32768 samples (the reel's count, SEG-Y bytes 3221-3222), more than a VARN "
                      "trace holds (32767): the converter reads no longer trace, so "
                      "--fixed-length cannot cut it; no option converts it\n");
            EXPECT_FALSE(fs::exists(dir / "out.varn"));
            continue;
        }
        EXPECT_EQ(run.status, 0) << run.err;
        const bytes out = read_file(dir / "out.varn");
        ASSERT_EQ(out.size(), 2u * (240u + 4u * 32767u));
        // The last sample of the second trace, as a float.
        const std::size_t last = out.size() - 4;
        float value = 0;
        std::memcpy(&value, out.data() + last, 4);
        EXPECT_EQ(value, static_cast<float>((32766 * 7 + 2) % 30000));
        const run_result dialogue =
            run_tarnvik(dir.path(), "\nin.sgy\n0\n\ndialogue.varn\nn\nn\nn\n1\n");
        EXPECT_EQ(dialogue.status, 0) << dialogue.out;
        EXPECT_EQ(read_file(dir / "dialogue.varn"), out);
    }
}

// A file cut a little way into a trace header, whose traces state other
// counts than the reel's: read with the reel's count every header is in
// line and a piece is left; read with each trace's own the traces are
// lost. The reel's reading is taken, and the piece rule holds: status 1
// with the whole traces kept, --ignore-trailing-bytes named, and with it
// the file converts.
TEST(CommandLineEvidence, APieceAtTheEndIsPreferredToAReadingThatBreaks) {
    std::vector<segy_trace> list = traces_of(12, 6);
    for (segy_trace& trace : list) {
        put_be16(trace.header, 114, 15);  // states 15 samples; carries 6
    }
    bytes file = segy_file({6, 2000, 3}, list);
    file.resize(3600 + 10 * (240 + 24) + 100);
    scratch_dir dir;
    write_file(dir / "in.sgy", file);
    const run_result kept = run_with(dir.path(), {"in.sgy", "kept.varn"});
    EXPECT_EQ(kept.status, 1);
    EXPECT_EQ(kept.err,
              "tarnvik: in.sgy ends in 100 bytes after its last whole trace, too few for a "
              "trace: not converted (--ignore-trailing-bytes converts such a file)\n"
              "tarnvik: the conversion of in.sgy failed; kept.varn keeps the whole traces "
              "converted before the failure (2640 bytes)\n");
    EXPECT_EQ(fs::file_size(dir / "kept.varn"), 10U * (240 + 24));
    const run_result told =
        run_with(dir.path(), {"--ignore-trailing-bytes", "in.sgy", "told.varn"});
    EXPECT_EQ(told.status, 0) << told.err;
    EXPECT_EQ(read_file(dir / "told.varn"), read_file(dir / "kept.varn"));
    const program_result report = run_inspect(dir.path(), {"in.sgy"});
    EXPECT_NE(report.out.find(
                  "Converted so: 10 traces in 4 records of 3 traces, the last of 1, then the run "
                  "ends with status 1, as 100 "
                  "bytes after them hold no whole trace (--ignore-trailing-bytes "
                  "leaves them out: status 0)\n"),
              std::string::npos)
        << report.out;
}

// Numbers of 4 bytes past the 16-bit words that take their low 16 bits
// are written so, as the dialogue writes them, and said; the inspector
// warns of them in the same words.
TEST(CommandLineEvidence, NumbersPastTheirWordsAreSaid) {
    std::vector<segy_trace> list = traces_of(3, 4);
    for (int t = 0; t < 3; ++t) {
        put_be32(list[static_cast<std::size_t>(t)].header, 8, 100000);
        put_be32(list[static_cast<std::size_t>(t)].header, 20, static_cast<std::uint32_t>(-40000));
    }
    scratch_dir dir;
    write_file(dir / "in.sgy", segy_file({4, 2000, 3}, list));
    const run_result run = run_with(dir.path(), {"--ssn", "1", "in.sgy", "out.varn"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string field =
        "field record numbers (SEG-Y bytes 9-12) are 100000, past what the VARN word holds "
        "(-32768 to 32767): word 5 takes their low 16 bits, 100000 as -31072";
    const std::string cdp =
        "CDP numbers (SEG-Y bytes 21-24) are -40000, past what the VARN word holds (-32768 to "
        "32767): word 11 takes their low 16 bits, -40000 as 25536";
    EXPECT_EQ(run.err, "tarnvik: in.sgy: " + field + "\ntarnvik: in.sgy: " + cdp + "\n");
    const bytes out = read_file(dir / "out.varn");
    ASSERT_GE(out.size(), 240U);
    EXPECT_EQ(out[10] | out[11] << 8, 0x86A0);  // word 5: 100000's low 16 bits
    EXPECT_EQ(out[22] | out[23] << 8, 0x63C0);  // word 11: -40000's
    const program_result report = run_inspect(dir.path(), {"in.sgy"});
    EXPECT_NE(report.out.find("  - " + field + "\n"), std::string::npos) << report.out;
    EXPECT_NE(report.out.find("  - " + cdp + "\n"), std::string::npos) << report.out;

    // At the word's edges nothing is said: -32768 and 32767 are words.
    for (int t = 0; t < 3; ++t) {
        put_be32(list[static_cast<std::size_t>(t)].header, 8, 32767);
        put_be32(list[static_cast<std::size_t>(t)].header, 20, static_cast<std::uint32_t>(-32768));
    }
    write_file(dir / "edge.sgy", segy_file({4, 2000, 3}, list));
    const run_result edge = run_with(dir.path(), {"--ssn", "1", "edge.sgy", "edge.varn"});
    EXPECT_EQ(edge.status, 0) << edge.err;
    EXPECT_EQ(edge.err, "");
}

// A file whose headers are followed by a trace header of zero bytes and
// nothing in line after it holds no traces, and says what stands there.
TEST(CommandLineEvidence, ZerosAfterTheHeadersAreNoTraces) {
    bytes file = segy_file({4, 2000, 1}, {});
    file.resize(file.size() + 1000, 0);
    scratch_dir dir;
    write_file(dir / "in.sgy", file);
    const run_result run = run_with(dir.path(), {"in.sgy", "out.varn"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "tarnvik: in.sgy cannot be converted: the file holds no traces: its headers end at "
              "byte 3600, and what follows, 1000 bytes, begins with a trace header of zero bytes "
              "that no trace in line follows; no option converts it\n");
}

}  // namespace
}  // namespace tarnvik::testing
