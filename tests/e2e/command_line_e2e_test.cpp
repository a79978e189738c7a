// The converter run with a command line: the same bytes as the dialogue
// for the same answers, the files the dialogue refuses (little-endian,
// extended textual headers), what it says, and its refusals and usage
// errors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/run_binary.hpp"
#include "support/segy_builder.hpp"

namespace tarnvik::testing {
namespace {

namespace fs = std::filesystem;

run_result run_with(const fs::path& dir, const std::vector<std::string>& arguments,
                    run_options options = {}) {
    options.arguments = arguments;
    return run_tarnvik(dir, "", options);
}

const std::string try_help = "Try 'tarnvik --help' for more information.\n";

// Shot records of three traces each: distances in SEG-Y bytes 37-40, field
// records, one trace stating another sample count and one with none.
bytes shots_of(int format, int samples, int traces, bool odd_traces = true) {
    std::vector<segy_trace> list;
    for (int t = 1; t <= traces; ++t) {
        bytes values;
        for (int s = 0; s < samples; ++s) {
            const int v = (t * 37 + s * 11) % 200 - 100;
            if (format == 1) {
                values = concat({values, ibm_samples({v == 0  ? 0u
                                                      : v > 0 ? 0x42000000u | std::uint32_t(v)
                                                              : 0xC2000000u | std::uint32_t(-v)})});
            } else if (format == 2) {
                values = concat({values, int32_samples({v * 100000})});
            } else {
                values = concat({values, int16_samples({static_cast<std::int16_t>(v * 300)})});
            }
        }
        int count = samples;
        if (odd_traces && t == 4) {
            count = samples + 3;  // states another count: read with the reel's
        }
        segy_trace trace = make_trace(t, count, 2000, values);
        put_be32(trace.header, 8, static_cast<std::uint32_t>(500 + (t - 1) / 3));
        put_be32(trace.header, 36, static_cast<std::uint32_t>(100 * t));
        list.push_back(trace);
    }
    return segy_file({samples, 2000, 3, 0, static_cast<std::uint8_t>(format)}, list);
}

// Three traces of 1, 3 and 3 samples under a reel that says 2: read by
// their own counts they fill the file; read by the reel's, three traces
// fit and 4 bytes are left.
bytes counts_own_better() {
    std::vector<segy_trace> list;
    int t = 1;
    for (const int count : {1, 3, 3}) {
        list.push_back(make_trace(
            t++, count, 2000,
            ibm_samples(std::vector<std::uint32_t>(static_cast<std::size_t>(count), 0x41100000))));
    }
    return segy_file({2, 2000, 3}, list);
}

struct run_pair {
    run_result dialogue;
    run_result command_line;
    bytes dialogue_bytes;
    bytes command_line_bytes;
};

// The same input converted by the dialogue and by the command line, each
// in a directory of its own.
run_pair both_ways(const bytes& input, const std::string& answers,
                   const std::vector<std::string>& arguments, const std::string& output) {
    run_pair pair;
    scratch_dir by_dialogue;
    scratch_dir by_command_line;
    write_file(by_dialogue / "in.sgy", input);
    write_file(by_command_line / "in.sgy", input);
    pair.dialogue = run_tarnvik(by_dialogue.path(), answers);
    pair.command_line = run_with(by_command_line.path(), arguments);
    pair.dialogue_bytes = read_file(by_dialogue / output);
    pair.command_line_bytes = read_file(by_command_line / output);
    return pair;
}

// Given the same answers, the command line writes what the dialogue does,
// byte for byte, and says so in one line.
TEST(CommandLineRuns, WriteTheDialoguesBytesForTheSameAnswers) {
    struct same_case {
        const char* what;
        bytes input;
        std::string answers;
        std::vector<std::string> arguments;
        std::string output;
        std::string said;
        std::string notices = "";  // on standard error
    };
    const same_case cases[] = {
        {"IBM floats, 32-bit distances, the reel's counts, SSN 100",
         shots_of(1, 5, 7),
         "\nin.sgy\n0\n\nout.varn\ny\nn\nn\nn\n100\n",
         {"--data-type", "0", "--distances", "int", "--reel-sample-count", "--ssn", "100", "in.sgy",
          "out.varn"},
         "out.varn",
         "in.sgy: 7 traces converted into out.varn, 3 records (SSN 100 to 102); out.varn is "
         "1820 bytes\n"},
        {"16-bit integers, stacked, 2 channels, IBM distances, a fixed length",
         shots_of(3, 4, 6),
         "\nin.sgy\n2\n2\nout.varn\ny\ny\nn\ny\n9\n7\n",
         {"--data-type=2", "--channels=2", "--distances=ibm", "--reel-sample-count",
          "--fixed-length=9", "--ssn=7", "in.sgy", "out.varn"},
         "out.varn",
         "in.sgy: 6 traces converted into out.varn, 3 records (SSN 7 to 9); out.varn is 1656 "
         "bytes\n"},
        {"32-bit integers, each trace's own count, no distances",
         shots_of(2, 3, 5, false),
         "\nin.sgy\n1\n\nout.varn\nn\ny\nn\n-3\n",
         {"--data-type", "1", "--distances", "none", "--trace-sample-counts", "--ssn", "-3",
          "in.sgy", "out.varn"},
         "out.varn",
         "in.sgy: 5 traces converted into out.varn, 2 records (SSN -3 to -2); out.varn is 1260 "
         "bytes\n"},
        // Read so, the file ends in 4 bytes after the last whole trace,
        // which only --ignore-trailing-bytes accepts. The second header
        // read so starts 4 bytes into the second trace's, its field record
        // number that trace's number: the reel's 3 channels are the
        // dialogue's answer, which --channels gives.
        {"the reel's count, though the traces' own read the file better",
         counts_own_better(),
         "\nin.sgy\n0\n\nout.varn\nn\nn\nn\n1\n",
         {"--distances", "none", "--reel-sample-count", "--ignore-trailing-bytes", "--channels",
          "3", "--ssn", "1", "in.sgy", "out.varn"},
         "out.varn",
         "in.sgy: 3 traces converted into out.varn, 1 record (SSN 1), 4 bytes after the last "
         "whole trace left out; out.varn is 744 bytes\n",
         // Headers read 4 bytes late give numbers past the words; said as
         // the dialogue writes them.
         "tarnvik: in.sgy: trace numbers within the CDP (SEG-Y bytes 25-28) run from 0 to "
         "65536, past what the VARN word holds (-32768 to 32767): word 13 takes their low 16 "
         "bits, 65536 as 0\n"},
        {"in place",
         shots_of(1, 5, 4, false),
         "\nin.sgy\n0\n\nin.sgy\ny\ny\nn\nn\nn\n1\n",
         {"--in-place", "--distances", "int", "--ssn", "1", "in.sgy", "in.sgy"},
         "in.sgy",
         "in.sgy: 4 traces converted in place, 2 records (SSN 1 to 2); in.sgy is 1040 bytes\n"},
    };
    for (const same_case& c : cases) {
        SCOPED_TRACE(c.what);
        const run_pair pair = both_ways(c.input, c.answers, c.arguments, c.output);
        EXPECT_EQ(pair.dialogue.status, 0) << pair.dialogue.out;
        EXPECT_EQ(pair.command_line.status, 0) << pair.command_line.err;
        EXPECT_FALSE(pair.dialogue_bytes.empty());
        EXPECT_EQ(pair.command_line_bytes, pair.dialogue_bytes);
        EXPECT_EQ(pair.command_line.out, c.said);
        EXPECT_EQ(pair.command_line.err, c.notices);
    }
}

void reverse_samples(bytes& file, std::size_t first_trace, int traces, int samples, int size) {
    std::size_t at = first_trace;
    for (int t = 0; t < traces; ++t) {
        at += 240;
        for (int s = 0; s < samples; ++s, at += static_cast<std::size_t>(size)) {
            std::reverse(file.begin() + static_cast<std::ptrdiff_t>(at),
                         file.begin() + static_cast<std::ptrdiff_t>(at) + size);
        }
    }
}

// `count` extended textual header records of EBCDIC blanks put between the
// reel header and the first trace, announced in SEG-Y bytes 3505-3506; the
// last holds the stanza that ends a variable number of them, when `ended`.
bytes with_extended_headers(const bytes& file, int count, std::int16_t announced, bool ended = true,
                            bool little = false) {
    bytes records(static_cast<std::size_t>(count) * 3200, 0x40);
    // "((SEG: EndText))" in EBCDIC.
    const bytes stanza = {0x4D, 0x4D, 0xE2, 0xC5, 0xC7, 0x7A, 0x40, 0xC5,
                          0x95, 0x84, 0xE3, 0x85, 0xA7, 0xA3, 0x5D, 0x5D};
    if (ended && count > 0) {
        std::copy(stanza.begin(), stanza.end(), records.end() - 3200);
    }
    const auto reel_end = file.begin() + 3600;
    bytes reel(file.begin(), reel_end);
    reel[little ? 3505 : 3504] =
        static_cast<std::uint8_t>(static_cast<std::uint16_t>(announced) >> 8);
    reel[little ? 3504 : 3505] = static_cast<std::uint8_t>(announced);
    return concat({reel, records, bytes(reel_end, file.end())});
}

// What the dialogue refuses, the command line reads: a little-endian file
// (its order found from the reel header, from the byte order constant, or
// told, also against a constant written wrong), and traces after extended
// textual headers, a fixed number or a variable one ended by its stanza.
// Each converts to the bytes of its big-endian twin that has none.
TEST(CommandLineRuns, ReadLittleEndianFilesAndExtendedTextualHeaders) {
    constexpr int traces = 7;
    constexpr int samples = 5;
    std::vector<std::string> arguments = {"--distances", "int", "--ssn", "1", "in.sgy", "out.varn"};
    for (const int format : {1, 2, 3}) {
        SCOPED_TRACE(format);
        const bytes twin = shots_of(format, samples, traces, false);
        scratch_dir plain;
        write_file(plain / "in.sgy", twin);
        ASSERT_EQ(run_with(plain.path(), arguments).status, 0);
        const bytes expected = read_file(plain / "out.varn");

        std::vector<segy_trace> list;  // the headers' layout, for little_endian
        for (int t = 0; t < traces; ++t) {
            segy_trace trace;
            trace.samples.resize(static_cast<std::size_t>(samples * (format == 3 ? 2 : 4)));
            list.push_back(trace);
        }
        bytes little = little_endian(twin, list);
        reverse_samples(little, 3600, traces, samples, format == 3 ? 2 : 4);
        bytes marked = little;  // with the byte order constant, written little-endian
        marked[3296] = 4;
        marked[3297] = 3;
        marked[3298] = 2;
        marked[3299] = 1;
        // Each order with the other's constant, as a careless writer leaves
        // it: only --byte-order reads them.
        bytes little_marked_big = little;
        bytes big_marked_little = twin;
        for (std::size_t i = 0; i < 4; ++i) {
            little_marked_big[3296 + i] = static_cast<std::uint8_t>(1 + i);
            big_marked_little[3296 + i] = static_cast<std::uint8_t>(4 - i);
        }
        struct variant_case {
            const char* what;
            bytes file;
            std::vector<std::string> more;
        };
        const variant_case variants[] = {
            {"little-endian, found from the reel header", little, {}},
            {"little-endian, found from the byte order constant", marked, {}},
            {"little-endian, told", little, {"--byte-order", "little"}},
            {"little-endian, its constant big-endian, told",
             little_marked_big,
             {"--byte-order", "little"}},
            {"big-endian, its constant little-endian, told",
             big_marked_little,
             {"--byte-order=big"}},
            {"two extended textual headers", with_extended_headers(twin, 2, 2), {}},
            {"a variable number of them, ended", with_extended_headers(twin, 3, -1), {}},
            {"little-endian with two extended textual headers",
             with_extended_headers(little, 2, 2, true, true),
             {}},
        };
        for (const variant_case& v : variants) {
            SCOPED_TRACE(v.what);
            scratch_dir dir;
            write_file(dir / "in.sgy", v.file);
            std::vector<std::string> all = v.more;
            all.insert(all.end(), arguments.begin(), arguments.end());
            const run_result run = run_with(dir.path(), all);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(read_file(dir / "out.varn"), expected);
        }
    }
}

// A byte order constant that the reel header contradicts (a little-endian
// file marked big-endian, and the mirror) is refused before anything is
// made, with both readings and the option that decides; told the order,
// the file converts to the bytes of its big-endian twin.
TEST(CommandLineRuns, RefuseAByteOrderConstantTheReelContradicts) {
    constexpr int traces = 4;
    constexpr int samples = 5;
    const bytes twin = shots_of(3, samples, traces, false);
    const std::vector<std::string> arguments = {"--distances", "int",    "--ssn",
                                                "1",           "in.sgy", "out.varn"};
    scratch_dir plain;
    write_file(plain / "in.sgy", twin);
    ASSERT_EQ(run_with(plain.path(), arguments).status, 0);
    const bytes expected = read_file(plain / "out.varn");

    std::vector<segy_trace> list(traces);  // the headers' layout, for little_endian
    for (segy_trace& trace : list) {
        trace.samples.resize(samples * 2);
    }
    bytes little_marked_big = little_endian(twin, list);
    reverse_samples(little_marked_big, 3600, traces, samples, 2);
    bytes big_marked_little = twin;
    for (std::size_t i = 0; i < 4; ++i) {
        little_marked_big[3296 + i] = static_cast<std::uint8_t>(1 + i);
        big_marked_little[3296 + i] = static_cast<std::uint8_t>(4 - i);
    }
    struct contradicted_case {
        const char* what;
        bytes file;
        const char* constant_reads;
        const char* reel_reads;
        const char* told;
    };
    const contradicted_case cases[] = {
        {"little-endian, its constant big-endian", little_marked_big, "big-endian", "little-endian",
         "little"},
        {"big-endian, its constant little-endian", big_marked_little, "little-endian", "big-endian",
         "big"},
    };
    for (const contradicted_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        write_file(dir / "in.sgy", c.file);
        const run_result refused = run_with(dir.path(), {"in.sgy", "out.varn"});
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err, std::string("tarnvik: in.sgy cannot be converted: its byte order "
                                           "constant (SEG-Y bytes 3297-3300) reads ") +
                                   c.constant_reads +
                                   ", but its reel header is plausible only read " + c.reel_reads +
                                   " (format code 3, 5 samples per trace, 2000 microseconds; "
                                   "SEG-Y bytes 3225-3226, 3221-3222, 3217-3218); --byte-order " +
                                   c.told + " converts it\n");
        EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"in.sgy"});

        std::vector<std::string> told = {"--byte-order", c.told};
        told.insert(told.end(), arguments.begin(), arguments.end());
        const run_result run = run_with(dir.path(), told);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(read_file(dir / "out.varn"), expected);
    }
}

// --verbose prints the dialogue's running text, a trace of no samples
// skipped with its message; without it only the summary line, which
// counts that trace; --quiet nothing at all.
TEST(CommandLineRuns, SayAsMuchAsAskedFor) {
    const bytes values = ibm_samples({0x41100000, 0xC276A000});
    const bytes input =
        segy_file({2, 2000, 3}, {make_trace(1, 2, 2000, values), make_trace(2, 0, 2000, {}),
                                 make_trace(3, 2, 2000, values)});
    const std::string summary =
        "in.sgy: 2 traces converted into out.varn, 1 record (SSN 5), 1 trace of no samples "
        "skipped; out.varn is 496 bytes\n";
    const std::vector<std::string> arguments = {"--trace-sample-counts", "--ssn", "5", "in.sgy",
                                                "out.varn"};
    struct say_case {
        const char* option;
        std::string out;
    };
    const say_case cases[] = {
        {"-v",
         "Creating/Appending to out.varn\n"
         "2 Writing SSN 5 Trace 1 Normalizing value = 1.000000\n"
         "0 /nTrace 2 Zero Length.. Can't write, skipping to next/n"
         "2 Writing SSN 5 Trace 3 Normalizing value = 1.000000\n" +
             summary},
        {"", summary},
        {"--quiet", ""},
    };
    for (const say_case& c : cases) {
        SCOPED_TRACE(c.option);
        scratch_dir dir;
        write_file(dir / "in.sgy", input);
        std::vector<std::string> all = arguments;
        if (*c.option != '\0') {
            all.insert(all.begin(), c.option);
        }
        const run_result run = run_with(dir.path(), all);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(fs::file_size(dir / "out.varn"), 496u);
    }
}

// A wrong command line is said, with status 2, before any file is opened.
TEST(CommandLineRuns, AWrongCommandLineTouchesNothing) {
    struct wrong_case {
        std::vector<std::string> arguments;
        std::string said;
    };
    const wrong_case cases[] = {
        {{"--bogus", "in.sgy", "out.varn"}, "tarnvik: unknown option '--bogus'\n" + try_help},
        {{"in.sgy"}, "tarnvik: no OUTPUT given\n" + try_help},
        {{"--fixed-length", "0", "in.sgy", "out.varn"},
         "tarnvik: --fixed-length takes a whole number from 1 to 32767, not '0'\n" + try_help},
        {{"in.sgy", "./in.sgy"},
         "tarnvik: ./in.sgy is the input file: give --in-place to replace it by its "
         "conversion\n" +
             try_help},
        {{"--in-place", "in.sgy", "out.varn"},
         "tarnvik: --in-place: out.varn is not the input file in.sgy\n" + try_help},
        // A value given twice does not silently win, and one sign is all a
        // number takes.
        {{"--ssn", "7", "in.sgy", "out.varn", "--ssn=8"},
         "tarnvik: --ssn is given more than once\n" + try_help},
        {{"--ssn", "+-5", "in.sgy", "out.varn"},
         "tarnvik: --ssn takes a whole number from -32768 to 32767 or field-records, not '+-5'\n" +
             try_help},
    };
    const bytes input = shots_of(1, 2, 3);
    for (const wrong_case& c : cases) {
        SCOPED_TRACE(c.said);
        scratch_dir dir;
        write_file(dir / "in.sgy", input);
        const run_result run = run_with(dir.path(), c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.said);
        EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"in.sgy"});
        EXPECT_EQ(read_file(dir / "in.sgy"), input);
    }
    scratch_dir dir;
    const run_result help = run_with(dir.path(), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: tarnvik [OPTIONS] INPUT OUTPUT\n")) << help.out;
    const run_result version = run_with(dir.path(), {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tarnvik " TARNVIK_VERSION "\n");
}

// Every record's SSN must fit the signed 16-bit SSN word: a first SSN
// that carries the last record's past 32767 is refused before anything is
// made, naming the option that decides; the summary says the SSNs written.
TEST(CommandLineRuns, TheRecordsSsnsFitTheWord) {
    // Four records of three traces of 2 samples: 248 bytes a trace.
    const bytes input = shots_of(1, 2, 12, false);
    const std::size_t trace_size = 240 + 2 * 4;
    struct ssn_case {
        const char* ssn;
        int status;
        std::string out;
        std::string err;
        int first_written = 0;  // the SSN word of the first and the last trace
        int last_written = 0;
    };
    const ssn_case cases[] = {
        {"32764", 0,
         "in.sgy: 12 traces converted into out.varn, 4 records (SSN 32764 to 32767); out.varn is "
         "2976 bytes\n",
         "", 32764, 32767},
        {"-32768", 0,
         "in.sgy: 12 traces converted into out.varn, 4 records (SSN -32768 to -32765); out.varn "
         "is 2976 bytes\n",
         "", -32768, -32765},
        {"32765", 1, "",
         "tarnvik: in.sgy cannot be converted: its 4 records would take the SSNs 32765 to 32768, "
         "past 32767, the most the SSN word holds; --ssn 1 converts it\n"},
        {"32767", 1, "",
         "tarnvik: in.sgy cannot be converted: its 4 records would take the SSNs 32767 to 32770, "
         "past 32767, the most the SSN word holds; --ssn 1 converts it\n"},
        {"32768", 2, "",
         "tarnvik: --ssn takes a whole number from -32768 to 32767 or field-records, not "
         "'32768'\n" +
             try_help},
        {"40000", 2, "",
         "tarnvik: --ssn takes a whole number from -32768 to 32767 or field-records, not "
         "'40000'\n" +
             try_help},
    };
    for (const ssn_case& c : cases) {
        SCOPED_TRACE(c.ssn);
        scratch_dir dir;
        write_file(dir / "in.sgy", input);
        const run_result run = run_with(dir.path(), {"--ssn", c.ssn, "in.sgy", "out.varn"});
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        if (c.status != 0) {
            EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"in.sgy"});
            continue;
        }
        const bytes output = read_file(dir / "out.varn");
        ASSERT_EQ(output.size(), 12 * trace_size);
        const auto ssn_word = [&output](std::size_t at) {
            return static_cast<std::int16_t>(output[at + 182] | (output[at + 183] << 8));
        };
        EXPECT_EQ(ssn_word(0), c.first_written);
        EXPECT_EQ(ssn_word(11 * trace_size), c.last_written);
    }
}

// An input that ends in bytes too few for a trace (here a trace header cut
// 100 bytes in) is converted to its last whole trace, and the run says so
// and ends with status 1, unless --ignore-trailing-bytes accepts it.
TEST(CommandLineRuns, BytesAfterTheLastWholeTraceAreSaid) {
    const bytes whole = shots_of(1, 2, 3, false);
    scratch_dir reference;
    write_file(reference / "in.sgy", whole);
    ASSERT_EQ(run_with(reference.path(), {"-q", "in.sgy", "out.varn"}).status, 0);
    const bytes converted = read_file(reference / "out.varn");
    ASSERT_EQ(converted.size(), 744u);
    const std::string failed =
        "tarnvik: the conversion of in.sgy failed; out.varn keeps the whole traces converted "
        "before the failure (744 bytes)\n";
    struct tail_case {
        std::size_t left;
        std::vector<std::string> arguments;
        int status;
        std::string out;
        std::string err;
    };
    const tail_case cases[] = {
        {100,
         {"in.sgy", "out.varn"},
         1,
         "",
         "tarnvik: in.sgy ends in 100 bytes after its last whole trace, too few for a trace: not "
         "converted (--ignore-trailing-bytes converts such a file)\n" +
             failed},
        {1,
         {"-v", "in.sgy", "out.varn"},
         1,
         "",
         "tarnvik: in.sgy ends in 1 byte after its last whole trace, too few for a trace: not "
         "converted (--ignore-trailing-bytes converts such a file)\n" +
             failed},
        {239,
         {"--ignore-trailing-bytes", "in.sgy", "out.varn"},
         0,
         "in.sgy: 3 traces converted into out.varn, 1 record (SSN 500), 239 bytes after "
         "the last whole trace left out; out.varn is 744 bytes\n",
         ""},
    };
    for (const tail_case& c : cases) {
        SCOPED_TRACE(c.left);
        scratch_dir dir;
        bytes input = whole;
        // The start of a fourth trace's header.
        const bytes next = shots_of(1, 2, 4, false);
        input.insert(input.end(), next.begin() + static_cast<std::ptrdiff_t>(whole.size()),
                     next.begin() + static_cast<std::ptrdiff_t>(whole.size() + c.left));
        write_file(dir / "in.sgy", input);
        const run_result run = run_with(dir.path(), c.arguments);
        EXPECT_EQ(run.status, c.status);
        if (c.arguments.front() != "-v") {
            EXPECT_EQ(run.out, c.out);
        }
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(read_file(dir / "out.varn"), converted);
        EXPECT_EQ(read_file(dir / "in.sgy"), input);
    }
    // In place, a failure leaves the input as it was.
    scratch_dir dir;
    bytes input = whole;
    input.resize(input.size() + 7, 0x40);
    write_file(dir / "in.sgy", input);
    const run_result in_place = run_with(dir.path(), {"--in-place", "in.sgy", "in.sgy"});
    EXPECT_EQ(in_place.status, 1);
    EXPECT_EQ(in_place.err,
              "tarnvik: in.sgy ends in 7 bytes after its last whole trace, too few for a trace: "
              "not converted (--ignore-trailing-bytes converts such a file)\n"
              "tarnvik: the conversion of in.sgy failed; it is left as it was\n");
    EXPECT_EQ(read_file(dir / "in.sgy"), input);
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"in.sgy"});
}

// An input cut while it is converted (by another program, between two
// reads of the run) ends where its scan did not find it to end: the
// run says so and ends with status 1, the output keeping the whole traces.
TEST(CommandLineRuns, AnInputCutWhileConvertedIsSaid) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the input is cut through the POSIX shim";
    }
    // 600 traces of 1000 IBM samples, 4240 bytes each: more than the run's
    // first read of 2 MiB, which ends inside trace 495.
    std::vector<segy_trace> traces;
    const bytes samples = ibm_samples(std::vector<std::uint32_t>(1000, 0x41100000));
    for (int t = 1; t <= 600; ++t) {
        traces.push_back(make_trace(t, 1000, 2000, samples));
    }
    const bytes input = segy_file({1000, 2000, 600}, traces);
    ASSERT_EQ(input.size(), 3600u + 600u * 4240u);
    // Cut after trace 495, the first whole trace boundary past 2 MiB.
    const std::size_t cut = 3600 + 495 * 4240;
    scratch_dir dir;
    write_file(dir / "in.sgy", input);
    run_options options;
    options.shim = true;
    options.environment = {"TARNVIK_SHIM_CUT_AT_READ=" + std::to_string(cut)};
    options.arguments = {"--quiet", "in.sgy", "out.varn"};
    const run_result run = run_tarnvik(dir.path(), "", options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "tarnvik: in.sgy changed while it was converted: it ended at byte " +
                  std::to_string(cut) + ", not at byte " + std::to_string(input.size()) +
                  " as when the run began\n"
                  "tarnvik: the conversion of in.sgy failed; out.varn keeps the whole traces "
                  "converted before the failure (2098800 bytes)\n");
    EXPECT_EQ(fs::file_size(dir / "in.sgy"), cut);
    EXPECT_EQ(fs::file_size(dir / "out.varn"), 495u * (240u + 4000u));
}

// An input that grows while it is converted, as a file still being
// recorded: the traces added are no part of the file scanned, and the
// run ends with status 1, saying so, whatever it read.
TEST(CommandLineRuns, AnInputGrownWhileConvertedIsSaid) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the input is grown through the POSIX shim";
    }
    std::vector<segy_trace> traces;
    const bytes samples = ibm_samples(std::vector<std::uint32_t>(1000, 0x41100000));
    for (int t = 1; t <= 600; ++t) {
        traces.push_back(make_trace(t, 1000, 2000, samples));
    }
    const bytes input = segy_file({1000, 2000, 600}, traces);
    // At the read that crosses trace 495's end, its first 495 traces are
    // added again at the end of the file.
    const std::size_t grow = 3600 + 495 * 4240;
    scratch_dir dir;
    write_file(dir / "in.sgy", input);
    run_options options;
    options.shim = true;
    options.environment = {"TARNVIK_SHIM_GROW_AT_READ=" + std::to_string(grow)};
    options.arguments = {"--quiet", "in.sgy", "out.varn"};
    const run_result run = run_tarnvik(dir.path(), "", options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    const std::size_t grown = input.size() + 495 * 4240;
    EXPECT_EQ(fs::file_size(dir / "in.sgy"), grown);
    EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1),
              "tarnvik: in.sgy changed while it was converted: it ended at byte " +
                  std::to_string(grown) + ", not at byte " + std::to_string(input.size()) +
                  " as when the run began\n");
}

// Standard output as OUTPUT (`tarnvik in.sgy /dev/stdout > x.varn`): the
// converted data alone goes there, and the console text to standard error;
// standard error as OUTPUT is refused before anything is written.
TEST(CommandLineRuns, ConsoleTextKeepsOffAnOutputOnTheConsole) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "/dev/stdout and /dev/fd name the console's files on POSIX systems";
    }
    const bytes input = shots_of(1, 2, 3, false);
    scratch_dir reference;
    write_file(reference / "in.sgy", input);
    ASSERT_EQ(run_with(reference.path(), {"-q", "in.sgy", "out.varn"}).status, 0);
    const std::string converted = [&reference] {
        const bytes b = read_file(reference / "out.varn");
        return std::string(b.begin(), b.end());
    }();
    ASSERT_EQ(converted.size(), 744u);

    scratch_dir dir;
    write_file(dir / "in.sgy", input);
    const run_result plain = run_with(dir.path(), {"in.sgy", "/dev/stdout"});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.out, converted);
    EXPECT_EQ(plain.err,
              "in.sgy: 3 traces converted into /dev/stdout, 1 record (SSN 500); "
              "/dev/stdout is 744 bytes\n");

    // The running text too.
    const run_result verbose = run_with(dir.path(), {"-v", "in.sgy", "/dev/fd/1"});
    EXPECT_EQ(verbose.status, 0);
    EXPECT_EQ(verbose.out, converted);
    EXPECT_NE(verbose.err.find("Writing SSN 500 Trace 3 Normalizing value = 1.000000\n"),
              std::string::npos)
        << verbose.err;
    EXPECT_TRUE(verbose.err.ends_with("; /dev/fd/1 is 744 bytes\n")) << verbose.err;

    const run_result on_errors = run_with(dir.path(), {"in.sgy", "/dev/stderr"});
    EXPECT_EQ(on_errors.status, 2);
    EXPECT_EQ(on_errors.out,
              "tarnvik: standard error goes to OUTPUT /dev/stderr, where messages would be "
              "written into the converted data: send it elsewhere\n" +
                  try_help);
    EXPECT_EQ(on_errors.err, "");

    // Both are OUTPUT: nothing can be said, and nothing is written.
    run_options both;
    both.errors_on_console = true;
    const run_result on_both = run_with(dir.path(), {"in.sgy", "/dev/stdout"}, both);
    EXPECT_EQ(on_both.status, 2);
    EXPECT_EQ(on_both.out, "");
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"in.sgy"});
}

// A SEG-Y file seen through a loop device, detached at the end; empty
// where the system gives the test none (not root, no loop devices).
class loop_device {
public:
    explicit loop_device(const fs::path& file) {
        const program_result attached = run_program(
            file.parent_path(), "losetup", {"--find", "--show", "--read-only", file.string()});
        if (attached.status == 0 && attached.out.ends_with("\n")) {
            name_ = attached.out.substr(0, attached.out.size() - 1);
        }
    }
    ~loop_device() {
        if (!name_.empty()) {
            (void)run_program(fs::temp_directory_path(), "losetup", {"--detach", name_});
        }
    }
    loop_device(const loop_device&) = delete;
    loop_device& operator=(const loop_device&) = delete;
    const std::string& name() const {
        return name_;
    }

private:
    std::string name_;
};

// A block device as INPUT: its size is the device's, not the 0 its status
// gives, so it converts as the file it holds.
TEST(CommandLineRuns, ABlockDeviceConvertsAsTheFileItHolds) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "block devices are a POSIX system's";
    }
    // Four traces of 3 IBM samples: 3600 + 4 * 252 = 4608 bytes, whole
    // sectors of 512 bytes, so that the device holds the file exactly.
    std::vector<segy_trace> traces;
    for (int t = 1; t <= 4; ++t) {
        traces.push_back(make_trace(t, 3, 2000, ibm_samples({0x41100000, 0xC1200000, 0})));
    }
    const bytes input = segy_file({3, 2000, 2}, traces);
    ASSERT_EQ(input.size(), 4608u);
    scratch_dir dir;
    write_file(dir / "in.sgy", input);
    ASSERT_EQ(run_with(dir.path(), {"-q", "in.sgy", "from-file.varn"}).status, 0);
    const loop_device device(dir / "in.sgy");
    if (device.name().empty()) {
        GTEST_SKIP() << "no loop device could be attached (losetup needs root and /dev/loop*)";
    }
    const run_result run = run_with(dir.path(), {device.name(), "from-device.varn"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, device.name() +
                           ": 4 traces converted into from-device.varn, 2 records (SSN 1 to "
                           "2); from-device.varn is 1008 bytes\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_file(dir / "from-device.varn"), read_file(dir / "from-file.varn"));
}

// An OUTPUT holding data is refused unless --append is given, so that a
// command run twice does not double every trace; a new or empty OUTPUT is
// written alike.
TEST(CommandLineRuns, AnOutputHoldingDataIsAddedToOnlyWithAppend) {
    const bytes input = shots_of(1, 2, 3, false);
    scratch_dir dir;
    write_file(dir / "in.sgy", input);
    const std::string summary =
        "in.sgy: 3 traces converted into out.varn, 1 record (SSN 500); out.varn is ";
    const run_result first = run_with(dir.path(), {"in.sgy", "out.varn"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, summary + "744 bytes\n");
    const bytes converted = read_file(dir / "out.varn");
    ASSERT_EQ(converted.size(), 744u);

    // The same command again: refused, the output as it was.
    const run_result again = run_with(dir.path(), {"in.sgy", "out.varn"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(again.err,
              "tarnvik: out.varn exists and holds 744 bytes: give --append to add the conversion "
              "after them, or name another OUTPUT\n");
    EXPECT_EQ(read_file(dir / "out.varn"), converted);

    const run_result appended = run_with(dir.path(), {"in.sgy", "out.varn", "--append"});
    EXPECT_EQ(appended.status, 0) << appended.err;
    EXPECT_EQ(appended.out, summary + "1488 bytes\n");
    EXPECT_EQ(read_file(dir / "out.varn"), concat({converted, converted}));

    // An empty file, as a shell's redirection leaves it, is no data.
    write_file(dir / "empty.varn", {});
    const run_result into_empty = run_with(dir.path(), {"-q", "in.sgy", "empty.varn"});
    EXPECT_EQ(into_empty.status, 0) << into_empty.err;
    EXPECT_EQ(read_file(dir / "empty.varn"), converted);
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"empty.varn", "in.sgy", "out.varn"}));
}

// An OUTPUT another program writes after its name was checked, while the
// input is scanned, is refused when it is opened: it holds data then.
TEST(CommandLineRuns, AnOutputWrittenMeanwhileIsRefusedWhenOpened) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the moment is reached through the POSIX shim";
    }
    scratch_dir dir;
    write_file(dir / "in.sgy", shots_of(1, 2, 3, false));
    run_options options;
    options.shim = true;
    options.environment = {"TARNVIK_SHIM_FILL_AT_MAP=" + (dir / "late.varn").string()};
    options.arguments = {"in.sgy", "late.varn"};
    const run_result run = run_tarnvik(dir.path(), "", options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "tarnvik: late.varn exists and holds 1 byte: give --append to add the conversion "
              "after it, or name another OUTPUT\n");
    EXPECT_EQ(read_file(dir / "late.varn"), bytes{'x'});
}

// A file no answer converts is refused with the reason, status 1, and no
// output is made.
TEST(CommandLineRuns, RefuseWhatNoAnswerConverts) {
    bytes fixed_point = shots_of(1, 2, 3);
    fixed_point[3225] = 4;
    struct refused_case {
        const char* what;
        bytes input;
        std::string said;
    };
    std::vector<refused_case> cases = {
        {"format 4", fixed_point,
         "tarnvik: in.sgy cannot be converted: its format code 4 (SEG-Y bytes 3225-3226: 4-byte "
         "fixed point with gain) is not one the converter reads; no option converts it\n"},
        {"headers only", reel_header({2, 2000, 3}),
         "tarnvik: in.sgy cannot be converted: the file holds no traces: it ends with its headers, "
         "at byte 3600; no option converts it\n"},
        {"shorter than a reel header", bytes(3000, 0x40),
         "tarnvik: in.sgy cannot be converted: at 3000 bytes it is shorter than a SEG-Y reel "
         "header (3600 bytes)\n"},
        {"extended headers never ended", with_extended_headers(shots_of(1, 2, 3), 2, -1, false),
         "tarnvik: in.sgy cannot be converted: SEG-Y bytes 3505-3506 announce a variable number of "
         "extended textual header records (-1), and no record ending them with ((SEG: EndText)) "
         "was found: where the traces start is not known; no option converts it\n"},
    };
    // Traces longer than a VARN trace holds (32767 samples): three
    // well-formed ones of 60000, and one whose own count says 65527.
    std::vector<segy_trace> long_traces;
    for (int t = 1; t <= 3; ++t) {
        long_traces.push_back(make_trace(
            t, 60000, 2000,
            int16_samples(std::vector<std::int16_t>(60000, static_cast<std::int16_t>(t)))));
    }
    cases.push_back({"three traces of 60000 samples",
                     segy_file({60000, 2000, 3, 0, 3}, long_traces),
                     "tarnvik: in.sgy cannot be converted: trace 1 (byte 3600) is read with 60000 "
                     "samples (the reel's count, SEG-Y bytes 3221-3222), more than a VARN trace "
                     "holds (32767): the converter reads no longer trace, so --fixed-length cannot "
                     "cut it; no option converts it\n"});
    cases.push_back({"a trace of 65527 samples",
                     segy_file({65527, 2000, 1, 0, 3},
                               {make_trace(1, 65527, 2000,
                                           int16_samples(std::vector<std::int16_t>(65527, 7)))}),
                     "tarnvik: in.sgy cannot be converted: trace 1 (byte 3600) is read with 65527 "
                     "samples (the reel's count, SEG-Y bytes 3221-3222), more than a VARN trace "
                     "holds (32767): the converter reads no longer trace, so --fixed-length cannot "
                     "cut it; no option converts it\n"});
    // Two extended textual header records announced, one present, then
    // the traces: the second is no text, and nothing is skipped as text.
    bytes one_record = with_extended_headers(shots_of(1, 20, 200, false), 1, 2);
    cases.push_back(
        {"an extended header count larger than the records", one_record,
         "tarnvik: in.sgy cannot be converted: SEG-Y bytes 3505-3506 announce 2 extended textual "
         "header records, but record 2 (bytes 6800 to 9999) is no text, EBCDIC or ASCII: where the "
         "traces start is not known; no option converts it\n"});
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        write_file(dir / "in.sgy", c.input);
        const run_result run = run_with(dir.path(), {"in.sgy", "out.varn"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.said);
        EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"in.sgy"});
    }
    {
        // A fixed length does not cut a trace the converter cannot read.
        scratch_dir cutting;
        write_file(cutting / "in.sgy", segy_file({60000, 2000, 3, 0, 3}, long_traces));
        const run_result cut =
            run_with(cutting.path(), {"--fixed-length", "1000", "in.sgy", "out.varn"});
        EXPECT_EQ(cut.status, 1);
        EXPECT_EQ(cut.out, "");
        EXPECT_EQ(cut.err, cases[4].said);
        EXPECT_EQ(files_in(cutting.path()), std::vector<std::string>{"in.sgy"});
    }
    scratch_dir dir;
    const run_result missing = run_with(dir.path(), {"missing.sgy", "out.varn"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "tarnvik: cannot open missing.sgy: No such file or directory\n");
    EXPECT_TRUE(files_in(dir.path()).empty());
}

// Records of 24 IBM traces of 120 samples under field records 1, 2, ...;
// the traces numbered in `dead` state 0 samples and carry none.
bytes with_dead_traces(int traces, const std::vector<int>& dead) {
    std::vector<segy_trace> list;
    for (int t = 1; t <= traces; ++t) {
        const bool empty = std::find(dead.begin(), dead.end(), t) != dead.end();
        std::vector<std::uint32_t> words;
        for (int s = 0; empty ? false : s < 120; ++s) {
            words.push_back(0x42000000u | static_cast<std::uint32_t>((t * 7 + s) % 100 + 1));
        }
        list.push_back(make_trace(t, empty ? 0 : 120, 4000, ibm_samples(words)));
        put_be32(list.back().header, 8, static_cast<std::uint32_t>((t - 1) / 24 + 1));
    }
    return segy_file({120, 4000, 24}, list);
}

// Traces stating 0 samples and carrying none: read by each trace's own
// count the file is read exactly to its end, every header in line, and
// they are skipped; read by the reel's, samples are taken for headers (or
// a trace of zeros is invented at the end). Where a piece at the end keeps
// the first from filling the file, it is still the one taken.
TEST(CommandLineRuns, ZeroSampleTracesAreReadByTheirOwnCounts) {
    struct dead_case {
        const char* what;
        bytes input;
        std::vector<std::string> options;
        std::string said;
    };
    // Among 96, the dead traces leave field records of 23, 24, 22 and 24
    // traces converted: --channels decides (see
    // RecordsAreCountedOverTheTracesConverted).
    const dead_case cases[] = {
        {"three dead traces among 96, records given",
         with_dead_traces(96, {7, 40, 41}),
         {"--channels", "24"},
         "in.sgy: 93 traces converted into out.varn, 4 records (SSN 1 to 4), 3 traces of no "
         "samples skipped; out.varn is 66960 bytes\n"},
        {"three dead traces at the end",
         with_dead_traces(27, {25, 26, 27}),
         {},
         "in.sgy: 24 traces converted into out.varn, 1 record (SSN 1), 3 traces of no samples "
         "skipped; out.varn is 17280 bytes\n"},
    };
    for (const dead_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        write_file(dir / "in.sgy", c.input);
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {"in.sgy", "out.varn"});
        const run_result run = run_with(dir.path(), arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, c.said);
        std::vector<std::string> own_arguments = c.options;
        own_arguments.insert(own_arguments.end(), {"--trace-sample-counts", "in.sgy", "own.varn"});
        const run_result own = run_with(dir.path(), own_arguments);
        EXPECT_EQ(own.status, 0) << own.err;
        EXPECT_EQ(read_file(dir / "out.varn"), read_file(dir / "own.varn"));
    }

    // 100 bytes more after the last trace: by its own counts the file is
    // read whole but for a piece at its end, and by the reel's samples are
    // read as headers. The first is taken: its whole traces are converted,
    // a record of each field record, and the run ends with status 1.
    bytes cut = with_dead_traces(96, {7, 40, 41});
    cut.insert(cut.end(), 100, 0x5A);
    scratch_dir dir;
    write_file(dir / "in.sgy", cut);
    const run_result run = run_with(dir.path(), {"in.sgy", "out.varn"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "tarnvik: in.sgy ends in 100 bytes after its last whole trace, too few for a trace: "
              "not converted (--ignore-trailing-bytes converts such a file)\n"
              "tarnvik: the conversion of in.sgy failed; out.varn keeps the whole traces "
              "converted before the failure (66960 bytes)\n");
    const run_result chosen =
        run_with(dir.path(), {"--channels", "24", "--trace-sample-counts",
                              "--ignore-trailing-bytes", "in.sgy", "chosen.varn"});
    EXPECT_NE(
        chosen.out.find("in.sgy: 93 traces converted into chosen.varn, 4 records (SSN 1 to 4)"),
        std::string::npos)
        << chosen.out << chosen.err;
}

// The data type word (VARN word 0) follows the reel's trace sorting code
// (SEG-Y bytes 3229-3230) unless --data-type gives it: the same bytes as
// the data type given.
TEST(CommandLineRuns, TheDataTypeFollowsTheSortingCode) {
    const std::pair<std::uint16_t, int> cases[] = {{1, 0}, {2, 1}, {4, 2},
                                                   {3, 0}, {0, 0}, {0xFFFF, 0}};
    for (const auto& [sorting, data_type] : cases) {
        SCOPED_TRACE(sorting);
        bytes input = shots_of(1, 4, 6, false);
        input[3228] = static_cast<std::uint8_t>(sorting >> 8);
        input[3229] = static_cast<std::uint8_t>(sorting & 0xFF);
        scratch_dir dir;
        write_file(dir / "in.sgy", input);
        ASSERT_EQ(run_with(dir.path(), {"in.sgy", "out.varn"}).status, 0);
        const std::string given = std::to_string(data_type);
        ASSERT_EQ(run_with(dir.path(), {"--data-type", given, "in.sgy", "given.varn"}).status, 0);
        const bytes out = read_file(dir / "out.varn");
        ASSERT_EQ(out.size(), 6u * (240 + 16));
        for (std::size_t trace = 0; trace < 6; ++trace) {
            EXPECT_EQ(out[trace * 256] | out[trace * 256 + 1] << 8, data_type);
        }
        EXPECT_EQ(out, read_file(dir / "given.varn"));
        // A type given wins over the sorting code.
        ASSERT_EQ(run_with(dir.path(), {"--data-type", "4", "in.sgy", "four.varn"}).status, 0);
        const bytes four = read_file(dir / "four.varn");
        ASSERT_FALSE(four.empty());
        EXPECT_EQ(four[0], 4);
    }
}

// A file of three traces whose delays (SEG-Y bytes 109-110) carry the time
// scalar of SEG-Y bytes 215-216.
bytes with_delays(std::int16_t delay, std::int16_t scalar) {
    std::vector<segy_trace> list;
    for (int t = 1; t <= 3; ++t) {
        list.push_back(make_trace(t, 2, 2000, int16_samples({1, static_cast<std::int16_t>(t)})));
        put_be16(list.back().header, 108, static_cast<std::uint16_t>(t == 2 ? delay : 0));
        put_be16(list.back().header, 214, static_cast<std::uint16_t>(scalar));
    }
    // Revision 1 (SEG-Y bytes 3501-3502), which assigns bytes 215-216 the
    // time scalar.
    bytes file = segy_file({2, 2000, 3, 0, 3}, list);
    file[3500] = 1;
    return file;
}

// The command line writes the delay (VARN word 54) in milliseconds, its
// time scalar applied, in either byte order; the dialogue copies the word.
// A delay that so makes no whole millisecond, or none the word holds, is
// refused before anything is made.
TEST(CommandLineRuns, DelaysAreWrittenWithTheirTimeScalar) {
    struct delay_case {
        std::int16_t delay, scalar;
        std::uint16_t written;
    };
    constexpr delay_case cases[] = {
        {10000, -10, 1000}, {25, 100, 2500}, {-300, -100, 0xFFFD}, {700, 4, 700}, {-5, 1, 0xFFFB},
    };
    for (const delay_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.delay) + " with " + std::to_string(c.scalar));
        const bytes input = with_delays(c.delay, c.scalar);
        const run_pair pair =
            both_ways(input, "\nin.sgy\n0\n\nout.varn\nn\nn\nn\n1\n",
                      {"--ssn", "1", "--distances", "none", "in.sgy", "out.varn"}, "out.varn");
        ASSERT_EQ(pair.command_line.status, 0) << pair.command_line.err;
        ASSERT_EQ(pair.dialogue_bytes.size(), 3u * 248);
        // The second trace's word 54 as the dialogue copies it, and as the
        // command line writes it; nothing else differs.
        bytes expected = pair.dialogue_bytes;
        EXPECT_EQ(expected[248 + 108] | expected[248 + 109] << 8,
                  static_cast<std::uint16_t>(c.delay));
        expected[248 + 108] = static_cast<std::uint8_t>(c.written & 0xFF);
        expected[248 + 109] = static_cast<std::uint8_t>(c.written >> 8);
        EXPECT_EQ(pair.command_line_bytes, expected);

        // Its little-endian twin: the scalar read in the file's order.
        std::vector<segy_trace> list(3);  // the headers' layout, for little_endian
        for (segy_trace& trace : list) {
            trace.samples.resize(4);
        }
        bytes little = little_endian(input, list);
        reverse_samples(little, 3600, 3, 2, 2);
        scratch_dir dir;
        write_file(dir / "in.sgy", little);
        const run_result run =
            run_with(dir.path(), {"--ssn", "1", "--distances", "none", "in.sgy", "out.varn"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(read_file(dir / "out.varn"), expected);
    }

    struct refused_case {
        std::int16_t delay, scalar;
        std::string said;
    };
    const refused_case refused[] = {
        {10005, -10,
         "tarnvik: in.sgy cannot be converted: trace 2 gives a delay of 10005 (SEG-Y bytes "
         "109-110) with the time scalar -10 (SEG-Y bytes 215-216), 1000.5 ms, not a whole "
         "millisecond, which the VARN delay word cannot hold; --delay-scalar ignore converts it\n"},
        {4000, 10,
         "tarnvik: in.sgy cannot be converted: trace 2 gives a delay of 4000 (SEG-Y bytes 109-110) "
         "with the time scalar 10 (SEG-Y bytes 215-216), 40000 ms, more than the VARN delay word "
         "holds (-32768 to 32767 ms); --delay-scalar ignore converts it\n"},
    };
    for (const refused_case& c : refused) {
        SCOPED_TRACE(c.delay);
        scratch_dir dir;
        write_file(dir / "in.sgy", with_delays(c.delay, c.scalar));
        const run_result run = run_with(dir.path(), {"in.sgy", "out.varn"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.said);
        EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"in.sgy"});
    }
}

// A device as OUTPUT has no size of its own: the summary gives the bytes
// written to it.
TEST(CommandLineRuns, ADeviceOutputIsGivenTheBytesWritten) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "/dev/null is no device on Windows";
    }
    scratch_dir dir;
    write_file(dir / "in.sgy", shots_of(1, 5, 6, false));
    const run_result run = run_with(dir.path(), {"--distances", "int", "in.sgy", "/dev/null"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The same conversion into a file: 6 traces of 240 + 5 x 4 bytes.
    const run_result to_file = run_with(dir.path(), {"--distances", "int", "in.sgy", "out.varn"});
    ASSERT_EQ(to_file.status, 0) << to_file.err;
    ASSERT_EQ(read_file(dir / "out.varn").size(), 6u * (240 + 5 * 4));
    EXPECT_EQ(to_file.out,
              "in.sgy: 6 traces converted into out.varn, 2 records (SSN 500 to 501); out.varn is "
              "1560 bytes\n");
    EXPECT_EQ(run.out,
              "in.sgy: 6 traces converted into /dev/null, 2 records (SSN 500 to 501); 1560 bytes "
              "written to /dev/null\n");
}

// --delay-scalar decides what the delay word gets: in a file of revision
// 0, where SEG-Y bytes 215-216 are unassigned, nothing else does; where the
// scaled delay cannot be written, ignore copies the words.
TEST(CommandLineRuns, TheDelayScalarIsAppliedAsDecided) {
    bytes revision_0 = with_delays(10000, -10);
    revision_0[3500] = 0;
    struct scalar_case {
        const char* what;
        bytes input;
        std::vector<std::string> options;
        int status;
        std::string said;
        std::uint16_t written;  // the second trace's word 54
    };
    const scalar_case cases[] = {
        {"revision 0, not told",
         revision_0,
         {},
         1,
         "tarnvik: in.sgy cannot be converted: 1 trace header gives a delay (SEG-Y bytes 109-110) "
         "with the time scalar of SEG-Y bytes 215-216, the first 10000 with -10 (1000 ms), but the "
         "file is of revision 0 (SEG-Y bytes 3501-3502), where those bytes are unassigned: whether "
         "they scale the delays only the user can say; --delay-scalar apply or --delay-scalar "
         "ignore converts it\n",
         0},
        {"revision 0, applied", revision_0, {"--delay-scalar", "apply"}, 0, "", 1000},
        {"revision 0, ignored", revision_0, {"--delay-scalar=ignore"}, 0, "", 10000},
        {"revision 1, ignored",
         with_delays(10000, -10),
         {"--delay-scalar", "ignore"},
         0,
         "",
         10000},
        {"not whole, ignored", with_delays(10005, -10), {"--delay-scalar", "ignore"}, 0, "", 10005},
        {"too large, applied",
         with_delays(4000, 10),
         {"--delay-scalar", "apply"},
         1,
         "tarnvik: in.sgy cannot be converted: trace 2 gives a delay of 4000 (SEG-Y bytes 109-110) "
         "with the time scalar 10 (SEG-Y bytes 215-216), 40000 ms, more than the VARN delay word "
         "holds (-32768 to 32767 ms); --delay-scalar ignore converts it\n",
         0},
    };
    for (const scalar_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        write_file(dir / "in.sgy", c.input);
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {"-q", "in.sgy", "out.varn"});
        const run_result run = run_with(dir.path(), arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.said);
        if (c.status != 0) {
            EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"in.sgy"});
            continue;
        }
        const bytes out = read_file(dir / "out.varn");
        ASSERT_EQ(out.size(), 3u * 248);
        EXPECT_EQ(out[248 + 108] | out[248 + 109] << 8, c.written);
    }
    // Two delays that cannot be written are said once, with the count of
    // the others.
    std::vector<segy_trace> list;
    for (int t = 1; t <= 3; ++t) {
        list.push_back(make_trace(t, 2, 2000, int16_samples({1, 2})));
        put_be16(list.back().header, 108, static_cast<std::uint16_t>(t == 1 ? 0 : 15));
        put_be16(list.back().header, 214, static_cast<std::uint16_t>(-10));
    }
    bytes twice = segy_file({2, 2000, 3, 0, 3}, list);
    twice[3500] = 1;
    scratch_dir dir;
    write_file(dir / "in.sgy", twice);
    const run_result run = run_with(dir.path(), {"in.sgy", "out.varn"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "tarnvik: in.sgy cannot be converted: trace 2 gives a delay of 15 (SEG-Y bytes "
              "109-110) with the time scalar -10 (SEG-Y bytes 215-216), 1.5 ms, not a whole "
              "millisecond, which the VARN delay word cannot hold, nor can the delays of 1 more "
              "trace; --delay-scalar ignore converts it\n");
}

// Four traces of 4 IBM samples whose SEG-Y bytes 37-40 hold `fields`.
bytes with_distance_fields(const std::vector<std::uint32_t>& fields) {
    std::vector<segy_trace> list;
    for (std::size_t t = 0; t < fields.size(); ++t) {
        list.push_back(make_trace(static_cast<int>(t + 1), 4, 2000,
                                  ibm_samples({0x41100000, 0, 0xC1200000, 0x41100000})));
        put_be32(list.back().header, 36, fields[t]);
    }
    return segy_file({4, 2000, 4}, list);
}

// Distances the VARN word cannot hold as the file gives them are refused,
// naming the option that decides; given it, they are written as asked.
TEST(CommandLineRuns, DistancesTheWordCannotHoldAreRefused) {
    const std::string head = "tarnvik: in.sgy cannot be converted: its source-receiver distances";
    struct refused_case {
        const char* what;
        std::vector<std::uint32_t> fields;
        std::vector<std::string> options;
        std::string said;
    };
    const refused_case refused[] = {
        {"neither reading plausible, bytes 37-38 not zero",
         {10000, 40000, 99999, 123456},
         {},
         head + " (SEG-Y bytes 37-40) are plausible neither as 32-bit integers (10000 to 123456) "
                "nor as IBM floats (5.14756e-81 to 6.35497e-80), and bytes 37-38 are not zero, "
                "so bytes 39-40 alone give none either; --distances ibm, --distances none or "
                "--distances int --limit-distances converts it\n"},
        {"32-bit integers past 32000",
         {static_cast<std::uint32_t>(-40000), static_cast<std::uint32_t>(-100), 100, 40000},
         {},
         head + ", read as 32-bit integers (SEG-Y bytes 37-40), run from -40000 to 40000, and "
                "the VARN distance word holds at most 32000 in magnitude: larger ones would be "
                "written as 32000, their sign lost; --limit-distances or --distances none "
                "converts it\n"},
        {"16-bit integers past 32000, read so by the option",
         {32001, 5, 0, 7},
         {"--distances", "none"},
         head + ", read as 16-bit integers (SEG-Y bytes 39-40), run from 5 to 32001, and the "
                "VARN distance word holds at most 32000 in magnitude: larger ones would be "
                "written as 32000, their sign lost; --limit-distances or --distances ibm "
                "converts it\n"},
        {"IBM floats past 32000",
         {0x41100000, 0x44FA0000},  // 1, 64000
         {"--distances", "ibm"},
         head + ", read as IBM floats (SEG-Y bytes 37-40), run from 1 to 64000, and the VARN "
                "distance word holds at most 32000 in magnitude: larger ones would be written "
                "as 32000, their sign lost; --limit-distances or --distances none converts "
                "it\n"},
    };
    for (const refused_case& c : refused) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        write_file(dir / "in.sgy", with_distance_fields(c.fields));
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {"in.sgy", "out.varn"});
        const run_result run = run_with(dir.path(), arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.said);
        EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"in.sgy"});
    }

    // Told, the command line writes them: word 18 the distance times its
    // multiplier, word 34.
    struct written_case {
        const char* what;
        std::vector<std::uint32_t> fields;
        std::vector<std::string> options;
        std::vector<std::int16_t> distances;
        std::vector<std::uint16_t> multipliers;
    };
    const written_case written[] = {
        {"limited, the sign lost",
         {static_cast<std::uint32_t>(-40000), static_cast<std::uint32_t>(-100), 100, 40000},
         {"--limit-distances"},
         {32000, -1000, 1000, 32000},
         {1, 10, 10, 1}},
        {"32000 in magnitude, the most the word holds: no option needed",
         {static_cast<std::uint32_t>(-32000), 32000, 0, 5},
         {},
         {-32000, 32000, 0, 5000},
         {1, 1, 10000, 1000}},
        {"bytes 39-40 alone, as told",
         {10000, 40000, 99999, 123456},
         {"--distances", "none"},
         {10000, -25536, -31073, -7616},
         {1, 1, 1, 1}},
    };
    for (const written_case& c : written) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        write_file(dir / "in.sgy", with_distance_fields(c.fields));
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {"in.sgy", "out.varn"});
        const run_result run = run_with(dir.path(), arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        const bytes out = read_file(dir / "out.varn");
        ASSERT_EQ(out.size(), c.fields.size() * (240 + 16));
        for (std::size_t t = 0; t < c.fields.size(); ++t) {
            const std::size_t at = t * (240 + 16);
            EXPECT_EQ(static_cast<std::int16_t>(out[at + 36] | out[at + 37] << 8), c.distances[t])
                << t;
            EXPECT_EQ(out[at + 68] | out[at + 69] << 8, c.multipliers[t]) << t;
        }
    }
}

// A trace that cannot be read ends the run as in the dialogue: the output
// keeps the whole traces before it, and standard error says so.
TEST(CommandLineRuns, AFailureKeepsTheWholeTracesBefore) {
    bytes input = shots_of(1, 5, 6, false);
    input.resize(input.size() - 7);  // the last trace cut short
    scratch_dir dir;
    write_file(dir / "in.sgy", input);
    write_file(dir / "out.varn", {9, 9, 9});
    const run_result run = run_with(dir.path(), {"--append", "in.sgy", "out.varn"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "tarnvik: in.sgy ends in trace 6 cut short (from byte 4900: read with 5 samples it "
              "needs 260 bytes, and 253 are left): not converted (--ignore-trailing-bytes converts "
              "such a file, leaving that trace out)\ntarnvik: the conversion of in.sgy failed; "
              "out.varn keeps the whole traces converted before the failure (1303 bytes)\n");
    EXPECT_EQ(fs::file_size(dir / "out.varn"), 3u + 5u * 260u);
}

// A file of `traces` traces of 1000 samples: about 4 MB of output for
// every thousand.
bytes long_file(int traces) {
    constexpr int samples = 1000;
    std::vector<segy_trace> list;
    for (int t = 1; t <= traces; ++t) {
        list.push_back(make_trace(t, samples, 4000,
                                  ibm_samples(std::vector<std::uint32_t>(samples, 0x41100000))));
    }
    return segy_file({samples, 4000, 1}, list);
}

// The trace headers are scanned through a mapping of the file where the
// system gives one, else read: both give the same answers, and a file cut
// short by another program while it is mapped is a read failure, said with
// its reason, not a crash.
TEST(CommandLineRuns, ScanMappedOrReadAlike) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "mappings are reached through the POSIX shim";
    }
    const bytes input = shots_of(1, 1000, 20);
    scratch_dir dir;
    write_file(dir / "in.sgy", input);
    const run_result mapped = run_with(dir.path(), {"in.sgy", "mapped.varn"});
    run_options read;
    read.shim = true;
    read.environment = {"TARNVIK_SHIM_NO_MAP=1"};
    const run_result unmapped = run_with(dir.path(), {"in.sgy", "read.varn"}, read);
    EXPECT_EQ(mapped.status, 0) << mapped.err;
    EXPECT_EQ(unmapped.status, 0) << unmapped.err;
    EXPECT_EQ(read_file(dir / "read.varn"), read_file(dir / "mapped.varn"));

    run_options cut;
    cut.shim = true;
    // Two traces of 4240 bytes are left, and the third's header in the
    // page after the file's new end.
    cut.environment = {"TARNVIK_SHIM_CUT_AFTER_MAP=12080"};
    const run_result failed = run_with(dir.path(), {"in.sgy", "cut.varn"}, cut);
    EXPECT_EQ(failed.status, 1);
    EXPECT_FALSE(failed.ended_by_signal);
    EXPECT_EQ(failed.err, "tarnvik: cannot read in.sgy: Input/output error\n");
    EXPECT_FALSE(fs::exists(dir / "cut.varn"));
}

// On a terminal, a progress line is rewritten in place while the run goes
// and erased at its end, before the summary.
TEST(CommandLineRuns, ATerminalShowsTheProgress) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the terminal here is a POSIX pseudo-terminal";
    }
    constexpr int samples = 1000;
    constexpr int traces = 3000;  // about 12 MB of output
    scratch_dir dir;
    write_file(dir / "in.sgy", long_file(traces));
    ASSERT_EQ(mkfifo((dir / "out.pipe").c_str(), 0644), 0);
    const int pipe = open((dir / "out.pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(pipe, 0);
    run_options options;
    options.arguments = {"--ssn", "1", "in.sgy", "out.pipe"};
    options.errors_on_console = true;
    terminal_run run(dir.path(), "", options);
    // The output is read slowly, so that the run lasts several refreshes.
    std::vector<std::uint8_t> block(64 * 1024);
    std::size_t drained = 0;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(run_deadline_seconds);
    const std::size_t whole = static_cast<std::size_t>(traces) * (240 + 4 * samples);
    while (drained < whole && std::chrono::steady_clock::now() < deadline) {
        const ssize_t got = read(pipe, block.data(), block.size());
        if (got > 0) {
            drained += static_cast<std::size_t>(got);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(got > 0 ? 3 : 1));
    }
    close(pipe);
    const run_result finished = run.finish();
    EXPECT_EQ(drained, whole);
    EXPECT_EQ(finished.status, 0);
    const std::string& shown = finished.out;
    EXPECT_TRUE(shown.starts_with("\r")) << shown;
    EXPECT_NE(shown.find(" traces, "), std::string::npos) << shown;
    EXPECT_NE(shown.find("MB/s"), std::string::npos) << shown;
    EXPECT_TRUE(
        shown.ends_with("\r\x1b[Kin.sgy: 3000 traces converted into out.pipe, 3000 records (SSN "
                        "1 to 3000); 12720000 bytes written to out.pipe\n"))
        << shown;
}

// --quiet shows nothing on a terminal, the progress line neither: the same
// slow run shows it without the option, so the run lasts long enough to.
TEST(CommandLineRuns, QuietShowsNoProgressOnATerminal) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the terminal here is a POSIX pseudo-terminal";
    }
    struct quiet_case {
        std::vector<std::string> arguments;
        bool progress;
    };
    const quiet_case cases[] = {
        {{"in.sgy", "out.varn"}, true},
        {{"--quiet", "in.sgy", "out.varn"}, false},
        {{"in.sgy", "out.varn", "-q"}, false},
    };
    for (const quiet_case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        scratch_dir dir;
        write_file(dir / "in.sgy", long_file(3000));
        run_options options;
        options.arguments = c.arguments;
        options.errors_on_console = true;
        // Slow writes make the run last several of the progress line's
        // refreshes.
        options.shim = true;
        options.environment = {"TARNVIK_SHIM_WRITE_DELAY_MS=40"};
        terminal_run run(dir.path(), "", options);
        const run_result finished = run.finish();
        EXPECT_EQ(finished.status, 0);
        EXPECT_EQ(fs::file_size(dir / "out.varn"), 3000u * (240u + 4u * 1000u));
        if (c.progress) {
            EXPECT_TRUE(finished.out.starts_with("\r")) << finished.out;
            EXPECT_NE(finished.out.find(" traces, "), std::string::npos) << finished.out;
            EXPECT_NE(finished.out.find("\r\x1b[Kin.sgy: 3000 traces converted into out.varn"),
                      std::string::npos)
                << finished.out;
            EXPECT_TRUE(finished.out.ends_with("; out.varn is 12720000 bytes\n")) << finished.out;
        } else {
            EXPECT_EQ(finished.out, "");
        }
    }
}

// An error while the progress line is shown erases it first, so that the
// error stands on a line of its own: here the output meets a file size
// limit, its writes slowed so that the progress shows before.
TEST(CommandLineRuns, AnErrorErasesTheProgressFirst) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the terminal here is a POSIX pseudo-terminal";
    }
    scratch_dir dir;
    write_file(dir / "in.sgy", long_file(3000));
    run_options options;
    options.arguments = {"in.sgy", "out.varn"};
    options.errors_on_console = true;
    options.shim = true;
    options.environment = {"TARNVIK_SHIM_WRITE_DELAY_MS=40"};
    options.file_size_limit = 10'000'000;  // in the third block of output
    terminal_run run(dir.path(), "", options);
    const run_result finished = run.finish();
    EXPECT_EQ(finished.status, 1);
    const std::string& shown = finished.out;
    const std::size_t error = shown.find("tarnvik: cannot write out.varn: File too large\n");
    ASSERT_NE(error, std::string::npos) << shown;
    ASSERT_NE(shown.rfind("MB/s", error), std::string::npos) << shown;
    EXPECT_EQ(shown.substr(error - 4, 4), "\r\x1b[K") << shown;
}

// A VARN word of the trace starting at byte `at` of an output.
int varn_word(const bytes& output, std::size_t at, std::size_t word) {
    return output[at + 2 * word] | (output[at + 2 * word + 1] << 8);
}

// Field records of IBM traces of 20 samples: the field record number of
// each trace, and the traces (counted from 1) that state 0 samples and
// carry none.
bytes field_records_of(const std::vector<int>& records, const std::vector<int>& dead,
                       int traces_per_record) {
    std::vector<segy_trace> list;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const int t = static_cast<int>(i) + 1;
        const bool empty = std::find(dead.begin(), dead.end(), t) != dead.end();
        std::vector<std::uint32_t> words;
        for (int s = 0; empty ? false : s < 20; ++s) {
            words.push_back(0x41100000u + static_cast<std::uint32_t>(t));
        }
        list.push_back(make_trace(t, empty ? 0 : 20, 2000, ibm_samples(words)));
        put_be32(list.back().header, 8, static_cast<std::uint32_t>(records[i]));
    }
    return segy_file({20, 2000, traces_per_record}, list);
}

// Traces of no samples are skipped and written nowhere, so the records are
// counted over the traces converted: the channel count, the field records'
// runs and the first SSN are taken over those, and where records of the
// channel count would not end where the field records do, each field
// record is a record of its own.
TEST(CommandLineRuns, RecordsAreCountedOverTheTracesConverted) {
    const std::size_t trace_size = 240 + 20 * 4;
    struct record_case {
        const char* what;
        bytes input;
        int status;
        std::string out;
        std::string err;
        std::vector<int> channels;  // VARN word 1 of each trace written
        std::vector<int> ssns;      // VARN word 91 of each trace written
        std::vector<int> ends;      // the traces written (from 1) flagged end of record
    };
    const record_case cases[] = {
        {"two field records of 6, the third and eighth traces dead",
         field_records_of({10, 10, 10, 10, 10, 10, 11, 11, 11, 11, 11, 11}, {3, 8}, 6),
         0,
         "in.sgy: 10 traces converted into out.varn, 2 records (SSN 10 to 11), 2 traces of no "
         "samples skipped; out.varn is 3200 bytes\n",
         "",
         {5, 5, 5, 5, 5, 5, 5, 5, 5, 5},
         {10, 10, 10, 10, 10, 11, 11, 11, 11, 11},
         {5, 10}},
        {"the whole first field record dead",
         field_records_of({100, 100, 100, 101, 101, 101, 102, 102, 102}, {1, 2, 3}, 3),
         0,
         "in.sgy: 6 traces converted into out.varn, 2 records (SSN 101 to 102), 3 traces of no "
         "samples skipped; out.varn is 1920 bytes\n",
         "",
         {3, 3, 3, 3, 3, 3},
         {101, 101, 101, 102, 102, 102},
         {3, 6}},
        {"no traces per record, the second trace dead",
         field_records_of({1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}, {2}, 0),
         0,
         "in.sgy: 11 traces converted into out.varn, 3 records, one per field record, of 3 to 4 "
         "traces (SSN 1 to 3), 1 trace of no samples skipped; out.varn is 3520 bytes\n",
         "",
         {3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4},
         {1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3},
         {3, 7, 11}},
        {"field records of 5 and 3 converted traces, the reel's 6",
         field_records_of({10, 10, 10, 10, 10, 10, 11, 11, 11}, {3}, 6),
         0,
         "in.sgy: 8 traces converted into out.varn, 2 records, one per field record, of 3 to 5 "
         "traces (SSN 10 to 11), 1 trace of no samples skipped; out.varn is 2560 bytes\n",
         "",
         {5, 5, 5, 5, 5, 3, 3, 3},
         {10, 10, 10, 10, 10, 11, 11, 11},
         {5, 8}},
    };
    for (const record_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        write_file(dir / "in.sgy", c.input);
        const run_result run = run_with(dir.path(), {"in.sgy", "out.varn"});
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        if (c.status != 0) {
            EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"in.sgy"});
            continue;
        }
        const bytes output = read_file(dir / "out.varn");
        ASSERT_EQ(output.size(), c.ssns.size() * trace_size);
        for (std::size_t t = 0; t < c.ssns.size(); ++t) {
            SCOPED_TRACE(t + 1);
            const std::size_t at = t * trace_size;
            EXPECT_EQ(varn_word(output, at, 1), c.channels[t]);
            EXPECT_EQ(varn_word(output, at, 91), c.ssns[t]);
            const bool end =
                std::find(c.ends.begin(), c.ends.end(), static_cast<int>(t) + 1) != c.ends.end();
            EXPECT_EQ(varn_word(output, at, 87), end ? 1 : 0);
        }
    }
}

// Five or four traces of 4 16-bit samples, the reel's count, the first
// stating 128: read by that count it holds the second trace as samples, and
// by either count the traces fill the file exactly, every header in line,
// so each trace's own count is the default; the second trace is read only
// with the reel's. `records` are the field records (SEG-Y bytes 9-12) of
// the traces in file order. The second trace alone may carry a delay (bytes
// 109-110) of 5 with the time scalar -10 (215-216), half a millisecond, or
// a distance (37-40) of 50000, more than the VARN distance word holds. A
// last trace stating 2 samples leaves 4 bytes after it by its own count,
// and the reel's is the default.
enum class second_trace_word { none, half_ms_delay, far_distance };

bytes one_trace_held_as_samples(const std::vector<int>& records, int per_record,
                                second_trace_word second = second_trace_word::none,
                                int last_count = 4) {
    std::vector<segy_trace> list;
    for (std::size_t t = 0; t < records.size(); ++t) {
        const auto n = static_cast<std::int16_t>(t + 1);
        const int count = t == 0 ? 128 : t + 1 == records.size() ? last_count : 4;
        segy_trace trace =
            make_trace(n, count, 2000, int16_samples({n, static_cast<std::int16_t>(-n), 7, -7}));
        put_be32(trace.header, 8, static_cast<std::uint32_t>(records[t]));
        if (t == 1 && second == second_trace_word::half_ms_delay) {
            put_be16(trace.header, 108, 5);
            put_be16(trace.header, 214, static_cast<std::uint16_t>(-10));
        }
        if (t == 1 && second == second_trace_word::far_distance) {
            put_be32(trace.header, 36, 50000);
        }
        list.push_back(trace);
    }
    bytes file = segy_file({4, 2000, per_record, 0, 3}, list);
    file[3500] = 1;  // revision 1.0 (SEG-Y bytes 3501-3502): the time scalar is assigned
    return file;
}

// The field records, the channel count and the delays are judged over the
// traces of the reading the run takes: where an option chooses the other,
// the refusals and conversions follow its headers, not the default's. What
// converts in records of a fixed size is written as the dialogue writes it
// given the same answers.
TEST(CommandLineRuns, TheReadingChosenDecidesOverItsOwnTraces) {
    struct reading_run {
        std::vector<std::string> options;
        bool own_counts;  // the reading it takes
        int status;
        std::string out;
        std::string err;
        bool as_dialogue = true;  // records of a fixed size, as the dialogue makes them
    };
    struct reading_case {
        const char* what;
        bytes input;
        reading_run by_default;
        reading_run chosen;  // the other reading, chosen
    };
    // Records of the reel's 2 traces would split field records of 3 and 2.
    const std::string split =
        "in.sgy: 5 traces converted into out.varn, 2 records, one per field record, of 2 to 3 "
        "traces (SSN 1 to 2); out.varn is 1280 bytes\n";
    const reading_case cases[] = {
        {"field records of 3 and 2 traces with the reel's count, of 2 and 2 with their own",
         one_trace_held_as_samples({1, 1, 1, 2, 2}, 2),
         {{},
          true,
          0,
          "in.sgy: 4 traces converted into out.varn, 2 records (SSN 1 to 2); out.varn is 1520 "
          "bytes\n",
          ""},
         {{"--reel-sample-count"}, false, 0, split, "", false}},
        {"field records of 1 and 2 traces with their own count, of 2 and 2 with the reel's",
         one_trace_held_as_samples({1, 1, 2, 2}, 2),
         {{},
          true,
          0,
          "in.sgy: 3 traces converted into out.varn, 2 records, one per field record, of 1 to 2 "
          "traces (SSN 1 to 2); out.varn is 1264 bytes\n",
          "",
          false},
         {{"--reel-sample-count"},
          false,
          0,
          "in.sgy: 4 traces converted into out.varn, 2 records (SSN 1 to 2); out.varn is 1024 "
          "bytes\n",
          ""}},
        {"half a millisecond of delay in the trace only the reel's count reads",
         one_trace_held_as_samples({1, 1, 1, 1, 1}, 5, second_trace_word::half_ms_delay),
         {{},
          true,
          0,
          "in.sgy: 4 traces converted into out.varn, 1 record (SSN 1); out.varn is 1520 "
          "bytes\n",
          ""},
         {{"--reel-sample-count"},
          false,
          1,
          "",
          "tarnvik: in.sgy cannot be converted: trace 2 gives a delay of 5 (SEG-Y bytes 109-110) "
          "with the time scalar -10 (SEG-Y bytes 215-216), 0.5 ms, not a whole millisecond, which "
          "the VARN delay word cannot hold; --delay-scalar ignore converts it\n"}},
        {"a distance past the word in the trace only the reel's count reads",
         one_trace_held_as_samples({1, 1, 1, 1, 1}, 5, second_trace_word::far_distance),
         {{},
          true,
          0,
          "in.sgy: 4 traces converted into out.varn, 1 record (SSN 1); out.varn is 1520 "
          "bytes\n",
          ""},
         {{"--reel-sample-count"},
          false,
          1,
          "",
          "tarnvik: in.sgy cannot be converted: its source-receiver distances, read as 32-bit "
          "integers (SEG-Y bytes 37-40), run from 50000 to 50000, and the VARN distance word holds "
          "at most 32000 in magnitude: larger ones would be written as 32000, their sign lost; "
          "--limit-distances, --distances ibm or --distances none converts it\n"}},
        {"field records of 3 and 2 traces with the reel's count, the default, of 2 and 2 with "
         "their own",
         one_trace_held_as_samples({1, 1, 1, 2, 2}, 2, second_trace_word::none, 2),
         {{}, false, 0, split, "", false},
         {{"--trace-sample-counts", "--ignore-trailing-bytes"},
          true,
          0,
          "in.sgy: 4 traces converted into out.varn, 2 records (SSN 1 to 2), 4 bytes after the "
          "last whole trace left out; out.varn is 1512 bytes\n",
          ""}},
    };
    for (const reading_case& c : cases) {
        for (const reading_run* r : {&c.by_default, &c.chosen}) {
            SCOPED_TRACE(std::string(c.what) + (r == &c.chosen ? ", the other reading" : ""));
            std::vector<std::string> arguments = r->options;
            arguments.insert(arguments.end(), {"in.sgy", "out.varn"});
            scratch_dir dir;
            write_file(dir / "in.sgy", c.input);
            const run_result run = run_with(dir.path(), arguments);
            EXPECT_EQ(run.status, r->status);
            EXPECT_EQ(run.out, r->out);
            EXPECT_EQ(run.err, r->err);
            if (r->status != 0) {
                EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"in.sgy"});
                continue;
            }
            if (!r->as_dialogue) {
                continue;
            }
            // The dialogue: data type 0, the reel's channels, no distances,
            // the sample counts as read, SSN 1.
            const std::string own = r->own_counts ? "y" : "n";
            scratch_dir by_dialogue;
            write_file(by_dialogue / "in.sgy", c.input);
            const run_result dialogue =
                run_tarnvik(by_dialogue.path(), "\nin.sgy\n0\n\nout.varn\nn\n" + own + "\nn\n1\n");
            EXPECT_EQ(dialogue.status, 0) << dialogue.out;
            EXPECT_EQ(read_file(dir / "out.varn"), read_file(by_dialogue / "out.varn"));
        }
    }
}

// Six traces of 50 samples in two records of three, then bytes that hold
// no trace: zero padding of 1000 or 300 bytes, or a tape mark's text padded
// with blanks. They are trailing bytes, said so, and --ignore-trailing-bytes
// decides, by either sample count; no trace is read from them.
TEST(CommandLineRuns, BytesThatHoldNoTraceAfterTheLastAreTrailing) {
    std::vector<segy_trace> six;
    for (int t = 1; t <= 6; ++t) {
        six.push_back(make_trace(
            t, 50, 2000,
            int16_samples(std::vector<std::int16_t>(50, static_cast<std::int16_t>(t * 10)))));
        put_be32(six.back().header, 8, static_cast<std::uint32_t>(1 + (t - 1) / 3));
    }
    const bytes whole = segy_file({50, 2000, 3, 0, 3}, six);
    scratch_dir reference;
    write_file(reference / "in.sgy", whole);
    ASSERT_EQ(run_with(reference.path(), {"-q", "in.sgy", "out.varn"}).status, 0);
    const bytes converted = read_file(reference / "out.varn");
    ASSERT_EQ(converted.size(), 6u * (240 + 50 * 4));
    bytes tape_mark(300, ' ');
    const std::string mark = "END OF TAPE\n";
    std::copy(mark.begin(), mark.end(), tape_mark.begin());
    struct tail_case {
        const char* what;
        bytes tail;
        std::string header;
    };
    const tail_case cases[] = {
        {"1000 zero bytes", bytes(1000, 0),
         "a trace header of zero bytes that no trace in line follows"},
        {"300 zero bytes", bytes(300, 0),
         "a trace header of zero bytes that no trace in line follows"},
        {"a tape mark padded to 300 bytes", tape_mark,
         "a trace header out of line, whose samples would run past the end"},
    };
    for (const tail_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        write_file(dir / "in.sgy", concat({whole, c.tail}));
        const std::string left = std::to_string(c.tail.size());
        for (const char* counts : {"--reel-sample-count", "--trace-sample-counts", "-q"}) {
            SCOPED_TRACE(counts);
            const run_result refused = run_with(dir.path(), {counts, "in.sgy", "out.varn"});
            EXPECT_EQ(refused.status, 1);
            EXPECT_EQ(refused.out, "");
            EXPECT_EQ(refused.err,
                      "tarnvik: in.sgy ends in " + left +
                          " bytes after its last whole trace that hold no trace (from byte "
                          "5640, " +
                          c.header +
                          "): not converted (--ignore-trailing-bytes converts such a file)\n"
                          "tarnvik: the conversion of in.sgy failed; out.varn keeps the whole "
                          "traces converted before the failure (2640 bytes)\n");
            EXPECT_EQ(read_file(dir / "out.varn"), converted);
            fs::remove(dir / "out.varn");
            const run_result kept =
                run_with(dir.path(), {counts, "--ignore-trailing-bytes", "in.sgy", "out.varn"});
            EXPECT_EQ(kept.status, 0) << kept.err;
            EXPECT_EQ(kept.err, "");
            EXPECT_EQ(kept.out, std::string(counts) == "-q"
                                    ? ""
                                    : "in.sgy: 6 traces converted into out.varn, 2 records (SSN "
                                      "1 to 2), " +
                                          left +
                                          " bytes after the last whole trace left out; out.varn "
                                          "is 2640 bytes\n");
            EXPECT_EQ(read_file(dir / "out.varn"), converted);
            fs::remove(dir / "out.varn");
        }
    }
}

// An extended textual header record of NUL bytes is neither text nor a
// trace: where the traces start is not known, whichever sample count is
// chosen, and nothing is read from it as traces.
TEST(CommandLineRuns, AnExtendedHeaderOfNulBytesIsNoText) {
    bytes input = shots_of(1, 2, 6, false);
    const std::size_t reel_end = 3600;
    input.insert(input.begin() + reel_end, 3200, 0);
    input[3500] = 1;  // revision 1
    input[3505] = 1;  // one extended textual header record
    for (const char* counts : {"-q", "--reel-sample-count", "--trace-sample-counts"}) {
        SCOPED_TRACE(counts);
        scratch_dir dir;
        write_file(dir / "in.sgy", input);
        const run_result run = run_with(dir.path(), {counts, "in.sgy", "out.varn"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err,
                  "tarnvik: in.sgy cannot be converted: SEG-Y bytes 3505-3506 announce 1 extended "
                  "textual header record, but record 1 (bytes 3600 to 6799) is no text, EBCDIC or "
                  "ASCII: where the traces start is not known; no option converts it\n");
        EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"in.sgy"});
    }
}

// A count of extended textual headers with no text after the reel header
// (revision 1 announcing one, revision 0 three in bytes it left
// unassigned): the traces are read from byte 3600, as the file holds them,
// and standard error says the count was ignored.
TEST(CommandLineRuns, AnExtendedHeaderCountOverTracesIsSaidIgnored) {
    const bytes plain = shots_of(1, 2, 6, false);
    scratch_dir reference;
    write_file(reference / "in.sgy", plain);
    ASSERT_EQ(run_with(reference.path(), {"-q", "in.sgy", "out.varn"}).status, 0);
    const bytes converted = read_file(reference / "out.varn");
    struct count_case {
        int revision;
        int count;
        std::string said;
    };
    const count_case cases[] = {
        {1, 1,
         "tarnvik: in.sgy: SEG-Y bytes 3505-3506 announce 1 extended textual header record, but "
         "what follows the reel header at byte 3600 is no text: the count is ignored, and the "
         "traces are read from byte 3600\n"},
        {0, 3,
         "tarnvik: in.sgy: SEG-Y bytes 3505-3506 announce 3 extended textual header records, but "
         "what follows the reel header at byte 3600 is no text: the count is ignored, and the "
         "traces are read from byte 3600\n"},
    };
    for (const count_case& c : cases) {
        SCOPED_TRACE(c.count);
        bytes input = plain;
        input[3500] = static_cast<std::uint8_t>(c.revision);
        input[3505] = static_cast<std::uint8_t>(c.count);
        scratch_dir dir;
        write_file(dir / "in.sgy", input);
        const run_result run = run_with(dir.path(), {"in.sgy", "out.varn"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, c.said);
        EXPECT_EQ(run.out,
                  "in.sgy: 6 traces converted into out.varn, 2 records (SSN 500 to 501); out.varn "
                  "is 1488 bytes\n");
        EXPECT_EQ(read_file(dir / "out.varn"), converted);
        fs::remove(dir / "out.varn");
        const run_result quiet = run_with(dir.path(), {"-q", "in.sgy", "out.varn"});
        EXPECT_EQ(quiet.status, 0);
        EXPECT_EQ(quiet.err, "");
    }
}

// The option sets a refusal names ("; A, B or C D converts it"), each as
// its words; none where it says that no option converts the file.
std::vector<std::vector<std::string>> options_named(const std::string& err) {
    const std::string tail = " converts it\n";
    if (!err.ends_with(tail)) {
        return {};
    }
    const std::size_t start = err.rfind("; ") + 2;
    std::string named = err.substr(start, err.size() - tail.size() - start);
    if (named == "no option") {
        return {};
    }
    std::vector<std::string> sets;
    for (std::size_t at = 0; at <= named.size();) {
        std::size_t next = named.find(", ", at);
        const std::size_t last_or = named.rfind(" or ");
        if (next == std::string::npos && last_or != std::string::npos && last_or >= at) {
            next = last_or;
        }
        sets.push_back(named.substr(at, next - at));
        if (next == std::string::npos) {
            break;
        }
        at = next + (named.compare(next, 4, " or ") == 0 ? 4 : 2);
    }
    std::vector<std::vector<std::string>> words;
    for (const std::string& set : sets) {
        std::vector<std::string> options;
        for (std::size_t at = 0; at < set.size();) {
            const std::size_t blank = set.find(' ', at);
            options.push_back(set.substr(at, blank - at));
            at = blank == std::string::npos ? set.size() : blank + 1;
        }
        words.push_back(options);
    }
    return words;
}

// Every refusal the command line gives names sets of options that convert
// the file, each tried here and converting it (status 0), or says that no
// option does.
TEST(CommandLineRuns, EveryRefusalNamesOptionsThatConvert) {
    struct refusal_case {
        const char* what;
        bytes file;
        std::vector<std::string> given;
        std::size_t sets;  // the option sets named; 0: "no option converts it"
    };
    std::vector<refusal_case> cases;
    {
        // Every trace read whole by the reel's count, but the last, cut
        // short; one trace states another count, so that its own reading
        // breaks: in doubt. The reel's reading, leaving the cut trace out,
        // converts it.
        std::vector<segy_trace> list;
        for (int t = 1; t <= 6; ++t) {
            list.push_back(make_trace(t, t == 3 ? 9 : 4, 2000,
                                      ibm_samples({0x41100000, 0x41200000, 0, 0x41100000})));
        }
        bytes file = segy_file({4, 2000, 6}, list);
        file.resize(file.size() - 5);
        cases.push_back({"a last trace cut, the counts in doubt", file, {}, 1});
    }
    cases.push_back(
        {"distances in doubt", with_distance_fields({10000, 40000, 99999, 123456}), {}, 3});
    cases.push_back({"distances past the word, read as given",
                     with_distance_fields({501340, 501341, 501342, 501343}),
                     {"--distances", "int"},
                     3});
    {
        bytes file = with_delays(10000, -10);
        file[3500] = 0;  // revision 0: bytes 215-216 unassigned
        cases.push_back({"a delay scalar where the revision assigns none", file, {}, 2});
    }
    cases.push_back({"a delay the word cannot hold", with_delays(4000, 10), {}, 1});
    cases.push_back({"a delay the word cannot hold, the scalar applied as given",
                     with_delays(4000, 10),
                     {"--delay-scalar", "apply"},
                     1});
    cases.push_back({"field record numbers past the SSN word, as SSNs",
                     field_records_of({1, 1, 40000, 3}, {}, 1),
                     {"--ssn", "field-records"},
                     1});
    cases.push_back({"field record numbers below the SSN word, the first within it",
                     field_records_of({5, 5, -40000}, {}, 1),
                     {"--ssn", "field-records"},
                     1});
    {
        // A field record of more traces than a record's channel count
        // states, among records of unequal size.
        std::vector<int> numbers(32768, 1);
        numbers.push_back(2);
        cases.push_back(
            {"a field record too long for one record", field_records_of(numbers, {}, 3), {}, 1});
    }
    cases.push_back(
        {"SSNs past the word", field_records_of({1, 2, 3, 4}, {}, 1), {"--ssn", "32767"}, 1});
    {
        // 70000 field records of a trace each: more records than the word
        // has SSNs for, whatever the first; records of 3 traces convert.
        std::vector<int> numbers(70000);
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            numbers[i] = static_cast<int>(i % 30000) + 1;
        }
        cases.push_back({"more records than the SSN word has SSNs for",
                         field_records_of(numbers, {}, 1),
                         {},
                         1});
    }
    cases.push_back({"no traces", segy_file({4, 2000, 1}, {}), {}, 0});
    cases.push_back(
        {"a format no conversion reads",
         segy_file({4, 2000, 1, 0, 4}, {make_trace(1, 4, 2000, ibm_samples({0, 0, 0, 0}))}),
         {},
         0});
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        write_file(dir / "in.sgy", c.file);
        std::vector<std::string> arguments = c.given;
        arguments.insert(arguments.end(), {"in.sgy", "refused.varn"});
        const run_result refused = run_with(dir.path(), arguments);
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find("tarnvik: in.sgy cannot be converted: "), std::string::npos)
            << refused.err;
        EXPECT_FALSE(fs::exists(dir / "refused.varn"));
        const std::vector<std::vector<std::string>> named = options_named(refused.err);
        EXPECT_EQ(named.size(), c.sets) << refused.err;
        if (c.sets == 0) {
            EXPECT_TRUE(refused.err.ends_with("; no option converts it\n")) << refused.err;
        }
        int n = 0;
        for (const std::vector<std::string>& options : named) {
            const std::string output = "named" + std::to_string(++n) + ".varn";
            std::vector<std::string> with_named = c.given;
            // A value given again replaces the one given.
            for (std::size_t k = 0; k < options.size(); ++k) {
                const auto given_at = std::find(with_named.begin(), with_named.end(), options[k]);
                const bool takes_value =
                    k + 1 < options.size() && !options[k + 1].starts_with("--");
                if (given_at != with_named.end() && takes_value) {
                    *(given_at + 1) = options[++k];
                } else {
                    with_named.push_back(options[k]);
                    if (takes_value) {
                        with_named.push_back(options[++k]);
                    }
                }
            }
            with_named.insert(with_named.end(), {"in.sgy", output});
            const run_result converted = run_with(dir.path(), with_named);
            EXPECT_EQ(converted.status, 0) << ::testing::PrintToString(with_named) << "\n"
                                           << converted.err;
            EXPECT_TRUE(fs::exists(dir / output));
        }
    }
}

}  // namespace
}  // namespace tarnvik::testing
