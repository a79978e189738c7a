// Whole files converted by the built program: console bytes, exit status
// and every byte of the output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/dialogue_text.hpp"
#include "support/run_binary.hpp"
#include "support/segy_builder.hpp"

namespace tarnvik::testing {
namespace {

namespace fs = std::filesystem;

// The words of one expected output trace header.
struct expected_header {
    // The defaults match the simplest run, a one-channel reel with two samples per trace at
    // interval 4000 and starting SSN 0, so words_of({}) gives that run's header. Each test
    // overrides only the fields its input changes.
    int data_type = 0;
    int channels = 1;
    int trace_number = 1;
    int count = 2;
    int interval = 4000;
    int ssn = 0;
    bool end_of_record = true;
    int distance = 0;
    int multiplier = 10000;
    int trace_type = 1;
};

// Every word not assigned here stays zero, so a byte comparison also catches any stray word the
// program writes. Each field is cast to 16 bits: a value such as 40000 would wrap, which is why
// the distance tests expect 32000 rather than the raw input.
varn_words words_of(const expected_header& h) {
    varn_words w{};
    w[0] = static_cast<std::uint16_t>(h.data_type);
    w[1] = static_cast<std::uint16_t>(h.channels);
    // Word 2 is 12 only when the data type is 2 and zero for every other type. No test here
    // changes data_type, so word 2 is always zero in these expectations.
    w[2] = h.data_type == 2 ? 12 : 0;
    w[7] = static_cast<std::uint16_t>(h.trace_number);
    w[14] = static_cast<std::uint16_t>(h.trace_type);
    w[18] = static_cast<std::uint16_t>(h.distance);
    w[34] = static_cast<std::uint16_t>(h.multiplier);
    w[57] = static_cast<std::uint16_t>(h.count);
    w[58] = static_cast<std::uint16_t>(h.interval);
    // This constant sits in word 59 of every expected header, whatever the input.
    w[59] = 0x55AA;
    w[87] = h.end_of_record ? 1 : 0;
    w[91] = static_cast<std::uint16_t>(h.ssn);
    return w;
}

// This is the console line printed for each written trace: the sample count, the SSN, the trace
// number and a normalizing value that is 1.000000 in every expectation here. For example,
// trace_line(2, 100, 1) gives "2 Writing SSN 100 Trace 1 Normalizing value = 1.000000\n".
std::string trace_line(int count, int ssn, int trace) {
    return std::to_string(count) + " Writing SSN " + std::to_string(ssn) + " Trace " +
           std::to_string(trace) + " Normalizing value = 1.000000\n";
}

// Answers for a plain run: data type 0, channels as the reel says, the
// output named, every question answered no, and the starting SSN.
std::string plain_answers(const std::string& output, int ssn = 0) {
    // The answers follow the prompt order: a blank first line, the input name, data type 0, a
    // blank line for the channel count, the output name, then no to the distance, force and
    // fixed-length questions, and the SSN. Tests that need other answers spell the string out with
    // one answer changed.
    return "\nin.sgy\n0\n\n" + output + "\nn\nn\nn\n" + std::to_string(ssn) + "\n";
}

// float_pair holds what the output must contain for these two IBM words, in the same order.
const std::vector<std::uint32_t> ibm_pair = {0x41100000, 0xC276A000};  // 1.0, -118.625
const std::vector<float> float_pair = {1.0F, -118.625F};

// With three channels, the SSN starts at 100 and steps once every three traces. End of record is
// set only on the trace that completes a group, so the seventh trace, alone in its group, has it
// cleared.
TEST(Conversion, RecordsAndSsnCountingOverSevenTraces) {
    scratch_dir dir;
    std::vector<segy_trace> traces;
    for (int t = 1; t <= 7; ++t) {
        traces.push_back(make_trace(t, 2, 4000, ibm_samples(ibm_pair)));
    }
    write_file(dir / "in.sgy", segy_file({2, 4000, 3}, traces));
    const run_result run = run_tarnvik(dir.path(), plain_answers("out.varn", 100));

    std::string lines;
    std::vector<bytes> out;
    // The SSN for trace t is 100 + (t - 1) / 3, giving 100, 100, 100, 101, 101, 101, 102.
    const int ssns[] = {100, 100, 100, 101, 101, 101, 102};
    for (int t = 1; t <= 7; ++t) {
        const int ssn = ssns[t - 1];
        lines += trace_line(2, ssn, t);
        expected_header h;
        h.channels = 3;
        h.trace_number = t;
        h.ssn = ssn;
        // Only traces 3 and 6 close a full three-channel record.
        h.end_of_record = t == 3 || t == 6;
        out.push_back(varn_trace(words_of(h), float_pair));
    }
    // The dialogue carries the reel's two samples, three channels and interval 4000, followed by
    // one progress line per trace.
    EXPECT_EQ(run.out, plain_dialogue(2, 3, 4000, "out.varn") + lines);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir / "out.varn"), concat(out));
}

// Formats 1, 2 and 3 must all come out as the same single floats. 16777217 needs 25 significant
// bits, so as a float it becomes 16777216.0F. The 16-bit limits -32768 and 32767 convert exactly.
TEST(Conversion, EveryFormatGivesTheSameSingles) {
    struct format_case {
        std::uint8_t format;
        bytes samples;
        std::vector<float> values;
        const char* name;
    };
    // Each name is the format text the dialogue prints. It is passed to plain_dialogue and also
    // labels the case on failure.
    const format_case cases[] = {
        {1,
         ibm_samples({0x41100000, 0xC276A000, 0x00000000}),
         {1.0F, -118.625F, 0.0F},
         "floating point\n"},
        {2, int32_samples({16777217, -1, 7}), {16777216.0F, -1.0F, 7.0F}, "4 byte integer.\n"},
        {3, int16_samples({1, -32768, 32767}), {1.0F, -32768.0F, 32767.0F}, "2 byte integer.\n"},
    };
    for (const format_case& c : cases) {
        SCOPED_TRACE(c.name);
        scratch_dir dir;
        write_file(dir / "in.sgy",
                   segy_file({3, 1000, 1, 0, c.format}, {make_trace(9, 3, 1000, c.samples)}));
        const run_result run = run_tarnvik(dir.path(), plain_answers("out.varn"));
        EXPECT_EQ(run.out, plain_dialogue(3, 1, 1000, "out.varn", c.name) + trace_line(3, 0, 9));
        expected_header h;
        h.trace_number = 9;
        h.count = 3;
        h.interval = 1000;
        EXPECT_EQ(read_file(dir / "out.varn"), varn_trace(words_of(h), c.values));
    }
}

// The empty trace writes nothing and takes no SSN. Trace 1 gets SSN 1, trace 3 gets SSN 2, and
// only the skip message marks trace 2.
TEST(Conversion, ZeroLengthTraceIsSkippedAndNotCounted) {
    scratch_dir dir;
    segy_trace empty = make_trace(2, 0, 4000, {});
    put_be16(empty.header, 28, 7);  // undefined type: no message for a skipped trace
    write_file(dir / "in.sgy",
               segy_file({2, 4000, 1}, {make_trace(1, 2, 4000, ibm_samples(ibm_pair)), empty,
                                        make_trace(3, 2, 4000, ibm_samples(ibm_pair))}));
    // The force question is answered yes, so the trace's own count of 0 is used; without force the
    // reel's count 2 would be read, as MismatchedCountTakesTheReels shows. The starting SSN is 1.
    const run_result run = run_tarnvik(dir.path(), "\nin.sgy\n0\n\nout.varn\nn\ny\nn\n1\n");
    EXPECT_EQ(run.out, banner + input_prompt + reel_summary_text(2, 1, 4000) + data_type_prompt +
                           override_prompt(1) + output_prompt + appending_to("out.varn") +
                           distance_prompt + force_prompt + fix_prompt_after_yes + ssn_prompt +
                           trace_line(2, 1, 1) +
                           "0 /nTrace 2 Zero Length.. Can't write, skipping to next/n" +
                           trace_line(2, 2, 3));
    expected_header first;
    first.ssn = 1;
    expected_header third = first;
    third.trace_number = 3;
    third.ssn = 2;
    // The output holds exactly two traces, with nothing in between for the skipped one.
    EXPECT_EQ(read_file(dir / "out.varn"), concat({varn_trace(words_of(first), float_pair),
                                                   varn_trace(words_of(third), float_pair)}));
}

// These four IBM words and four_values are paired by index. Both traces in the count tests use
// them.
const bytes four_samples = ibm_samples({0x41100000, 0xC276A000, 0x42640000, 0x40100000});
const std::vector<float> four_values = {1.0F, -118.625F, 100.0F, 0.0625F};

// Without the force answer a trace whose header disagrees with the reel is
// read and written with the reel's count and interval; a trace that agrees
// keeps its own interval.
TEST(Conversion, MismatchedCountTakesTheReels) {
    // The reel says 4 samples at 4000. Trace 1 says 2 at 1000 and trace 2 says 4 at 1000. Only
    // trace 1 disagrees, so one mismatch message precedes it; it is read as four samples and takes
    // interval 4000, while trace 2 agrees and keeps 1000.
    scratch_dir dir;
    write_file(dir / "in.sgy", segy_file({4, 4000, 1}, {make_trace(1, 2, 1000, four_samples),
                                                        make_trace(2, 4, 1000, four_samples)}));
    const run_result run = run_tarnvik(dir.path(), plain_answers("out.varn"));
    EXPECT_EQ(run.out, plain_dialogue(4, 1, 4000, "out.varn") +
                           "Trace header # samples != reel header # samples. Setting to reel "
                           "header value.\n" +
                           trace_line(4, 0, 1) + trace_line(4, 1, 2));
    // h1 keeps the default interval 4000 because the disagreeing trace takes the reel's value.
    expected_header h1;
    h1.count = 4;
    expected_header h2;
    h2.trace_number = 2;
    h2.count = 4;
    h2.interval = 1000;
    h2.ssn = 1;
    EXPECT_EQ(read_file(dir / "out.varn"), concat({varn_trace(words_of(h1), four_values),
                                                   varn_trace(words_of(h2), four_values)}));
}

// With it, each trace is read with its own count and keeps its interval.
TEST(Conversion, ForcedCountsComeFromEachTrace) {
    scratch_dir dir;
    write_file(dir / "in.sgy",
               segy_file({4, 4000, 1}, {make_trace(1, 2, 1000, ibm_samples(ibm_pair)),
                                        make_trace(2, 4, 1000, four_samples)}));
    // The force question is answered yes, between the distance and fixed-length noes.
    const run_result run = run_tarnvik(dir.path(), "\nin.sgy\n0\n\nout.varn\nn\ny\nn\n0\n");
    // Only the tail is compared, since the earlier prompts are pinned exactly by the plain tests.
    EXPECT_TRUE(run.out.ends_with(fix_prompt_after_yes + ssn_prompt + trace_line(2, 0, 1) +
                                  trace_line(4, 1, 2)));
    // Trace 1 is written with its own 2 samples and its own interval 1000, not the reel's 4 and
    // 4000.
    expected_header h1;
    h1.interval = 1000;
    expected_header h2;
    h2.trace_number = 2;
    h2.count = 4;
    h2.interval = 1000;
    h2.ssn = 1;
    EXPECT_EQ(read_file(dir / "out.varn"), concat({varn_trace(words_of(h1), float_pair),
                                                   varn_trace(words_of(h2), four_values)}));
}

// Each trace's three samples are read in full, so the second trace starts in the right place. Only
// the written count changes: length 5 pads two zeros, and length 2 drops the third sample. The
// console still prints the read count 3.
TEST(Conversion, FixedLengthCutsOrPadsButReadsWholeTraces) {
    const bytes three = ibm_samples({0x41100000, 0xC276A000, 0x42640000});
    const std::pair<int, std::vector<float>> cases[] = {
        {5, {1.0F, -118.625F, 100.0F, 0.0F, 0.0F}},
        {2, {1.0F, -118.625F}},
    };
    for (const auto& [length, values] : cases) {
        SCOPED_TRACE(length);
        scratch_dir dir;
        write_file(dir / "in.sgy", segy_file({3, 4000, 1}, {make_trace(1, 3, 4000, three),
                                                            make_trace(2, 3, 4000, three)}));
        const run_result run = run_tarnvik(
            dir.path(), "\nin.sgy\n0\n\nout.varn\nn\nn\ny\n" + std::to_string(length) + "\n0\n");
        EXPECT_TRUE(run.out.ends_with(trace_line(3, 0, 1) + trace_line(3, 1, 2)));
        expected_header h1;
        h1.count = length;
        expected_header h2 = h1;
        h2.trace_number = 2;
        h2.ssn = 1;
        EXPECT_EQ(read_file(dir / "out.varn"),
                  concat({varn_trace(words_of(h1), values), varn_trace(words_of(h2), values)}));
    }
}

// The 100 extra bytes are fewer than one trace, which is 240 + 4 × 2 = 248 bytes. They are not
// read as a trace and do not fail the run.
TEST(Conversion, TrailingFragmentIsIgnored) {
    scratch_dir dir;
    bytes input = segy_file({2, 4000, 1}, {make_trace(1, 2, 4000, ibm_samples(ibm_pair))});
    input.insert(input.end(), 100, 0x77);
    write_file(dir / "in.sgy", input);
    const run_result run = run_tarnvik(dir.path(), plain_answers("out.varn"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir / "out.varn"), varn_trace(words_of({}), float_pair));
}

// The output is appended to, so the 333 earlier bytes stay in front of the new trace.
TEST(Conversion, AppendsAfterWhatTheOutputHeld) {
    scratch_dir dir;
    write_file(dir / "in.sgy",
               segy_file({2, 4000, 1}, {make_trace(1, 2, 4000, ibm_samples(ibm_pair))}));
    const bytes earlier(333, 0xEE);
    write_file(dir / "out.varn", earlier);
    const run_result run = run_tarnvik(dir.path(), plain_answers("out.varn"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir / "out.varn"), concat({earlier, varn_trace(words_of({}), float_pair)}));
}

// The 32-bit value 40000 at trace-header offset 36 cannot fit the 16-bit distance word, and type 0
// at offset 28 is undefined. The distance message has no newline and comes before the trace's
// line, while the type message follows it.
TEST(Conversion, DistanceAndTraceTypeMessagesInTheirPlaces) {
    scratch_dir dir;
    segy_trace trace = make_trace(1, 2, 4000, ibm_samples(ibm_pair));
    put_be32(trace.header, 36, 40000);
    put_be16(trace.header, 28, 0);
    write_file(dir / "in.sgy", segy_file({2, 4000, 1}, {trace}));
    // The distance question is answered yes here, unlike the plain answers.
    const run_result run = run_tarnvik(dir.path(), "\nin.sgy\n0\n\nout.varn\ny\nn\nn\nn\n0\n");
    EXPECT_TRUE(run.out.ends_with(
        ssn_prompt + "Distance value too big/small --Setting it to 32000" + trace_line(2, 0, 1) +
        "Undefined trace type found(0)-Setting to 1 = seismic data\n"))
        << run.out;
    // A clamped distance is expected with multiplier 1 rather than the default 10000.
    expected_header h;
    h.distance = 32000;
    h.multiplier = 1;
    EXPECT_EQ(read_file(dir / "out.varn"), varn_trace(words_of(h), float_pair));
}

// In place, the input is replaced by its conversion once the run has
// succeeded, however much longer the output traces are than the input's.
TEST(Conversion, InPlaceReplacesTheInputWithItsConversion) {
    // `fixed` is the fixed output length answered, or 0 when that question is answered no.
    struct in_place_case {
        const char* what;
        std::uint8_t format;
        int samples;
        int fixed;  // 0 for none
    };
    const in_place_case cases[] = {
        {"IBM", 1, 4, 0},
        {"2-byte integers, output twice the input", 3, 1000, 0},
        {"fixed length above the count", 1, 4, 1500},
    };
    for (const in_place_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        std::vector<segy_trace> traces;
        std::vector<bytes> expected;
        for (int t = 1; t <= 5; ++t) {
            // With a fixed length above the count, the slots past the input samples stay 0.0F as
            // padding.
            std::vector<float> values(static_cast<std::size_t>(c.fixed > 0 ? c.fixed : c.samples),
                                      0.0F);
            std::vector<std::int16_t> ints;
            std::vector<std::uint32_t> ibm;
            for (int k = 0; k < c.samples; ++k) {
                // v runs over -100..99. Each value is exact both as int16 and in the IBM form
                // below.
                const int v = (t * 7 + k * 3) % 200 - 100;
                ints.push_back(static_cast<std::int16_t>(v));
                // Small integers as IBM: v = sign, 16^2 exponent, v/256 fraction.
                ibm.push_back((v < 0 ? 0x80000000u : 0u) | 0x42000000u |
                              (static_cast<std::uint32_t>(std::abs(v)) << 16));
                values[static_cast<std::size_t>(k)] = static_cast<float>(v);
            }
            // With 1000 two-byte samples, each input trace is 2240 bytes but each output trace is
            // 4240, so the output outgrows the file it replaces.
            traces.push_back(make_trace(t, c.samples, 2000,
                                        c.format == 3 ? int16_samples(ints) : ibm_samples(ibm)));
            expected_header h;
            h.trace_number = t;
            h.count = c.fixed > 0 ? c.fixed : c.samples;
            h.interval = 2000;
            // With one channel, the SSN steps on every trace, starting from the answered 0.
            h.ssn = t - 1;
            expected.push_back(varn_trace(words_of(h), values));
        }
        write_file(dir / "in.sgy", segy_file({c.samples, 2000, 1, 0, c.format}, traces));
        const auto permissions =
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
        // The input gets non-default permissions, so the check after the run shows that the
        // replaced file kept them.
        fs::permissions(dir / "in.sgy", permissions);
        const std::string fixed = c.fixed > 0 ? "y\n" + std::to_string(c.fixed) + "\n" : "n\n";
        // Naming the input as the output brings the same-file warning, and the y right after the
        // output name accepts it.
        const run_result run =
            run_tarnvik(dir.path(), "\nin.sgy\n0\n\nin.sgy\ny\nn\nn\n" + fixed + "0\n");
        EXPECT_EQ(run.status, 0) << run.out;
        // The distance prompt directly after the warning shows the y was taken as consent.
        EXPECT_TRUE(run.out.find(same_file_warning + distance_prompt) != std::string::npos);
        EXPECT_EQ(read_file(dir / "in.sgy"), concat(expected));
        if (!testing_windows_build()) {  // Windows keeps no such permissions
            EXPECT_EQ(fs::status(dir / "in.sgy").permissions(), permissions);
        }
        // No temporary file is left in the directory.
        EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"in.sgy"});
    }
}

TEST(Conversion, InPlaceThroughASymbolicLinkReplacesTheFileItPointsTo) {
    scratch_dir dir;
    write_file(dir / "in.sgy",
               segy_file({2, 4000, 1}, {make_trace(1, 2, 4000, ibm_samples(ibm_pair))}));
    // The link is relative, so it resolves inside the scratch directory.
    fs::create_symlink("in.sgy", dir / "link.sgy");
    // An uppercase Y is accepted for the same-file question, as a lowercase y is elsewhere.
    const run_result run = run_tarnvik(dir.path(), "\nlink.sgy\n0\n\nlink.sgy\nY\nn\nn\nn\n0\n");
    EXPECT_EQ(run.status, 0);
    // The link itself survives as a link, and the new content is in its target.
    EXPECT_TRUE(fs::is_symlink(dir / "link.sgy"));
    EXPECT_EQ(read_file(dir / "in.sgy"), varn_trace(words_of({}), float_pair));
}

TEST(Conversion, InPlaceWithNoCompleteTraceLeavesAnEmptyFile) {
    scratch_dir dir;
    // After the reel header come 100 bytes, fewer than a 240-byte trace header, so no trace is
    // complete.
    bytes input = reel_header({2, 4000, 1});
    input.insert(input.end(), 100, 0x11);
    write_file(dir / "in.sgy", input);
    const run_result run = run_tarnvik(dir.path(), "\nin.sgy\n0\n\nin.sgy\ny\nn\nn\nn\n0\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(fs::file_size(dir / "in.sgy"), 0u);
}

// Every end before success leaves an in-place input exactly as it was, with
// no temporary file behind.
TEST(Conversion, InPlaceEndsBeforeSuccessLeaveTheInputUntouched) {
    bytes input = segy_file({2, 4000, 1}, {make_trace(1, 2, 4000, ibm_samples(ibm_pair)),
                                           make_trace(2, 2, 4000, ibm_samples(ibm_pair))});
    // Cutting three bytes from the last trace's samples makes its read come up short.
    input.resize(input.size() - 3);  // the last trace is cut short
    // The cases are: the input's cut trace; a yes to fixed length followed by 0 as the length; and
    // answers that stop after the force question.
    const std::pair<const char*, std::string> cases[] = {
        {"short sample read", "\nin.sgy\n0\n\nin.sgy\ny\nn\nn\nn\n0\n"},
        {"fixed length refused", "\nin.sgy\n0\n\nin.sgy\ny\nn\nn\ny\n0\n"},
        {"answers ended", "\nin.sgy\n0\n\nin.sgy\ny\nn\n"},
    };
    for (const auto& [what, answers] : cases) {
        SCOPED_TRACE(what);
        scratch_dir dir;
        write_file(dir / "in.sgy", input);
        const run_result run = run_tarnvik(dir.path(), answers);
        EXPECT_NE(run.out.find(same_file_warning), std::string::npos);
        // The input must keep every byte, including the cut trace.
        EXPECT_EQ(read_file(dir / "in.sgy"), input);
        EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"in.sgy"});
    }
}

TEST(Conversion, ShortSampleReadKeepsTheTracesBefore) {
    scratch_dir dir;
    bytes input = segy_file({2, 4000, 1}, {make_trace(1, 2, 4000, ibm_samples(ibm_pair)),
                                           make_trace(2, 2, 4000, ibm_samples(ibm_pair))});
    // One byte short is enough: trace 1 is written whole, and trace 2's read fails.
    input.resize(input.size() - 1);
    write_file(dir / "in.sgy", input);
    const run_result run = run_tarnvik(dir.path(), plain_answers("out.varn"));
    // The "2 " before the error is the sample count, printed where a progress line would begin.
    EXPECT_EQ(run.out, plain_dialogue(2, 1, 4000, "out.varn") + trace_line(2, 0, 1) + "2 " +
                           "Error during data read.  Corrupt data\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(read_file(dir / "out.varn"), varn_trace(words_of({}), float_pair));
}

TEST(Conversion, NegativeSampleCountIsACorruptRead) {
    scratch_dir dir;
    // 0xFFFF in the 16-bit sample-count field reads as -1, which the error line shows. Force is
    // answered yes so that this count is used.
    write_file(dir / "in.sgy", segy_file({2, 4000, 1}, {make_trace(1, 0xFFFF, 4000, {})}));
    const run_result run = run_tarnvik(dir.path(), "\nin.sgy\n0\n\nout.varn\nn\ny\nn\n0\n");
    EXPECT_TRUE(run.out.ends_with(ssn_prompt + "-1 Error during data read.  Corrupt data\n"));
    EXPECT_EQ(run.status, 1);
    // Nothing reaches the output, not even the header.
    EXPECT_EQ(fs::file_size(dir / "out.varn"), 0u);
}

TEST(Conversion, FullDeviceFailsAtTheFirstHeader) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "no /dev/full on Windows";
    }
    scratch_dir dir;
    write_file(dir / "in.sgy",
               segy_file({2, 4000, 1}, {make_trace(1, 2, 4000, ibm_samples(ibm_pair)),
                                        make_trace(2, 2, 4000, ibm_samples(ibm_pair))}));
    // Every write to /dev/full fails, so the run stops at trace 1's header after printing that
    // trace's progress line.
    const run_result run = run_tarnvik(dir.path(), plain_answers("/dev/full"));
    EXPECT_EQ(run.out, plain_dialogue(2, 1, 4000, "/dev/full") + trace_line(2, 0, 1) +
                           "Error writing header\n");
    EXPECT_EQ(run.status, 1);
}

// A disk filling up part way: the console ends at the trace that could not
// be written, and the output keeps only whole traces. The file spans
// several output blocks, so failures land in a block written while the next
// one fills as well as in the last one; a failure exactly where a header
// ends is one of the trace's data.
TEST(Conversion, DiskFullInTheMiddleReportsTheTraceItReached) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "Wine does not show a per-process file size limit to the program";
    }
    // Input and output traces are both 240 + 4 × 1000 = 4240 bytes, so output offsets line up with
    // trace_size.
    constexpr int samples = 1000;
    constexpr int trace_count = 2500;  // about 10 MB of output
    constexpr std::uint64_t trace_size = 240 + 4 * samples;
    std::vector<segy_trace> traces;
    for (int t = 1; t <= trace_count; ++t) {
        traces.push_back(make_trace(t, samples, 4000,
                                    ibm_samples(std::vector<std::uint32_t>(samples, 0x41100000))));
    }
    const bytes input = segy_file({samples, 4000, 1}, traces);
    struct limit_case {
        std::uint64_t limit;
        const char* message;
    };
    // Each limit lands in a known place. trace_size + 100 falls 100 bytes into trace 2's header. 2
    // × trace_size + 248 falls 8 bytes into trace 3's data. 1500 × trace_size lands exactly at
    // trace 1501's header. Adding 240 to that lands exactly at the header's end, which counts as
    // data.
    const limit_case cases[] = {
        {trace_size + 100, "Error writing header\n"},
        {2 * trace_size + 240 + 8, "Error writing trace data\n"},
        {1500 * trace_size, "Error writing header\n"},
        {1500 * trace_size + 240, "Error writing trace data\n"},
        {2400 * trace_size + 244, "Error writing trace data\n"},
    };
    for (const limit_case& c : cases) {
        SCOPED_TRACE(c.limit);
        // The failing trace is limit / trace_size + 1. For example, (4240 + 100) / 4240 = 1, so
        // trace 2 fails.
        const int failing = static_cast<int>(c.limit / trace_size) + 1;
        for (const bool in_place : {false, true}) {
            SCOPED_TRACE(in_place);
            scratch_dir dir;
            write_file(dir / "in.sgy", input);
            const std::string output = in_place ? "in.sgy" : "out.varn";
            run_options options;
            options.file_size_limit = c.limit;
            const run_result run = run_tarnvik(
                dir.path(), "\nin.sgy\n0\n\n" + output + (in_place ? "\ny" : "") + "\nn\nn\nn\n1\n",
                options);
            std::string lines;
            for (int t = 1; t <= failing; ++t) {
                lines += trace_line(samples, t, t);
            }
            EXPECT_TRUE(run.out.ends_with(ssn_prompt + lines + c.message))
                << run.out.substr(run.out.size() - std::min<std::size_t>(run.out.size(), 200));
            EXPECT_EQ(run.status, 1);
            if (in_place) {
                // When in place, a failed run leaves the input byte for byte as it was.
                EXPECT_EQ(read_file(dir / "in.sgy"), input);
                EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"in.sgy"});
            } else {
                // When not in place, the output holds exactly the traces before the failing one,
                // with no partial trace.
                EXPECT_EQ(fs::file_size(dir / "out.varn"),
                          static_cast<std::uint64_t>(failing - 1) * trace_size);
            }
        }
    }
}

// On a terminal the console is cleared first, and the progress shows while
// the run goes, not only at its end: the output here is a named pipe read
// slowly, so the run cannot end before the test has looked.
TEST(Conversion, ATerminalShowsTheProgressWhileTheRunGoes) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the terminal here is a POSIX pseudo-terminal";
    }
    constexpr int samples = 1000;
    constexpr int trace_count = 3000;  // about 12 MB of output: three blocks
    constexpr std::size_t trace_size = 240 + 4 * samples;
    std::vector<segy_trace> traces;
    for (int t = 1; t <= trace_count; ++t) {
        traces.push_back(make_trace(t, samples, 4000,
                                    ibm_samples(std::vector<std::uint32_t>(samples, 0x41100000))));
    }
    scratch_dir dir;
    write_file(dir / "in.sgy", segy_file({samples, 4000, 1}, traces));
    // The output is a named pipe, so the run can only go as fast as the test reads.
    ASSERT_EQ(mkfifo((dir / "out.pipe").c_str(), 0644), 0);
    // Opening the read end without blocking succeeds with no writer yet. The program's later open
    // for writing then finds a reader.
    const int pipe = open((dir / "out.pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(pipe, 0);
    terminal_run run(dir.path(), plain_answers("out.pipe", 1));

    std::vector<std::uint8_t> block(256 * 1024);
    std::size_t drained = 0;
    // Reads the output until `until` bytes came, or the run's deadline
    // passed: then the test fails with what it saw, rather than waiting
    // for bytes that never come.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(run_deadline_seconds);
    // The lambda returns whether `until` bytes came in before the deadline. `drained` counts
    // across calls, so the second call continues from the first.
    auto drain = [&](std::size_t until, int pause_ms) {
        while (drained < until && std::chrono::steady_clock::now() < deadline) {
            const ssize_t got = read(pipe, block.data(), block.size());
            if (got > 0) {
                drained += static_cast<std::size_t>(got);
            }
            // A pause after each successful read keeps the pipe full, which blocks the program
            // mid-run. An empty read retries after 1 ms.
            std::this_thread::sleep_for(std::chrono::milliseconds(got > 0 ? pause_ms : 1));
        }
        return drained >= until;
    };
    // 6 MiB is about half of the 12,720,000 output bytes, so the run is blocked part way through
    // when the terminal is checked.
    ASSERT_TRUE(drain(6 * 1024 * 1024, 10))
        << drained << " bytes of output came; the terminal showed:\n"
        << run.shown();
    const std::string first_line = trace_line(samples, 1, 1);
    bool shown = false;
    // The test polls for up to 1000 × 10 ms = 10 s for the first trace's line to appear.
    for (int i = 0; i < 1000 && !shown; ++i) {
        shown = run.shown().find(first_line) != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(shown) << "no progress on the terminal half way";
    // The last trace's line not being shown yet proves the check happened mid-run.
    EXPECT_EQ(run.shown().find(trace_line(samples, trace_count, trace_count)), std::string::npos);

    // The rest is read with no pause, up to 3000 × 4240 bytes.
    EXPECT_TRUE(drain(trace_count * trace_size, 0))
        << drained << " bytes of output came; the terminal showed:\n"
        << run.shown();
    close(pipe);
    const run_result finished = run.finish();
    std::string lines;
    for (int t = 1; t <= trace_count; ++t) {
        lines += trace_line(samples, t, t);
    }
    // A pipe has no end to position at.
    const std::string dialogue =
        banner + input_prompt + reel_summary_text(samples, 1, 4000) + data_type_prompt +
        override_prompt(1) + output_prompt + appending_to("out.pipe") +
        "Append fseek failure. Notify systems programmer at once!\n" + plain_questions(samples);
    // The run must begin with the cursor-home and clear-screen sequence.
    EXPECT_EQ(finished.out, "\x1b[H\x1b[2J" + dialogue + lines);
    EXPECT_EQ(finished.status, 0);
}

// With the console closed, the run still writes all 300 traces: 300 × 248 bytes, and status 0.
TEST(Conversion, ALostConsoleDoesNotStopTheConversion) {
    scratch_dir dir;
    std::vector<segy_trace> traces;
    for (int t = 1; t <= 300; ++t) {
        traces.push_back(make_trace(t, 2, 4000, ibm_samples(ibm_pair)));
    }
    write_file(dir / "in.sgy", segy_file({2, 4000, 1}, traces));
    run_options options;
    options.console_closed = true;
    const run_result run = run_tarnvik(dir.path(), plain_answers("out.varn"), options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(fs::file_size(dir / "out.varn"), 300u * 248u);
}

}  // namespace
}  // namespace tarnvik::testing
