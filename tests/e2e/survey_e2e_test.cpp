// The folder form of the command line, tarnvik [OPTIONS] INPUT... DIR/:
// each input converted into DIR/NAME.varn as the one-file command converts
// it, the manifest, reruns that skip what is done and redo what is not,
// shards, an interrupted survey and its resume, and one sync at the end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "manifest/manifest.hpp"
#include "platform/digest.hpp"
#include "support/run_binary.hpp"
#include "support/segy_builder.hpp"
#include "support/survey_fixtures.hpp"
#include "survey/survey_run.hpp"

namespace tarnvik::testing {
namespace {

namespace fs = std::filesystem;

// Each input becomes DIR/NAME.varn, the same bytes as the one-file
// command makes, with a line on standard output each, a manifest line
// each, and the summary on standard error.
TEST(SurveyFolder, ConvertsEachInputAsTheOneFileCommandDoes) {
    scratch_dir dir;
    const survey_inputs inputs = write_inputs(dir, {"a.sgy", "shots/b.segy", "c"});
    const run_result run = run_with(dir.path(), with(inputs.names, {"out/"}));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "a.sgy: 4 traces converted into out/a.varn; 1056 bytes\n"
              "shots/b.segy: 5 traces converted into out/b.varn; 1320 bytes\n"
              "c: 6 traces converted into out/c.varn; 1584 bytes\n");
    EXPECT_EQ(run.err, "tarnvik: 3 converted, 0 failed, 0 refused, 0 skipped as done\n");
    const char* outputs[] = {"out/a.varn", "out/b.varn", "out/c.varn"};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(outputs[i]);
        EXPECT_EQ(read_file(dir / outputs[i]), inputs.expected[i]);
    }
    EXPECT_EQ(files_in(dir / "out"),
              (std::vector<std::string>{"a.varn", "b.varn", "c.varn", "tarnvik-manifest.jsonl"}));
    const std::vector<manifest_entry> entries = manifest_in(dir / "out/tarnvik-manifest.jsonl");
    ASSERT_EQ(entries.size(), 3U);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(outputs[i]);
        const manifest_entry& e = entries[i];
        EXPECT_EQ(e.input, inputs.names[i]);
        EXPECT_EQ(e.output, outputs[i]);
        EXPECT_EQ(e.status, manifest_status::converted);
        EXPECT_EQ(e.traces, static_cast<std::int64_t>(4 + i));
        EXPECT_EQ(e.records, 2);
        EXPECT_EQ(e.output_offset, 0);
        EXPECT_EQ(e.output_size, static_cast<std::int64_t>(inputs.expected[i].size()));
        EXPECT_EQ(e.checksum, checksum_of(inputs.expected[i]));
        EXPECT_EQ(e.input_size, static_cast<std::int64_t>(fs::file_size(dir / inputs.names[i])));
        const auto written = fs::last_write_time(dir / inputs.names[i]);
        const std::int64_t written_ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(
                fs::file_time_type::clock::to_sys(written).time_since_epoch())
                .count();
        // To the nanosecond; Windows keeps times to 100 ns, and no coarser.
        EXPECT_EQ(e.input_mtime_ns,
                  testing_windows_build() ? written_ns - written_ns % 100 : written_ns);
        EXPECT_EQ(e.reason, "");
    }
    // An existing folder needs no '/'; a quiet run says only the summary.
    const run_result quiet = run_with(dir.path(), {"-q", "a.sgy", "ref"});
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(read_file(dir / "ref/a.varn"), inputs.expected[0]);
}

// What the one-file command tells of a file it converts on evidence of its
// own (a count of extended textual headers over no text, ignored) a
// survey tells too, for each input, in the list's order, in both forms;
// --quiet tells nothing.
TEST(SurveyFolder, TellsWhatTheOneFileCommandTellsOfAnInput) {
    scratch_dir dir;
    const survey_inputs inputs = write_inputs(dir, {"a.sgy", "b.sgy", "c.sgy"});
    for (const char* name : {"a.sgy", "c.sgy"}) {
        bytes input = read_file(dir / name);
        input[3505] = name[0] == 'a' ? 1 : 2;  // SEG-Y bytes 3505-3506
        write_file(dir / name, input);
    }
    const std::string notices =
        "tarnvik: a.sgy: SEG-Y bytes 3505-3506 announce 1 extended textual header record, but "
        "what follows the reel header at byte 3600 is no text: the count is ignored, and the "
        "traces are read from byte 3600\n"
        "tarnvik: c.sgy: SEG-Y bytes 3505-3506 announce 2 extended textual header records, but "
        "what follows the reel header at byte 3600 is no text: the count is ignored, and the "
        "traces are read from byte 3600\n";
    const run_result folder = run_with(dir.path(), with(inputs.names, {"out/"}));
    EXPECT_EQ(folder.status, 0) << folder.err;
    EXPECT_EQ(folder.err,
              notices + "tarnvik: 3 converted, 0 failed, 0 refused, 0 skipped as done\n");
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read_file(dir / ("out/" + inputs.names[i].substr(0, 1) + ".varn")),
                  inputs.expected[i]);
    }
    const run_result quiet = run_with(dir.path(), with({"-q"}, with(inputs.names, {"quiet/"})));
    EXPECT_EQ(quiet.err, "tarnvik: 3 converted, 0 failed, 0 refused, 0 skipped as done\n");
    const run_result joined = run_with(dir.path(), with(inputs.names, {"all.varn"}));
    EXPECT_EQ(joined.status, 0) << joined.err;
    EXPECT_EQ(joined.err, notices + "tarnvik: 3 joined, 0 failed, 0 refused, 0 skipped as done\n");
}

// A rerun converts only what is not done: an unchanged input with its
// whole output is skipped; a removed output, a cut output and a changed
// input are redone, to the same bytes. Nothing is ever doubled.
// One thread's run storage is reused from input to input: a long input
// before a short one, and the other way round, must leave each output as
// the one-file command makes it alone.
TEST(SurveyFolder, EachInputConvertsAsAloneWhateverCameBefore) {
    scratch_dir dir;
    // Long traces of samples that are nowhere zero, so that any byte of
    // the short input's output not written afresh shows.
    std::vector<segy_trace> long_traces;
    for (int t = 1; t <= 300; ++t) {
        std::vector<std::uint32_t> words(77, 0x4211ffffu + static_cast<std::uint32_t>(t));
        segy_trace trace = make_trace(t, 77, 1000, ibm_samples(words));
        trace.header.fill(0xa5);
        put_be32(trace.header, 0, static_cast<std::uint32_t>(t));
        put_be16(trace.header, 114, 77);
        put_be16(trace.header, 116, 1000);
        // A plausible distance, or the run is refused as in doubt.
        put_be32(trace.header, 36, static_cast<std::uint32_t>(100 + t));
        long_traces.push_back(trace);
    }
    write_file(dir / "long.sgy", segy_file({77, 1000, 1}, long_traces));
    write_file(dir / "short.sgy", segy_input(2, 12));
    fs::create_directory(dir / "ref");
    for (const char* name : {"long", "short"}) {
        const run_result one = run_with(
            dir.path(), {"-q", std::string(name) + ".sgy", "ref/" + std::string(name) + ".varn"});
        ASSERT_EQ(one.status, 0) << one.err;
    }
    const std::vector<std::vector<std::string>> orders = {{"long.sgy", "short.sgy"},
                                                          {"short.sgy", "long.sgy"}};
    for (const std::vector<std::string>& order : orders) {
        SCOPED_TRACE(order.front());
        fs::remove_all(dir / "out");
        const run_result run = run_with(dir.path(), with({"-q", "-j", "1"}, with(order, {"out/"})));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(read_file(dir / "out/long.varn"), read_file(dir / "ref/long.varn"));
        EXPECT_EQ(read_file(dir / "out/short.varn"), read_file(dir / "ref/short.varn"));
    }
}

// Outputs of several blocks, written by the writer's own thread, have the
// checksum of their bytes, in the folder form and joined after another
// input, as the writer digests them while they go.
TEST(SurveyFolder, ChecksumsCoverOutputsOfManyBlocks) {
    scratch_dir dir;
    std::vector<segy_trace> traces;
    for (int t = 1; t <= 2400; ++t) {
        std::vector<std::uint32_t> words(1000);
        for (std::size_t s = 0; s < words.size(); ++s) {
            words[s] = 0x42000000u |
                       static_cast<std::uint32_t>((static_cast<std::size_t>(t) * 13 + s) % 4093);
        }
        traces.push_back(make_trace(t, 1000, 2000, ibm_samples(words)));
    }
    write_file(dir / "big.sgy", segy_file({1000, 2000, 24}, traces));
    const survey_inputs small = write_inputs(dir, {"small.sgy"});
    ASSERT_EQ(run_with(dir.path(), {"-q", "big.sgy", "ref/big.varn"}).status, 0);
    const bytes big = read_file(dir / "ref/big.varn");
    ASSERT_GT(big.size(), 2 * (std::size_t{4} << 20));  // three blocks and more

    const run_result folder = run_with(dir.path(), {"-q", "big.sgy", "small.sgy", "out/"});
    ASSERT_EQ(folder.status, 0) << folder.err;
    const std::vector<manifest_entry> outputs = manifest_in(dir / "out/tarnvik-manifest.jsonl");
    ASSERT_EQ(outputs.size(), 2U);
    EXPECT_EQ(read_file(dir / "out/big.varn"), big);
    EXPECT_EQ(outputs[0].checksum_by, checksum_kind::xxh3_64);
    EXPECT_EQ(outputs[0].checksum, checksum_of(big));
    EXPECT_EQ(outputs[1].checksum, checksum_of(small.expected[0]));
    // Read back whole, block after block, the checksums agree.
    EXPECT_EQ(run_with(dir.path(), {"-q", "--verify", "big.sgy", "small.sgy", "out/"}).err,
              "tarnvik: 0 converted, 0 failed, 0 refused, 2 skipped as done; 0 of 2 checksums "
              "differed\n");

    const run_result join = run_with(dir.path(), {"-q", "small.sgy", "big.sgy", "all.varn"});
    ASSERT_EQ(join.status, 0) << join.err;
    const std::vector<manifest_entry> parts = joined_lines_in(dir / "all.varn.manifest.jsonl");
    ASSERT_EQ(parts.size(), 2U);
    EXPECT_EQ(parts[1].output_offset, static_cast<std::int64_t>(small.expected[0].size()));
    EXPECT_EQ(parts[0].checksum, checksum_of(small.expected[0]));
    EXPECT_EQ(parts[1].checksum, checksum_of(big));
}

TEST(SurveyFolder, RerunsSkipWhatIsDoneAndRedoTheRest) {
    scratch_dir dir;
    const survey_inputs inputs = write_inputs(dir, {"a.sgy", "b.sgy", "c.sgy", "d.sgy"});
    const std::vector<std::string> arguments = with(inputs.names, {"out/"});
    ASSERT_EQ(run_with(dir.path(), arguments).status, 0);

    const run_result again = run_with(dir.path(), arguments);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(again.err, "tarnvik: 0 converted, 0 failed, 0 refused, 4 skipped as done\n");
    EXPECT_EQ(manifest_in(dir / "out/tarnvik-manifest.jsonl").size(), 4U);

    fs::remove(dir / "out/b.varn");
    fs::resize_file(dir / "out/c.varn", inputs.expected[2].size() - 10);
    // d.sgy changes: another survey file under the same name.
    const bytes changed = segy_input(9, 40);
    write_file(dir / "d.sgy", changed);
    ASSERT_EQ(run_with(dir.path(), {"-q", "d.sgy", "ref/d.varn"}).status, 0);
    const bytes changed_expected = read_file(dir / "ref/d.varn");

    // The removed output and the changed input are redone. The cut output
    // is no longer what the survey made, and is not replaced until the
    // user removes it.
    const run_result redo = run_with(dir.path(), arguments);
    EXPECT_EQ(redo.status, 1) << redo.err;
    EXPECT_EQ(redo.out,
              "b.sgy: 5 traces converted into out/b.varn; 1320 bytes\n"
              "d.sgy: 9 traces converted into out/d.varn; 2376 bytes\n");
    EXPECT_EQ(redo.err,
              "tarnvik: c.sgy is not converted: out/c.varn has changed since this survey made it "
              "(1574 bytes, not 1584): remove it to convert c.sgy into it\n"
              "tarnvik: 2 converted, 0 failed, 1 refused, 1 skipped as done\n");
    EXPECT_EQ(read_file(dir / "out/a.varn"), inputs.expected[0]);
    EXPECT_EQ(read_file(dir / "out/b.varn"), inputs.expected[1]);
    EXPECT_EQ(read_file(dir / "out/c.varn").size(), inputs.expected[2].size() - 10);
    EXPECT_EQ(read_file(dir / "out/d.varn"), changed_expected);
    EXPECT_EQ(strays_in(dir / "out"), std::vector<std::string>{});

    fs::remove(dir / "out/c.varn");
    const run_result removed = run_with(dir.path(), arguments);
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(removed.out, "c.sgy: 6 traces converted into out/c.varn; 1584 bytes\n");
    EXPECT_EQ(removed.err, "tarnvik: 1 converted, 0 failed, 0 refused, 3 skipped as done\n");
    EXPECT_EQ(read_file(dir / "out/c.varn"), inputs.expected[2]);
    const std::vector<manifest_entry> entries = manifest_in(dir / "out/tarnvik-manifest.jsonl");
    ASSERT_EQ(entries.size(), 8U);
    EXPECT_EQ(entries[5].input, "c.sgy");
    EXPECT_EQ(entries[5].status, manifest_status::refused);
    EXPECT_EQ(entries[6].input, "d.sgy");
    EXPECT_EQ(entries[6].checksum, checksum_of(changed_expected));
    EXPECT_EQ(entries[7].input, "c.sgy");
    EXPECT_EQ(entries[7].status, manifest_status::converted);
}

// A byte of an output changed on the disk with its size and time kept (a
// disk's fault) passes a rerun, which trusts the file it made; --verify
// reads the outputs, says the checksum that differs, and redoes them. An
// output written to since (its time changed) is the survey's no longer.
TEST(SurveyFolder, VerifyRecomputesTheChecksums) {
    scratch_dir dir;
    const survey_inputs inputs = write_inputs(dir, {"a.sgy", "b.sgy"});
    const std::vector<std::string> arguments = with(inputs.names, {"out/"});
    ASSERT_EQ(run_with(dir.path(), arguments).status, 0);
    bytes damaged = inputs.expected[1];
    damaged[300] ^= 0x40;
    const auto written = fs::last_write_time(dir / "out/b.varn");
    write_file(dir / "out/b.varn", damaged);
    fs::last_write_time(dir / "out/b.varn", written);

    const run_result trusted = run_with(dir.path(), arguments);
    EXPECT_EQ(trusted.err, "tarnvik: 0 converted, 0 failed, 0 refused, 2 skipped as done\n");
    EXPECT_EQ(read_file(dir / "out/b.varn"), damaged);

    const run_result verified = run_with(dir.path(), with({"--verify"}, arguments));
    EXPECT_EQ(verified.status, 0) << verified.err;
    EXPECT_EQ(verified.out, "b.sgy: 5 traces converted into out/b.varn; 1320 bytes\n");
    char sums[80];
    std::snprintf(sums, sizeof sums, "xxh3-64:%016llx recorded, xxh3-64:%016llx read",
                  static_cast<unsigned long long>(checksum_of(inputs.expected[1])),
                  static_cast<unsigned long long>(checksum_of(damaged)));
    EXPECT_EQ(verified.err, std::string("tarnvik: out/b.varn differs from its checksum (") + sums +
                                "): b.sgy is converted again\n"
                                "tarnvik: 1 converted, 0 failed, 0 refused, 1 skipped as done; 1 "
                                "of 2 checksums differed\n");
    EXPECT_EQ(read_file(dir / "out/b.varn"), inputs.expected[1]);
    const run_result clean = run_with(dir.path(), with({"--verify"}, arguments));
    EXPECT_EQ(clean.err,
              "tarnvik: 0 converted, 0 failed, 0 refused, 2 skipped as done; 0 of 2 checksums "
              "differed\n");

    write_file(dir / "out/b.varn", damaged);  // its time now
    const run_result written_to = run_with(dir.path(), with({"--verify"}, arguments));
    EXPECT_EQ(written_to.status, 1);
    EXPECT_EQ(written_to.err,
              "tarnvik: b.sgy is not converted: out/b.varn has changed since this survey made it "
              "(written to since): remove it to convert b.sgy into it\n"
              "tarnvik: 0 converted, 0 failed, 1 refused, 1 skipped as done; 0 of 1 checksum "
              "differed\n");
    EXPECT_EQ(read_file(dir / "out/b.varn"), damaged);
}

// Manifests written before this version hold FNV-1a checksums: a rerun
// takes them as they stand, and --verify checks each output by the digest
// its line names, redoing only the output that does not match.
TEST(SurveyFolder, VerifyChecksEarlierLinesByTheirOwnDigest) {
    scratch_dir dir;
    const survey_inputs inputs = write_inputs(dir, {"a.sgy", "b.sgy"});
    const std::vector<std::string> arguments = with(inputs.names, {"out/"});
    ASSERT_EQ(run_with(dir.path(), arguments).status, 0);
    std::string text = text_of(dir / "out/tarnvik-manifest.jsonl");
    char sum[40];
    for (std::size_t i = 0; i < 2; ++i) {
        std::snprintf(sum, sizeof sum, "xxh3-64:%016llx",
                      static_cast<unsigned long long>(checksum_of(inputs.expected[i])));
        const std::size_t at = text.find(sum);
        ASSERT_NE(at, std::string::npos) << text;
        // a.sgy's line holds the FNV-1a of its output; b.sgy's one that
        // its output no longer matches.
        std::uint64_t fnv = add_to_fnv1a64(fnv1a64_start, inputs.expected[i]);
        std::snprintf(sum, sizeof sum, "fnv1a64:%016llx",
                      static_cast<unsigned long long>(i == 0 ? fnv : fnv ^ 1));
        text.replace(at, 24, sum);
    }
    write_file(dir / "out/tarnvik-manifest.jsonl", bytes(text.begin(), text.end()));

    const run_result rerun = run_with(dir.path(), arguments);
    EXPECT_EQ(rerun.err, "tarnvik: 0 converted, 0 failed, 0 refused, 2 skipped as done\n");
    const run_result verified = run_with(dir.path(), with({"--verify"}, arguments));
    EXPECT_EQ(verified.status, 0) << verified.err;
    EXPECT_EQ(verified.out, "b.sgy: 5 traces converted into out/b.varn; 1320 bytes\n");
    const std::uint64_t fnv = add_to_fnv1a64(fnv1a64_start, inputs.expected[1]);
    char sums[80];
    std::snprintf(sums, sizeof sums, "fnv1a64:%016llx recorded, fnv1a64:%016llx read",
                  static_cast<unsigned long long>(fnv ^ 1), static_cast<unsigned long long>(fnv));
    EXPECT_EQ(verified.err, std::string("tarnvik: out/b.varn differs from its checksum (") + sums +
                                "): b.sgy is converted again\n"
                                "tarnvik: 1 converted, 0 failed, 0 refused, 1 skipped as done; 1 "
                                "of 2 checksums differed\n");
    EXPECT_EQ(read_file(dir / "out/b.varn"), inputs.expected[1]);
    const std::vector<manifest_entry> entries = manifest_in(dir / "out/tarnvik-manifest.jsonl");
    ASSERT_EQ(entries.size(), 3U);
    EXPECT_EQ(entries[2].checksum_by, checksum_kind::xxh3_64);
    EXPECT_EQ(entries[2].checksum, checksum_of(inputs.expected[1]));
}

// An input that cannot be converted leaves no output and no temporary
// file; its manifest line says why; the others are converted; the status
// is 1. A rerun tries it again and skips the rest.
TEST(SurveyFolder, AFailedInputLeavesNothingButItsReason) {
    scratch_dir dir;
    const survey_inputs inputs = write_inputs(dir, {"a.sgy", "c.sgy"});
    write_file(dir / "short.sgy", bytes(100, 0x40));
    // A file cut inside the samples of its third trace: the one-file
    // command keeps two traces and fails; the survey keeps none.
    bytes cut = segy_input(4, 9);
    cut.resize(3600 + 2 * 264 + 250);
    write_file(dir / "cut.sgy", cut);
    const std::vector<std::string> arguments = {"a.sgy", "short.sgy", "cut.sgy", "c.sgy", "out"};
    fs::create_directory(dir / "out");
    const run_result run = run_with(dir.path(), arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "a.sgy: 4 traces converted into out/a.varn; 1056 bytes\n"
              "c.sgy: 5 traces converted into out/c.varn; 1320 bytes\n");
    const std::string short_reason =
        "short.sgy cannot be converted: at 100 bytes it is shorter than a SEG-Y reel header "
        "(3600 bytes)";
    EXPECT_TRUE(run.err.starts_with("tarnvik: " + short_reason + "\n")) << run.err;
    EXPECT_TRUE(run.err.ends_with("tarnvik: 2 converted, 1 failed, 1 refused, 0 skipped as done\n"))
        << run.err;
    // Every line said names the program, and the input.
    std::size_t said_from = 0;
    while (said_from < run.err.size()) {
        const std::size_t end = run.err.find('\n', said_from);
        const std::string line = run.err.substr(said_from, end - said_from);
        EXPECT_TRUE(line.starts_with("tarnvik: ")) << line;
        said_from = end == std::string::npos ? run.err.size() : end + 1;
    }
    EXPECT_NE(run.err.find("tarnvik: cut.sgy ends in trace 3 cut short"), std::string::npos)
        << run.err;
    EXPECT_EQ(files_in(dir / "out"),
              (std::vector<std::string>{"a.varn", "c.varn", "tarnvik-manifest.jsonl"}));
    const std::vector<manifest_entry> entries = manifest_in(dir / "out/tarnvik-manifest.jsonl");
    ASSERT_EQ(entries.size(), 4U);
    EXPECT_EQ(entries[1].input, "short.sgy");
    EXPECT_EQ(entries[1].status, manifest_status::refused);
    EXPECT_EQ(entries[1].reason, short_reason);
    EXPECT_EQ(entries[1].output_size, 0);
    EXPECT_EQ(entries[2].input, "cut.sgy");
    EXPECT_NE(entries[2].status, manifest_status::converted);
    EXPECT_NE(entries[2].reason, "");

    const run_result again = run_with(dir.path(), arguments);
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.out, "");
    EXPECT_TRUE(
        again.err.ends_with("tarnvik: 0 converted, 1 failed, 1 refused, 2 skipped as done\n"))
        << again.err;
    // The refusal of the unchanged input is recorded once; the failure,
    // which another run may not meet, again.
    const std::vector<manifest_entry> after = manifest_in(dir / "out/tarnvik-manifest.jsonl");
    ASSERT_EQ(after.size(), 5U);
    EXPECT_EQ(after[4].input, "cut.sgy");
    EXPECT_FALSE(after[1].has_checksum);
    EXPECT_FALSE(after[4].has_checksum);
    EXPECT_EQ(text_of(dir / "out/tarnvik-manifest.jsonl").find("xxh3-64:0000000000000000"),
              std::string::npos);
}

// Names that are not UTF-8 (Latin-1 names from old tapes) are written into
// the manifest with each such byte as \udcXX, so that the line is strict
// JSON, and read back as the byte: a rerun finds the input's line and
// skips it, in the folder form and the joined form alike.
TEST(SurveyFolder, NamesThatAreNotUtf8ReadBackForReruns) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "Windows names are UTF-16: a name that is not UTF-8 cannot be given";
    }
    struct name_case {
        const char* what;
        std::vector<std::string> arguments;
        std::string manifest;
        std::string escaped;  // as the input's name stands in the manifest
        std::string skipped;  // the rerun's summary
    };
    const name_case cases[] = {
        {"folder",
         {"l\xe9gende.sgy", "r\xc3\xa9sum\xc3\xa9.sgy", "out\xff/"},
         "out\xff/tarnvik-manifest.jsonl",
         "\"input\":\"l\\udce9gende.sgy\",\"input_path\":\"",
         "tarnvik: 0 converted, 0 failed, 0 refused, 2 skipped as done\n"},
        {"joined",
         {"l\xe9gende.sgy", "r\xc3\xa9sum\xc3\xa9.sgy", "t\xf6t.varn"},
         "t\xf6t.varn.manifest.jsonl",
         "\"input\":\"l\\udce9gende.sgy\",\"input_path\":\"",
         "tarnvik: 0 joined, 0 failed, 0 refused, 2 skipped as done\n"},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        write_inputs(dir, {"l\xe9gende.sgy", "r\xc3\xa9sum\xc3\xa9.sgy"});
        const run_result first = run_with(dir.path(), with({"-q"}, c.arguments));
        ASSERT_EQ(first.status, 0) << first.err;
        const std::string text = text_of(dir / c.manifest);
        EXPECT_NE(text.find(c.escaped), std::string::npos) << text;
        EXPECT_NE(text.find("gende.sgy\",\"output\":\""), std::string::npos) << text;
        // The UTF-8 name stays as it is.
        EXPECT_NE(text.find("\"input\":\"r\xc3\xa9sum\xc3\xa9.sgy\""), std::string::npos) << text;
        const std::vector<manifest_entry> entries = joined_lines_in(dir / c.manifest);
        ASSERT_EQ(entries.size(), 2U);
        EXPECT_EQ(entries[0].input, "l\xe9gende.sgy");
        EXPECT_EQ(entries[1].input, "r\xc3\xa9sum\xc3\xa9.sgy");

        const run_result again = run_with(dir.path(), with({"-q"}, c.arguments));
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(again.err, c.skipped);
        EXPECT_EQ(joined_lines_in(dir / c.manifest).size(), 2U);
    }
}

// Two inputs that would become one output are refused before anything
// starts: no folder, no manifest.
TEST(SurveyFolder, RefusesInputsThatWouldShareAnOutput) {
    scratch_dir dir;
    write_inputs(dir, {"x/line.sgy", "y/line.segy", "z.sgy"});
    const run_result run = run_with(dir.path(), {"z.sgy", "x/line.sgy", "y/line.segy", "out/"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "tarnvik: x/line.sgy and y/line.segy would both become out/line.varn: nothing "
              "converted\n");
    EXPECT_FALSE(fs::exists(dir / "out"));
}

// The survey's options: --shard takes K/N with 1 <= K <= N; --shard and
// -j belong to the folder form, --verify to both survey forms; --append
// and --in-place to the one-file form.
TEST(SurveyFolder, RefusesWrongSurveyOptions) {
    scratch_dir dir;
    write_inputs(dir, {"a.sgy", "b.sgy"});
    const std::string help = "Try 'tarnvik --help' for more information.\n";
    struct wrong_case {
        std::vector<std::string> arguments;
        std::string err;
    };
    const wrong_case cases[] = {
        {{"--shard", "3/2", "a.sgy", "b.sgy", "out/"},
         "tarnvik: --shard takes K/N, with 1 <= K <= N, not '3/2'\n" + help},
        {{"--shard=0/2", "a.sgy", "out/"},
         "tarnvik: --shard takes K/N, with 1 <= K <= N, not '0/2'\n" + help},
        {{"--shard", "1/2", "a.sgy", "one.varn"},
         "tarnvik: --shard is for several INPUTs converted into a folder (INPUT... DIR/)\n" + help},
        {{"--verify", "a.sgy", "one.varn"},
         "tarnvik: --verify is for several INPUTs, converted into a folder or joined\n" + help},
        {{"-j", "2", "a.sgy", "b.sgy", "one.varn"},
         "tarnvik: --jobs is for several INPUTs converted into a folder (INPUT... DIR/)\n" + help},
        {{"--append", "a.sgy", "b.sgy", "out/"},
         "tarnvik: --append adds one INPUT to an OUTPUT, not several INPUTs into a folder\n" +
             help},
        {{"--append", "a.sgy", "b.sgy", "one.varn"},
         "tarnvik: --append adds one INPUT to an OUTPUT; a join adds each INPUT after those its "
         "manifest records\n" +
             help},
        {{"--in-place", "a.sgy", "b.sgy", "out/"},
         "tarnvik: --in-place converts one INPUT, not several into a folder\n" + help},
        {{"--in-place", "a.sgy", "b.sgy", "one.varn"},
         "tarnvik: --in-place converts one INPUT, not several into one OUTPUT\n" + help},
    };
    for (const wrong_case& c : cases) {
        SCOPED_TRACE(c.arguments[1]);
        const run_result run = run_with(dir.path(), c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, c.err);
        EXPECT_FALSE(fs::exists(dir / "out"));
        EXPECT_FALSE(fs::exists(dir / "one.varn"));
    }
}

// Two shards run at the same time on one list share it without overlap,
// each with a manifest of its own; together they hold every input once.
TEST(SurveyFolder, ShardsRunAtOnceShareTheListWithoutOverlap) {
    scratch_dir dir;
    const survey_inputs inputs = write_inputs(dir, {"a.sgy", "b.sgy", "c.sgy", "d.sgy", "e.sgy"});
    fs::create_directory(dir / "out");
    // Each from a folder of its own, as on two machines sharing the survey.
    std::vector<std::string> from_beside;
    for (const std::string& name : inputs.names) {
        from_beside.push_back("../" + name);
    }
    run_result shard_runs[2];
    std::vector<std::thread> runs;
    for (int k = 1; k <= 2; ++k) {
        const fs::path own = dir / ("machine" + std::to_string(k));
        fs::create_directory(own);
        runs.emplace_back([&, k, own] {
            shard_runs[k - 1] = run_with(own, with({"-q", "--shard", std::to_string(k) + "/2"},
                                                   with(from_beside, {"../out"})));
        });
    }
    for (std::thread& run : runs) {
        run.join();
    }
    EXPECT_EQ(shard_runs[0].status, 0) << shard_runs[0].err;
    EXPECT_EQ(shard_runs[0].err, "tarnvik: 3 converted, 0 failed, 0 refused, 0 skipped as done\n");
    EXPECT_EQ(shard_runs[1].status, 0) << shard_runs[1].err;
    EXPECT_EQ(shard_runs[1].err, "tarnvik: 2 converted, 0 failed, 0 refused, 0 skipped as done\n");
    const std::vector<manifest_entry> first =
        manifest_in(dir / "out/tarnvik-manifest.1-of-2.jsonl");
    const std::vector<manifest_entry> second =
        manifest_in(dir / "out/tarnvik-manifest.2-of-2.jsonl");
    std::vector<std::string> first_inputs;
    std::vector<std::string> second_inputs;
    for (const manifest_entry& e : first) {
        first_inputs.push_back(e.input);
    }
    for (const manifest_entry& e : second) {
        second_inputs.push_back(e.input);
    }
    EXPECT_EQ(first_inputs, (std::vector<std::string>{"../a.sgy", "../c.sgy", "../e.sgy"}));
    EXPECT_EQ(second_inputs, (std::vector<std::string>{"../b.sgy", "../d.sgy"}));
    for (std::size_t i = 0; i < inputs.names.size(); ++i) {
        SCOPED_TRACE(inputs.names[i]);
        const std::string stem = inputs.names[i].substr(0, 1);
        EXPECT_EQ(read_file(dir / ("out/" + stem + ".varn")), inputs.expected[i]);
    }
    EXPECT_FALSE(fs::exists(dir / "out/tarnvik-manifest.jsonl"));
    // The whole list run once more, unsharded, finds everything done
    // through the shards' manifests.
    const run_result whole = run_with(dir / "machine1", with(from_beside, {"../out"}));
    EXPECT_EQ(whole.err, "tarnvik: 0 converted, 0 failed, 0 refused, 5 skipped as done\n");
}

// Two runs of one command at once: the second finds the manifest held by
// the first, converts nothing and touches nothing (the output the first is
// making stays as it is), and says which manifest is held, status 1. The
// first then ends as if alone.
TEST(SurveyTwoRuns, ASecondRunOfOneCommandTouchesNothing) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the first run is held still through the POSIX shim";
    }
    struct held_case {
        const char* what;
        std::vector<std::string> options;
        std::string last;  // DIR/ or OUTPUT, from the runs' folders
        // What the first run is writing when held: an output in its run's
        // folder in out/, or OUTPUT itself.
        std::string in_progress;
        std::string err;
        // Each output when the first has ended, and the inputs it holds.
        std::vector<std::pair<std::string, std::vector<std::size_t>>> outputs;
        std::vector<std::string> names;  // the files in the survey's folder at the end
    };
    const std::vector<std::string> inputs_named = {"a.sgy", "b.sgy", "c.sgy"};
    const held_case cases[] = {
        // One job, so that the first run is held with one input begun.
        {"folder",
         {"-j", "1"},
         "../survey/out/",
         "a.varn",
         "tarnvik: another run is converting into ../survey/out/ (it holds "
         "../survey/out/tarnvik-manifest.jsonl): nothing converted\n",
         {{"out/a.varn", {0}}, {"out/b.varn", {1}}, {"out/c.varn", {2}}},
         {"a.sgy", "b.sgy", "c.sgy", "out/a.varn", "out/b.varn", "out/c.varn",
          "out/tarnvik-manifest.jsonl"}},
        {"shard",
         {"--shard", "2/2"},
         "../survey/out/",
         "b.varn",
         "tarnvik: another run of shard 2/2 is converting into ../survey/out/ (it holds "
         "../survey/out/tarnvik-manifest.2-of-2.jsonl): nothing converted\n",
         {{"out/b.varn", {1}}},
         {"a.sgy", "b.sgy", "c.sgy", "out/b.varn", "out/tarnvik-manifest.2-of-2.jsonl"}},
        {"joined",
         {},
         "../survey/all.varn",
         "all.varn.manifest.jsonl",
         "tarnvik: another run is joining into ../survey/all.varn (it holds "
         "../survey/all.varn.manifest.jsonl): nothing converted\n",
         {{"all.varn", {0, 1, 2}}},
         {"a.sgy", "all.varn", "all.varn.manifest.jsonl", "b.sgy", "c.sgy"}},
    };
    for (const held_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        std::vector<std::string> arguments = with({"-q"}, c.options);
        std::vector<std::string> in_survey;
        for (const std::string& name : inputs_named) {
            in_survey.push_back("survey/" + name);
            arguments.push_back("../survey/" + name);
        }
        arguments.push_back(c.last);
        const survey_inputs inputs = write_inputs(dir, in_survey);
        fs::remove_all(dir / "ref");
        // Each run from a folder of its own, where its console is kept.
        fs::create_directory(dir / "one");
        fs::create_directory(dir / "two");

        paused_survey first(dir / "one", arguments);
        ASSERT_TRUE(first.reached());
        const std::map<std::string, bytes> before = contents_of(dir / "survey");
        const std::vector<std::string> being_made = fs::exists(dir / "survey/out")
                                                        ? temporaries_in(dir / "survey/out")
                                                        : std::vector<std::string>{};
        EXPECT_TRUE(before.contains(c.in_progress) ||
                    std::find(being_made.begin(), being_made.end(), c.in_progress) !=
                        being_made.end())
            << ::testing::PrintToString(names_of(before));
        const run_result second = run_with(dir / "two", arguments);
        EXPECT_EQ(second.status, 1);
        EXPECT_EQ(second.out, "");
        EXPECT_EQ(second.err, c.err);
        const std::map<std::string, bytes> after = contents_of(dir / "survey");
        EXPECT_EQ(names_of(after), names_of(before));
        EXPECT_TRUE(after == before) << "a file changed while the first run was held";

        const run_result ended = first.resume();
        EXPECT_EQ(ended.status, 0) << ended.err;
        for (const auto& [output, held] : c.outputs) {
            SCOPED_TRACE(output);
            std::vector<bytes> parts;
            for (const std::size_t i : held) {
                parts.push_back(inputs.expected[i]);
            }
            EXPECT_EQ(read_file(dir / "survey" / output), concat(parts));
        }
        EXPECT_EQ(names_of(contents_of(dir / "survey")), c.names);
    }
}

// A run that finds its manifest held (here by the test, with the lock the
// program takes) leaves every file as it is, however the files look: an
// output the other run is making (a temporary file, bytes joined beyond
// the last input done) is neither removed nor cut. Once the lock is let
// go, the same command completes the survey.
TEST(SurveyTwoRuns, AHeldManifestKeepsEveryFileAsItIs) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the test takes the lock as the POSIX build does";
    }
    struct held_case {
        const char* what;
        std::string last;      // DIR/ or OUTPUT
        std::string manifest;  // the one held
        std::string err;
        // What the other run has written of c.sgy's output so far.
        std::string in_progress;
        // The outputs at the end, and the inputs each holds.
        std::vector<std::pair<std::string, std::vector<std::size_t>>> outputs;
    };
    const held_case cases[] = {
        {"folder",
         "out/",
         "out/tarnvik-manifest.jsonl",
         "tarnvik: another run is converting into out/ (it holds out/tarnvik-manifest.jsonl): "
         "nothing converted\n",
         "out/.tarnvik-run-held00/c.varn",
         {{"out/a.varn", {0}}, {"out/b.varn", {1}}, {"out/c.varn", {2}}}},
        {"joined",
         "all.varn",
         "all.varn.manifest.jsonl",
         "tarnvik: another run is joining into all.varn (it holds all.varn.manifest.jsonl): "
         "nothing converted\n",
         "all.varn",
         {{"all.varn", {0, 1, 2}}}},
    };
    for (const held_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        const survey_inputs inputs = write_inputs(dir, {"a.sgy", "b.sgy", "c.sgy"});
        ASSERT_EQ(run_with(dir.path(), {"-q", "a.sgy", "b.sgy", c.last}).status, 0);
        // Half of c.sgy's output, written after what is done: in the other
        // run's own folder, or after the inputs joined, which that run has
        // claimed in its manifest first.
        const bytes& third = inputs.expected[2];
        bytes partial = c.in_progress == c.last ? read_file(dir / c.last) : bytes{};
        if (c.in_progress == c.last) {
            manifest_entry joining;
            joining.input = "c.sgy";
            joining.output = c.last;
            joining.status = manifest_status::joining;
            joining.has_checksum = false;
            joining.output_offset = static_cast<std::int64_t>(partial.size());
            std::string text = text_of(dir / c.manifest) + manifest_line(joining);
            write_file(dir / c.manifest, bytes(text.begin(), text.end()));
        } else {
            fs::create_directory(fs::path(dir / c.in_progress).parent_path());
            write_file(fs::path(dir / c.in_progress).parent_path() / "lock", {});
        }
        partial.insert(partial.end(), third.begin(), third.begin() + 500);
        write_file(dir / c.in_progress, partial);
        const std::map<std::string, bytes> before = contents_of(dir.path());
        const std::vector<std::string> arguments = {"-q", "a.sgy", "b.sgy", "c.sgy", c.last};

        const int held = open((dir / c.manifest).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
        const run_result second = run_with(dir.path(), arguments);
        close(held);
        EXPECT_EQ(second.status, 1);
        EXPECT_EQ(second.out, "");
        EXPECT_EQ(second.err, c.err);
        const std::map<std::string, bytes> after = contents_of(dir.path());
        EXPECT_EQ(names_of(after), names_of(before));
        EXPECT_TRUE(after == before) << "a file changed while the manifest was held";

        // Let go, the other run is one that did not end: its folder (no
        // lock held) is cleared, its joined bytes cut away, and the same
        // command completes the survey.
        const run_result freed = run_with(dir.path(), arguments);
        EXPECT_EQ(freed.status, 0) << freed.err;
        for (const auto& [output, held_inputs] : c.outputs) {
            SCOPED_TRACE(output);
            std::vector<bytes> parts;
            for (const std::size_t i : held_inputs) {
                parts.push_back(inputs.expected[i]);
            }
            EXPECT_EQ(read_file(dir / output), concat(parts));
        }
        EXPECT_FALSE(fs::exists(dir / "out/.tarnvik-run-held00"));
    }
}

// A join whose first input is still being converted holds a manifest with
// no line yet, and OUTPUT holds that input's first bytes: a second run of
// the same join says that another run holds the manifest, not that OUTPUT
// was made by something else, and touches nothing.
TEST(SurveyTwoRuns, AJoinHeldAtItsFirstInputIsSaidToBeRunning) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the test takes the lock as the POSIX build does";
    }
    scratch_dir dir;
    const survey_inputs inputs = write_inputs(dir, {"a.sgy", "b.sgy"});
    fs::remove_all(dir / "ref");
    const bytes& first = inputs.expected[0];
    write_file(dir / "all.varn", bytes(first.begin(), first.begin() + 500));
    write_file(dir / "all.varn.manifest.jsonl", {});
    const std::map<std::string, bytes> before = contents_of(dir.path());

    const int held = open((dir / "all.varn.manifest.jsonl").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    const run_result second = run_with(dir.path(), with({"-q"}, with(inputs.names, {"all.varn"})));
    close(held);
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err,
              "tarnvik: another run is joining into all.varn (it holds all.varn.manifest.jsonl): "
              "nothing converted\n");
    EXPECT_TRUE(contents_of(dir.path()) == before) << "a file changed while the manifest was held";
}

// Shards write manifests of their own, so one shard's run held still does
// not hold up another's.
TEST(SurveyTwoRuns, AnotherShardRunsWhileOneIsHeld) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the first run is held still through the POSIX shim";
    }
    scratch_dir dir;
    const survey_inputs inputs = write_inputs(dir, {"a.sgy", "b.sgy", "c.sgy"});
    fs::create_directory(dir / "one");
    fs::create_directory(dir / "two");
    const std::vector<std::string> list = {"../a.sgy", "../b.sgy", "../c.sgy", "../out/"};
    paused_survey first(dir / "one", with({"-q", "-j", "1", "--shard", "1/2"}, list));
    ASSERT_TRUE(first.reached());
    const run_result second = run_with(dir / "two", with({"-q", "--shard", "2/2"}, list));
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.err, "tarnvik: 1 converted, 0 failed, 0 refused, 0 skipped as done\n");
    EXPECT_EQ(read_file(dir / "out/b.varn"), inputs.expected[1]);
    const run_result ended = first.resume();
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_EQ(ended.err, "tarnvik: 2 converted, 0 failed, 0 refused, 0 skipped as done\n");
    EXPECT_EQ(read_file(dir / "out/a.varn"), inputs.expected[0]);
    EXPECT_EQ(read_file(dir / "out/c.varn"), inputs.expected[2]);
    EXPECT_EQ(strays_in(dir / "out"), std::vector<std::string>{});
}

// An interrupt while an input converts ends the survey by that signal,
// leaving the inputs before it converted, no temporary file, and the
// manifest without a line for it; the same command then completes the
// survey to the same bytes.
TEST(SurveyFolder, AnInterruptedSurveyResumesToTheSameBytes) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the moment of a read is reached through the POSIX shim";
    }
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        scratch_dir dir;
        const survey_inputs inputs = write_inputs(dir, {"a.sgy", "b.sgy", "c.sgy"});
        // One job, so that the interrupt comes while b.sgy alone converts.
        const std::vector<std::string> arguments = with({"-j", "1"}, with(inputs.names, {"out/"}));
        run_options options;
        options.shim = true;
        options.environment = {"TARNVIK_SHIM_INTERRUPT_AT_READ_OF=b.sgy:" + std::to_string(signal)};
        const run_result stopped = run_with(dir.path(), arguments, options);
        EXPECT_EQ(stopped.status, 128 + signal);
        EXPECT_TRUE(stopped.ended_by_signal);
        EXPECT_EQ(stopped.out, "a.sgy: 4 traces converted into out/a.varn; 1056 bytes\n");
        const std::string name = signal == SIGINT    ? "SIGINT"
                                 : signal == SIGTERM ? "SIGTERM"
                                                     : "SIGHUP";
        EXPECT_EQ(stopped.err,
                  "tarnvik: interrupted by " + name +
                      ": b.sgy not converted; the same command completes the survey\n"
                      "tarnvik: 1 converted, 0 failed, 0 refused, 0 skipped as done\n");
        EXPECT_EQ(files_in(dir / "out"),
                  (std::vector<std::string>{"a.varn", "tarnvik-manifest.jsonl"}));
        EXPECT_EQ(manifest_in(dir / "out/tarnvik-manifest.jsonl").size(), 1U);

        const run_result resumed = run_with(dir.path(), arguments);
        EXPECT_EQ(resumed.status, 0) << resumed.err;
        EXPECT_EQ(resumed.err, "tarnvik: 2 converted, 0 failed, 0 refused, 1 skipped as done\n");
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(read_file(dir / ("out/" + inputs.names[i].substr(0, 1) + ".varn")),
                      inputs.expected[i]);
        }
        EXPECT_EQ(strays_in(dir / "out"), std::vector<std::string>{});
    }
}

// The outputs are made durable by one sync of the file system at the end,
// not by a sync of each file; each output is put in place by a rename.
TEST(SurveyFolder, SyncsTheFileSystemOnceAtTheEnd) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the syncs are seen through the POSIX shim";
    }
    scratch_dir dir;
    const survey_inputs inputs = write_inputs(dir, {"a.sgy", "b.sgy", "c.sgy"});
    run_options options;
    options.shim = true;
    options.environment = {"TARNVIK_SHIM_LOG=" + (dir / "calls.log").string()};
    const run_result run = run_with(dir.path(), with(inputs.names, {"out/"}), options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(text_of(dir / "calls.log"), "rename\nrename\nrename\nsyncfs\n");
}

// With -j, inputs are converted several at once, each output the one-file
// command's. The lines on standard output and in the manifest keep the
// list's order: a first input far longer than the others ends last, and is
// still said first. Two jobs are the default.
TEST(SurveyFolder, JobsConvertSeveralInputsAtOnce) {
    scratch_dir dir;
    survey_inputs inputs =
        write_inputs(dir, {"a.sgy", "b.sgy", "c.sgy", "d.sgy", "e.sgy", "f.sgy", "g.sgy"});
    write_file(dir / "a.sgy", segy_input(60000, 99));
    ASSERT_EQ(run_with(dir.path(), {"-q", "a.sgy", "ref/a.varn"}).status, 0);
    inputs.expected[0] = read_file(dir / "ref/a.varn");
    std::string in_order;
    for (std::size_t i = 0; i < inputs.names.size(); ++i) {
        const std::string stem = inputs.names[i].substr(0, 1);
        const std::size_t traces = i == 0 ? 60000 : 4 + i;
        in_order += inputs.names[i] + ": " + std::to_string(traces) +
                    " traces converted into out/" + stem + ".varn; " +
                    std::to_string(inputs.expected[i].size()) + " bytes\n";
    }
    for (const std::vector<std::string>& jobs :
         std::vector<std::vector<std::string>>{{"-j", "3"}, {}}) {
        SCOPED_TRACE(jobs.empty() ? "the default" : "-j 3");
        fs::remove_all(dir / "out");
        run_options options;
        if (!testing_windows_build()) {
            // Slow writes make the first input, of 16 blocks of writes, end
            // well after the others.
            options.shim = true;
            options.environment = {"TARNVIK_SHIM_WRITE_DELAY_MS=20"};
        }
        const run_result run =
            run_with(dir.path(), with(jobs, with(inputs.names, {"out/"})), options);
        EXPECT_EQ(run.status, 0) << run.err;
        // The long input's trace numbers pass the word that takes them.
        EXPECT_EQ(run.err,
                  "tarnvik: a.sgy: trace numbers within the field record (SEG-Y bytes 13-16) run "
                  "from 1 to 60000, past what the VARN word holds (-32768 to 32767): word 7 takes "
                  "their low 16 bits, 60000 as -5536\n"
                  "tarnvik: 7 converted, 0 failed, 0 refused, 0 skipped as done\n");
        EXPECT_EQ(run.out, in_order);
        std::vector<std::string> inputs_in_manifest;
        for (const manifest_entry& e : manifest_in(dir / "out/tarnvik-manifest.jsonl")) {
            inputs_in_manifest.push_back(e.input);
            EXPECT_EQ(e.status, manifest_status::converted);
        }
        EXPECT_EQ(inputs_in_manifest, inputs.names);
        for (std::size_t i = 0; i < inputs.names.size(); ++i) {
            SCOPED_TRACE(inputs.names[i]);
            const std::string stem = inputs.names[i].substr(0, 1);
            EXPECT_EQ(read_file(dir / ("out/" + stem + ".varn")), inputs.expected[i]);
        }
        EXPECT_EQ(strays_in(dir / "out"), std::vector<std::string>{});
    }
    const run_result one_file = run_with(dir.path(), {"-j", "2", "a.sgy", "one.varn"});
    EXPECT_EQ(one_file.status, 2);
    EXPECT_EQ(one_file.err,
              "tarnvik: --jobs is for several INPUTs converted into a folder (INPUT... DIR/)\n"
              "Try 'tarnvik --help' for more information.\n");
}

// A system that gives the survey fewer threads than jobs asked for: the
// inputs are converted by the jobs it has, the run's own thread among
// them, as correctly, and standard error says so once.
TEST(SurveyFolder, TooFewThreadsForTheJobsStillConverts) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "process limits are POSIX ones";
    }
    struct limit_case {
        const char* jobs;
        std::uint64_t threads;  // the run's limit on the user's threads
        std::string said;
    };
    const limit_case cases[] = {
        {"2", 1,
         "tarnvik: cannot start a thread for job 2 of 2: Resource temporarily unavailable; "
         "converting 1 input at once\n"},
        // Once refused, no further thread is asked for.
        {"4", 2,
         "tarnvik: cannot start a thread for job 3 of 4: Resource temporarily unavailable; "
         "converting 2 inputs at once\n"},
    };
    for (const limit_case& c : cases) {
        SCOPED_TRACE(c.jobs);
        scratch_dir dir;
        fs::permissions(dir.path(), fs::perms::all);
        const survey_inputs inputs = write_inputs(dir, {"a.sgy", "b.sgy", "c.sgy"});
        run_options options;
        options.user = unprivileged_user();
        options.process_limit = c.threads;
#if defined(__SANITIZE_THREAD__)
        // The thread sanitizer's runtime starts a thread of its own where
        // the limit leaves room for one.
        if (c.threads > 1) {
            ++options.process_limit;
        }
#endif
        // A leak checker at the end of a sanitized build needs a thread of
        // its own, which the limit refuses it too.
        options.environment = {"ASAN_OPTIONS=detect_leaks=0"};
        const run_result run =
            run_with(dir.path(), with({"-q", "-j", c.jobs}, with(inputs.names, {"out/"})), options);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err,
                  c.said + "tarnvik: 3 converted, 0 failed, 0 refused, 0 skipped as done\n");
        for (std::size_t i = 0; i < inputs.names.size(); ++i) {
            SCOPED_TRACE(inputs.names[i]);
            EXPECT_EQ(read_file(dir / "out" / (inputs.names[i].substr(0, 1) + ".varn")),
                      inputs.expected[i]);
        }
        EXPECT_EQ(manifest_in(dir / "out/tarnvik-manifest.jsonl").size(), 3U);
        EXPECT_EQ(strays_in(dir / "out"), std::vector<std::string>{});
    }
}

// Interrupted while two inputs are converted at once, the survey removes
// both temporary files and ends by the signal; every output it leaves is
// whole and in the manifest, and the same command completes the survey.
TEST(SurveyFolder, AnInterruptedSurveyOfTwoJobsResumes) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the moment of a read is reached through the POSIX shim";
    }
    scratch_dir dir;
    const survey_inputs inputs = write_inputs(dir, {"a.sgy", "b.sgy", "c.sgy", "d.sgy"});
    const std::vector<std::string> arguments = with({"-j", "2"}, with(inputs.names, {"out/"}));
    run_options options;
    options.shim = true;
    // Slow writes keep both jobs converting while the interrupt comes.
    options.environment = {"TARNVIK_SHIM_INTERRUPT_AT_READ_OF=b.sgy:" + std::to_string(SIGTERM),
                           "TARNVIK_SHIM_WRITE_DELAY_MS=300"};
    const run_result stopped = run_with(dir.path(), arguments, options);
    EXPECT_EQ(stopped.status, 128 + SIGTERM);
    EXPECT_NE(stopped.err.find("tarnvik: interrupted by SIGTERM: b.sgy not converted; the same "
                               "command completes the survey\n"),
              std::string::npos)
        << stopped.err;
    EXPECT_EQ(strays_in(dir / "out"), std::vector<std::string>{});
    std::size_t whole = 0;
    for (const manifest_entry& e : manifest_in(dir / "out/tarnvik-manifest.jsonl")) {
        const auto i = static_cast<std::size_t>(
            std::find(inputs.names.begin(), inputs.names.end(), e.input) - inputs.names.begin());
        ASSERT_LT(i, inputs.names.size()) << e.input;
        EXPECT_EQ(read_file(dir / e.output), inputs.expected[i]);
        ++whole;
    }
    EXPECT_EQ(files_in(dir / "out").size(), whole + 1);  // the outputs and the manifest
    EXPECT_LT(whole, 4U);

    const run_result resumed = run_with(dir.path(), arguments);
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(resumed.err, "tarnvik: " + std::to_string(4 - whole) +
                               " converted, 0 failed, 0 refused, " + std::to_string(whole) +
                               " skipped as done\n");
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(read_file(dir / ("out/" + inputs.names[i].substr(0, 1) + ".varn")),
                  inputs.expected[i]);
    }
    EXPECT_EQ(strays_in(dir / "out"), std::vector<std::string>{});
}

// Behind an input held still, the ends of the inputs after it wait to be
// said in the list's order, and only so many: the other job takes no more
// until they are said, so that what the run holds does not grow with the
// list. Let go, the survey ends whole, every line in the list's order.
TEST(SurveyFolder, FewEndsWaitBehindAnInputHeldStill) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the input is held still through the POSIX shim";
    }
    scratch_dir dir;
    const std::size_t inputs = ends_held_at_most + 40;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < inputs; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "in%03zu.sgy", i);
        names.emplace_back(name);
        write_file(dir / name, segy_input(2, static_cast<int>(i)));
    }
    const auto outputs_made = [&] {
        std::size_t made = 0;
        for (const std::string& name : files_in(dir / "out")) {
            made += name.ends_with(".varn") ? 1U : 0U;
        }
        return made;
    };
    // The shim holds the first write of either job still; the other goes
    // on until it has gone past the bound, or has stood still a second.
    paused_survey run(dir.path(), with({"-q", "-j", "2"}, with(names, {"out/"})));
    ASSERT_TRUE(run.reached());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::size_t made = 0;
    for (int still = 0; still < 20 && made <= ends_held_at_most + 1 &&
                        std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::size_t now = outputs_made();
        still = now == made ? still + 1 : 0;
        made = now;
    }
    // Made: the inputs before the one held (the first or the second of
    // the list, as either job may be held), said, and the ends waiting
    // behind it. The held input's temporary file comes first in the list;
    // one of the other job's, still converting on a slow machine, later.
    std::size_t held = inputs;
    const std::vector<std::string> being_made = temporaries_in(dir / "out");
    for (std::size_t i = 0; i < inputs && held == inputs; ++i) {
        char part[24];
        std::snprintf(part, sizeof part, "in%03zu.varn", i);
        if (std::find(being_made.begin(), being_made.end(), part) != being_made.end()) {
            held = i;
        }
    }
    ASSERT_LT(held, 2U);
    EXPECT_LE(made, held + ends_held_at_most);
    EXPECT_GT(made, 0U);

    const run_result ended = run.resume();
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_EQ(ended.err, "tarnvik: " + std::to_string(inputs) +
                             " converted, 0 failed, 0 refused, 0 skipped as done\n");
    std::vector<std::string> in_manifest;
    for (const manifest_entry& e : manifest_in(dir / "out/tarnvik-manifest.jsonl")) {
        in_manifest.push_back(e.input);
    }
    EXPECT_EQ(in_manifest, names);
    EXPECT_EQ(outputs_made(), inputs);
    EXPECT_EQ(strays_in(dir / "out"), std::vector<std::string>{});
}

bytes joined(const std::vector<bytes>& parts) {
    return concat(parts);
}

// Several inputs and an OUTPUT that is no folder are joined, in order,
// each converted with its own defaults: OUTPUT holds exactly what the
// one-file command makes of each, one after another, and the manifest
// beside it each input's byte range. Run again, nothing is doubled.
TEST(SurveyJoined, JoinsTheInputsInOrderAndNeverDoubles) {
    scratch_dir dir;
    const survey_inputs inputs = write_inputs(dir, {"a.sgy", "b.sgy", "c.sgy"});
    const std::vector<std::string> arguments = with(inputs.names, {"all.varn"});
    const run_result run = run_with(dir.path(), arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "a.sgy: 4 traces joined into all.varn at byte 0; 1056 bytes\n"
              "b.sgy: 5 traces joined into all.varn at byte 1056; 1320 bytes\n"
              "c.sgy: 6 traces joined into all.varn at byte 2376; 1584 bytes\n");
    EXPECT_EQ(run.err, "tarnvik: 3 joined, 0 failed, 0 refused, 0 skipped as done\n");
    EXPECT_EQ(read_file(dir / "all.varn"), joined(inputs.expected));
    const std::vector<manifest_entry> entries = joined_lines_in(dir / "all.varn.manifest.jsonl");
    ASSERT_EQ(entries.size(), 3U);
    std::int64_t offset = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(inputs.names[i]);
        EXPECT_EQ(entries[i].input, inputs.names[i]);
        EXPECT_EQ(entries[i].output, "all.varn");
        EXPECT_EQ(entries[i].status, manifest_status::converted);
        EXPECT_EQ(entries[i].output_offset, offset);
        EXPECT_EQ(entries[i].output_size, static_cast<std::int64_t>(inputs.expected[i].size()));
        EXPECT_EQ(entries[i].checksum, checksum_of(inputs.expected[i]));
        offset += entries[i].output_size;
    }
    const run_result again = run_with(dir.path(), arguments);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(again.err, "tarnvik: 0 joined, 0 failed, 0 refused, 3 skipped as done\n");
    EXPECT_EQ(read_file(dir / "all.varn"), joined(inputs.expected));

    // A changed input is joined again with those after it; the inputs
    // before it stay.
    write_file(dir / "b.sgy", segy_input(7, 50));
    ASSERT_EQ(run_with(dir.path(), {"-q", "b.sgy", "ref/b.varn"}).status, 0);
    const bytes changed = read_file(dir / "ref/b.varn");
    const run_result redo = run_with(dir.path(), with({"-q"}, arguments));
    EXPECT_EQ(redo.status, 0) << redo.err;
    EXPECT_EQ(redo.err, "tarnvik: 2 joined, 0 failed, 0 refused, 1 skipped as done\n");
    EXPECT_EQ(read_file(dir / "all.varn"),
              joined({inputs.expected[0], changed, inputs.expected[2]}));
    // Joined again at the same byte, the input is done from then on, on
    // every rerun, which writes no line.
    const bytes manifest = read_file(dir / "all.varn.manifest.jsonl");
    for (int rerun = 1; rerun <= 2; ++rerun) {
        EXPECT_EQ(run_with(dir.path(), arguments).err,
                  "tarnvik: 0 joined, 0 failed, 0 refused, 3 skipped as done\n");
    }
    EXPECT_EQ(read_file(dir / "all.varn.manifest.jsonl"), manifest);
}

// An OUTPUT that exists without a manifest of a join is left alone.
TEST(SurveyJoined, LeavesAnOutputItDidNotMakeAlone) {
    scratch_dir dir;
    const survey_inputs inputs = write_inputs(dir, {"a.sgy", "b.sgy"});
    write_file(dir / "all.varn", bytes(100, 7));
    const run_result run = run_with(dir.path(), with(inputs.names, {"all.varn"}));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "tarnvik: all.varn exists, and no manifest of a joined run "
              "(all.varn.manifest.jsonl) tells what it holds: nothing converted\n");
    EXPECT_EQ(read_file(dir / "all.varn"), bytes(100, 7));
    EXPECT_FALSE(fs::exists(dir / "all.varn.manifest.jsonl"));
}

// An interrupt while an input is joined cuts OUTPUT back to the inputs
// before it; a failed input does so too and stops the join. The same
// command then resumes after the last input joined.
TEST(SurveyJoined, ResumesAfterTheLastInputJoined) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the moment of a read is reached through the POSIX shim";
    }
    scratch_dir dir;
    const survey_inputs inputs = write_inputs(dir, {"a.sgy", "b.sgy", "c.sgy"});
    const std::vector<std::string> arguments = with(inputs.names, {"all.varn"});
    run_options options;
    options.shim = true;
    options.environment = {"TARNVIK_SHIM_INTERRUPT_AT_READ_OF=b.sgy:" + std::to_string(SIGTERM)};
    const run_result stopped = run_with(dir.path(), arguments, options);
    EXPECT_EQ(stopped.status, 128 + SIGTERM);
    EXPECT_EQ(stopped.err,
              "tarnvik: interrupted by SIGTERM: b.sgy not joined; all.varn keeps the inputs "
              "before it, and the same command completes it\n"
              "tarnvik: 1 joined, 0 failed, 0 refused, 0 skipped as done\n");
    EXPECT_EQ(read_file(dir / "all.varn"), inputs.expected[0]);

    const bytes good_c = read_file(dir / "c.sgy");
    bytes cut = good_c;
    cut.resize(3600 + 264 + 250);  // inside the samples of the second trace
    write_file(dir / "c.sgy", cut);
    const run_result failed = run_with(dir.path(), with({"-q"}, arguments));
    EXPECT_EQ(failed.status, 1);
    EXPECT_TRUE(
        failed.err.ends_with("tarnvik: c.sgy not joined; all.varn keeps the 2 inputs before it\n"
                             "tarnvik: 1 joined, 1 failed, 0 refused, 1 skipped as done\n"))
        << failed.err;
    EXPECT_EQ(read_file(dir / "all.varn"), joined({inputs.expected[0], inputs.expected[1]}));

    write_file(dir / "c.sgy", good_c);
    const run_result resumed = run_with(dir.path(), with({"-q"}, arguments));
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(resumed.err, "tarnvik: 1 joined, 0 failed, 0 refused, 2 skipped as done\n");
    EXPECT_EQ(read_file(dir / "all.varn"), joined(inputs.expected));
    // Joined after its failure at the byte it failed at, c.sgy is done from
    // then on: a rerun touches nothing and writes no line.
    const bytes manifest = read_file(dir / "all.varn.manifest.jsonl");
    const run_result again = run_with(dir.path(), with({"-q"}, arguments));
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err, "tarnvik: 0 joined, 0 failed, 0 refused, 3 skipped as done\n");
    EXPECT_EQ(read_file(dir / "all.varn"), joined(inputs.expected));
    EXPECT_EQ(read_file(dir / "all.varn.manifest.jsonl"), manifest);
}

// On a terminal, one line tells how far the survey has come, rewritten
// after each input and erased before other text; with --quiet, or where
// standard error is no terminal, there is none.
TEST(SurveyFolder, ShowsOneProgressLineOnATerminal) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the terminal is a POSIX pseudo-terminal";
    }
    scratch_dir dir;
    const survey_inputs inputs = write_inputs(dir, {"a.sgy", "b.sgy"});
    run_options options;
    // One job, so that the line counts the inputs in the list's order.
    options.arguments = with({"-j", "1"}, with(inputs.names, {"out/"}));
    options.errors_on_console = true;
    terminal_run terminal(dir.path(), "", options);
    const run_result shown = terminal.finish();
    EXPECT_EQ(shown.status, 0);
    const std::regex line(
        "a\\.sgy: 4 traces converted into out/a\\.varn; 1056 bytes\r?\n"
        "\\r1 of 2 files, 4\\.7 kB of 9\\.6 kB, [0-9.]+ [kMG]?B/s, [0-9]+:[0-9]{2} left (\\r *\\r)"
        "b\\.sgy: 5 traces converted into out/b\\.varn; 1320 bytes\r?\n"
        "\\r2 of 2 files, 9\\.6 kB of 9\\.6 kB, [0-9.]+ [kMG]?B/s, [0-9]+:[0-9]{2} left (\\r *\\r)"
        "tarnvik: 2 converted, 0 failed, 0 refused, 0 skipped as done\r?\n");
    EXPECT_TRUE(std::regex_match(shown.out, line)) << shown.out;
    // The spaces erase the line just shown, every character of it.
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(shown.out, parts, line));
    const std::string first = shown.out.substr(shown.out.find("\r1 of"));
    EXPECT_EQ(parts[1].length() - 2, first.find(" \r"));

    options.arguments = with({"-q"}, with(inputs.names, {"quiet/"}));
    terminal_run quiet(dir.path(), "", options);
    const run_result quiet_shown = quiet.finish();
    EXPECT_EQ(quiet_shown.status, 0);
    EXPECT_EQ(quiet_shown.out.find(" files, "), std::string::npos) << quiet_shown.out;
}

}  // namespace
}  // namespace tarnvik::testing
