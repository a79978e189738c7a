// What a survey owns: only the outputs its manifests say it made, from
// the input named (however spelled), with the options given, as they
// still stand; no input is ever an output. A manifest survives its own
// crash; every end is said as what it is; the joined form has the
// one-file command's guarantees.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "manifest/manifest.hpp"
#include "support/run_binary.hpp"
#include "support/segy_builder.hpp"
#include "support/survey_fixtures.hpp"

namespace tarnvik::testing {
namespace {

namespace fs = std::filesystem;

// The last line a run says on standard error: the survey's count.
std::string summary_line(const run_result& run) {
    const std::size_t start = run.err.rfind("tarnvik: ", run.err.size() - 2);
    return start == std::string::npos ? run.err : run.err.substr(start);
}

// An output made from another input, or anything no line of this survey
// accounts for, stands under an output's name: the input is refused
// (status 1) with the reason, and the file is left exactly as it was.
TEST(SurveyOwns, LeavesWhatNoLineOfThisInputAccountsFor) {
    scratch_dir dir;
    const survey_inputs inputs = write_inputs(dir, {"x/line.sgy", "y/line.sgy", "z.sgy"});
    ASSERT_EQ(run_with(dir.path(), {"-q", "x/line.sgy", "out/"}).status, 0);
    const run_result other = run_with(dir.path(), {"y/line.sgy", "out/"});
    EXPECT_EQ(other.status, 1);
    EXPECT_EQ(other.out, "");
    EXPECT_EQ(other.err,
              "tarnvik: y/line.sgy is not converted: out/line.varn holds the conversion of "
              "x/line.sgy, as a manifest in out/ says: remove it to convert y/line.sgy into it\n"
              "tarnvik: 0 converted, 0 failed, 1 refused, 0 skipped as done\n");
    EXPECT_EQ(read_file(dir / "out/line.varn"), inputs.expected[0]);
    // The first command finds its output as it made it.
    EXPECT_EQ(run_with(dir.path(), {"x/line.sgy", "out/"}).err,
              "tarnvik: 0 converted, 0 failed, 0 refused, 1 skipped as done\n");
    const program_result summary = run_inspect(dir.path(), {"out"});
    EXPECT_EQ(summary.status, 1);
    EXPECT_NE(summary.out.find("Inputs:   2 (1 converted, 0 failed, 1 refused)\n"),
              std::string::npos)
        << summary.out;

    // Files of the user's own under the output's name.
    ASSERT_EQ(run_with(dir.path(), {"-q", "--append", "z.sgy", "ref/two.varn"}).status, 0);
    ASSERT_EQ(run_with(dir.path(), {"-q", "--append", "z.sgy", "ref/two.varn"}).status, 0);
    const std::string not_ours =
        "tarnvik: z.sgy is not converted: mine/z.varn exists, and no manifest in mine/ says this "
        "survey made it: remove it to convert z.sgy into it\n";
    const std::string no_file =
        "tarnvik: z.sgy is not converted: mine/z.varn exists and is no regular file (a symbolic "
        "link, a folder or a device), which a survey never replaces: remove it to convert z.sgy "
        "into it\n";
    struct own_case {
        const char* what;
        void (*make)(const scratch_dir& dir);
        const std::string& err;
    };
    const own_case cases[] = {
        {"two conversions appended",
         [](const scratch_dir& d) { fs::copy_file(d / "ref/two.varn", d / "mine/z.varn"); },
         not_ours},
        {"text", [](const scratch_dir& d) { write_file(d / "mine/z.varn", bytes(300, 'x')); },
         not_ours},
        {"empty", [](const scratch_dir& d) { write_file(d / "mine/z.varn", {}); }, not_ours},
        {"a link to the conversion",
         [](const scratch_dir& d) { fs::create_symlink("../ref/z1.varn", d / "mine/z.varn"); },
         no_file},
        {"a folder", [](const scratch_dir& d) { fs::create_directory(d / "mine/z.varn"); },
         no_file},
    };
    ASSERT_EQ(run_with(dir.path(), {"-q", "z.sgy", "ref/z1.varn"}).status, 0);
    for (const own_case& c : cases) {
        SCOPED_TRACE(c.what);
        if (testing_windows_build() && std::string(c.what).starts_with("a link")) {
            continue;  // Wine shows a POSIX link as the file it leads to
        }
        fs::remove_all(dir / "mine");
        fs::create_directory(dir / "mine");
        c.make(dir);
        const std::map<std::string, bytes> before = contents_of(dir / "mine");
        const bool link = fs::is_symlink(dir / "mine/z.varn");
        const run_result run = run_with(dir.path(), {"z.sgy", "mine/"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err,
                  c.err + "tarnvik: 0 converted, 0 failed, 1 refused, 0 skipped as done\n");
        std::map<std::string, bytes> after = contents_of(dir / "mine");
        after.erase("tarnvik-manifest.jsonl");
        EXPECT_TRUE(after == before);
        EXPECT_EQ(fs::is_symlink(dir / "mine/z.varn"), link);
        for (const std::string& name : files_in(dir / "mine")) {
            EXPECT_FALSE(is_run_folder_name(name)) << name;
        }
    }
    // A file that does not begin as a VARN file is refused without the
    // input being read at all: a run that read it would be interrupted.
    if (!testing_windows_build()) {
        fs::remove_all(dir / "mine");
        fs::create_directory(dir / "mine");
        write_file(dir / "mine/z.varn", bytes(300, 'x'));
        run_options watched;
        watched.shim = true;
        watched.environment = {"TARNVIK_SHIM_INTERRUPT_AT_READ_OF=z.sgy:" +
                               std::to_string(SIGTERM)};
        EXPECT_EQ(run_with(dir.path(), {"z.sgy", "mine/"}, watched).status, 1);
    }
}

// A join knows its inputs by what they are: another file at an input's
// place in the list is joined again, though it has the same size and time
// as the one recorded; the same file named otherwise is skipped.
TEST(SurveyJoined, KnowsItsInputsByWhatTheyAre) {
    scratch_dir dir;
    const survey_inputs inputs = write_inputs(dir, {"a.sgy", "b.sgy"});
    write_file(dir / "c.sgy", segy_input(5, 77));
    ASSERT_EQ(fs::file_size(dir / "c.sgy"), fs::file_size(dir / "b.sgy"));
    fs::last_write_time(dir / "c.sgy", fs::last_write_time(dir / "b.sgy"));
    ASSERT_EQ(run_with(dir.path(), {"-q", "c.sgy", "ref/c.varn"}).status, 0);
    ASSERT_EQ(run_with(dir.path(), {"-q", "a.sgy", "b.sgy", "all.varn"}).status, 0);
    EXPECT_EQ(run_with(dir.path(), {"./a.sgy", dir.path().string() + "/b.sgy", "all.varn"}).err,
              "tarnvik: 0 joined, 0 failed, 0 refused, 2 skipped as done\n");
    const run_result other = run_with(dir.path(), {"-q", "a.sgy", "c.sgy", "all.varn"});
    EXPECT_EQ(other.err, "tarnvik: 1 joined, 0 failed, 0 refused, 1 skipped as done\n");
    EXPECT_EQ(read_file(dir / "all.varn"),
              concat({inputs.expected[0], read_file(dir / "ref/c.varn")}));
}

// What a join killed in an input leaves claimed is cut away by the next
// run only while it stands as that run left it: the one-file command adds
// nothing to OUTPUT meanwhile, and a file put in OUTPUT's place is left
// alone. A shorter list cuts the inputs it no longer holds, saying so and
// recording it, so that bytes added after are never taken for a join's.
TEST(SurveyJoined, CutsOnlyWhatItsRunsWrote) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the kill comes through the POSIX shim";
    }
    scratch_dir dir;
    write_file(dir / "big.sgy", long_segy_input());
    const survey_inputs small = write_inputs(dir, {"a.sgy", "c.sgy"});
    const std::vector<std::string> arguments = {"-q", "a.sgy", "big.sgy", "j.varn"};
    run_options kill;
    kill.shim = true;
    kill.environment = {"TARNVIK_SHIM_KILL_AT_WRITE_OF=j.varn:3"};
    ASSERT_EQ(run_with(dir.path(), arguments, kill).status, 128 + SIGKILL);
    ASSERT_GT(fs::file_size(dir / "j.varn"), small.expected[0].size());
    const run_result appended = run_with(dir.path(), {"--append", "c.sgy", "j.varn"});
    EXPECT_EQ(appended.status, 1);
    EXPECT_EQ(appended.err,
              "tarnvik: j.varn is being joined, or its join did not end (j.varn.manifest.jsonl): "
              "run that join to its end before adding to it\n");

    // Another file put in OUTPUT's place after the kill is not cut.
    const bytes left = read_file(dir / "j.varn");
    fs::rename(dir / "j.varn", dir / "kept.varn");
    fs::copy_file(dir / "kept.varn", dir / "j.varn");
    const run_result replaced = run_with(dir.path(), arguments);
    EXPECT_EQ(replaced.status, 1);
    EXPECT_NE(replaced.err.find("that no run of this join wrote: nothing converted"),
              std::string::npos)
        << replaced.err;
    EXPECT_EQ(read_file(dir / "j.varn"), left);
    fs::rename(dir / "kept.varn", dir / "j.varn");
    ASSERT_EQ(run_with(dir.path(), arguments).status, 0);

    // A shorter list: c.sgy's bytes go, said and recorded.
    const std::vector<std::string> three = {"-q", "a.sgy", "big.sgy", "c.sgy", "j.varn"};
    ASSERT_EQ(run_with(dir.path(), three).status, 0);
    const bytes two = read_file(dir / "j.varn");
    const std::size_t without_c = two.size() - small.expected[1].size();
    const run_result shorter = run_with(dir.path(), arguments);
    EXPECT_EQ(shorter.status, 0);
    EXPECT_EQ(shorter.err, "tarnvik: j.varn: the " + std::to_string(small.expected[1].size()) +
                               " bytes after byte " + std::to_string(without_c) +
                               ", of inputs this join no longer lists, are cut away\n"
                               "tarnvik: 0 joined, 0 failed, 0 refused, 2 skipped as done\n");
    EXPECT_EQ(fs::file_size(dir / "j.varn"), without_c);
    ASSERT_EQ(run_with(dir.path(), {"-q", "--append", "c.sgy", "j.varn"}).status, 0);
    const run_result after_append = run_with(dir.path(), three);
    EXPECT_EQ(after_append.status, 1);
    EXPECT_NE(after_append.err.find("that no run of this join wrote: nothing converted"),
              std::string::npos)
        << after_append.err;
    EXPECT_EQ(read_file(dir / "j.varn"), two);
}

// A link named as a run's folder is no run's folder: what it leads to is
// never cleared.
TEST(SurveyOwns, ALinkNamedAsARunsFolderIsLeftAlone) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the link is a POSIX one";
    }
    scratch_dir dir;
    write_inputs(dir, {"a.sgy"});
    fs::create_directories(dir / "victim");
    write_file(dir / "victim/lock", {});
    write_file(dir / "victim/data.txt", bytes(10, 'd'));
    fs::create_directory(dir / "out");
    fs::create_directory_symlink("../victim", dir / "out/.tarnvik-run-abcdef");
    EXPECT_EQ(run_with(dir.path(), {"-q", "a.sgy", "out/"}).status, 0);
    EXPECT_TRUE(fs::exists(dir / "victim/data.txt"));
    EXPECT_TRUE(fs::exists(dir / "victim/lock"));
}

// A refused input stops a join, and is recorded once while it stays as it
// is: no line of a run that claimed bytes it never added is left.
TEST(SurveyJoined, RecordsARefusalOnce) {
    scratch_dir dir;
    const survey_inputs inputs = write_inputs(dir, {"a.sgy"});
    write_file(dir / "short.sgy", bytes(10, 0));
    const std::vector<std::string> arguments = {"-q", "a.sgy", "short.sgy", "all.varn"};
    for (int run = 0; run < 2; ++run) {
        const run_result refused = run_with(dir.path(), arguments);
        EXPECT_EQ(refused.status, 1);
        EXPECT_TRUE(refused.err.ends_with(
            std::string("tarnvik: short.sgy not joined; all.varn keeps the 1 input before it\n") +
            (run == 0 ? "tarnvik: 1 joined, 0 failed, 1 refused, 0 skipped as done\n"
                      : "tarnvik: 0 joined, 0 failed, 1 refused, 1 skipped as done\n")))
            << refused.err;
    }
    EXPECT_EQ(read_file(dir / "all.varn"), inputs.expected[0]);
    const std::vector<manifest_entry> lines = manifest_in(dir / "all.varn.manifest.jsonl");
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[0].status, manifest_status::joining);
    EXPECT_EQ(lines[1].status, manifest_status::converted);
    EXPECT_EQ(lines[2].status, manifest_status::refused);
    EXPECT_FALSE(lines[2].has_checksum);
}

// An input is never replaced by an output, its own or another input's,
// whatever names them (here a second name of the same file).
TEST(SurveyOwns, NeverReplacesAnInput) {
    scratch_dir dir;
    const survey_inputs inputs = write_inputs(dir, {"d/x.varn", "a.sgy", "c.sgy"});
    fs::create_hard_link(dir / "c.sgy", dir / "d/a.varn");
    const std::map<std::string, bytes> before = contents_of(dir / "d");
    const run_result own = run_with(dir.path(), {"d/x.varn", "d/"});
    EXPECT_EQ(own.status, 1);
    EXPECT_EQ(own.err,
              "tarnvik: d/x.varn is not converted: its output d/x.varn is the input itself, which "
              "a survey never replaces\n"
              "tarnvik: 0 converted, 0 failed, 1 refused, 0 skipped as done\n");
    const run_result other = run_with(dir.path(), {"-q", "a.sgy", "c.sgy", "d"});
    EXPECT_EQ(other.status, 1);
    EXPECT_EQ(other.err,
              "tarnvik: a.sgy is not converted: its output d/a.varn is the input c.sgy of this "
              "survey, which a survey never replaces\n"
              "tarnvik: 1 converted, 0 failed, 1 refused, 0 skipped as done\n");
    std::map<std::string, bytes> after = contents_of(dir / "d");
    after.erase("tarnvik-manifest.jsonl");
    EXPECT_EQ(after.at("c.varn"), inputs.expected[2]);
    after.erase("c.varn");
    EXPECT_TRUE(after == before);
}

// A file under an output's name that no line accounts for, but that holds
// exactly this input's conversion (a run killed between putting the
// output in place and recording it, a power cut), is taken as the
// survey's: recorded, and skipped from then on.
TEST(SurveyOwns, TakesAFileOfItsOwnBytesAsItsOwn) {
    scratch_dir dir;
    const survey_inputs inputs = write_inputs(dir, {"a.sgy", "b.sgy"});
    fs::create_directory(dir / "out");
    write_file(dir / "out/b.varn", inputs.expected[1]);
    const run_result run = run_with(dir.path(), {"a.sgy", "b.sgy", "out/"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "a.sgy: 4 traces converted into out/a.varn; 1056 bytes\n"
              "b.sgy: 5 traces converted into out/b.varn, which held them already; 1320 bytes\n");
    EXPECT_EQ(manifest_in(dir / "out/tarnvik-manifest.jsonl").size(), 2U);
    EXPECT_EQ(run_with(dir.path(), {"a.sgy", "b.sgy", "out/"}).err,
              "tarnvik: 0 converted, 0 failed, 0 refused, 2 skipped as done\n");
    EXPECT_EQ(run_inspect(dir.path(), {"out"}).status, 0);
}

// Each line records the options that shape the bytes: a rerun with other
// options converts again, as the one-file command would with them; the
// same options in another order or spelling are the same.
TEST(SurveyRemembers, RedoesWhatOtherOptionsMakeOtherwise) {
    scratch_dir dir;
    const survey_inputs inputs = write_inputs(dir, {"a.sgy"});
    ASSERT_EQ(run_with(dir.path(), {"-q", "a.sgy", "out/"}).status, 0);
    ASSERT_EQ(
        run_with(dir.path(), {"-q", "--data-type", "2", "--ssn", "500", "a.sgy", "ref/a.varn"})
            .status,
        0);
    const bytes with_options = read_file(dir / "ref/a.varn");
    ASSERT_NE(with_options, inputs.expected[0]);

    const run_result other =
        run_with(dir.path(), {"--data-type", "2", "--ssn", "500", "a.sgy", "out/"});
    EXPECT_EQ(other.status, 0) << other.err;
    EXPECT_EQ(other.out, "a.sgy: 4 traces converted into out/a.varn; 1056 bytes\n");
    EXPECT_EQ(read_file(dir / "out/a.varn"), with_options);
    const std::vector<manifest_entry> lines = manifest_in(dir / "out/tarnvik-manifest.jsonl");
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0].options, "");
    EXPECT_EQ(lines[1].options, "--data-type 2 --ssn 500");

    EXPECT_EQ(run_with(dir.path(), {"--ssn=500", "-q", "--data-type=2", "a.sgy", "out/"}).err,
              "tarnvik: 0 converted, 0 failed, 0 refused, 1 skipped as done\n");
    const run_result verified = run_with(dir.path(), {"--verify", "a.sgy", "out/"});
    EXPECT_EQ(verified.status, 0) << verified.err;
    EXPECT_EQ(verified.out, "a.sgy: 4 traces converted into out/a.varn; 1056 bytes\n");
    EXPECT_EQ(read_file(dir / "out/a.varn"), inputs.expected[0]);

    // A line of an earlier version recorded no options: its output, the
    // survey's by its checksum, is made again once.
    std::string text = text_of(dir / "out/tarnvik-manifest.jsonl");
    const std::size_t last = text.rfind("{\"input\"");
    manifest_entry earlier = lines[0];
    earlier.input_path.clear();
    earlier.output_inode = 0;
    earlier.output_mtime_ns = 0;
    earlier.recorded_ns = 0;
    std::string line = manifest_line(earlier);
    for (const char* member :
         {",\"input_path\":\"\"", ",\"output_inode\":0", ",\"output_mtime_ns\":0",
          ",\"options\":\"\"", ",\"recorded_ns\":0"}) {
        line.erase(line.find(member), std::string(member).size());
    }
    text = text.substr(0, last) + line;
    write_file(dir / "out/tarnvik-manifest.jsonl", bytes(text.begin(), text.end()));
    const run_result upgraded = run_with(dir.path(), {"a.sgy", "out/"});
    EXPECT_EQ(upgraded.status, 0) << upgraded.err;
    EXPECT_EQ(upgraded.out, "a.sgy: 4 traces converted into out/a.varn; 1056 bytes\n");
    EXPECT_EQ(run_with(dir.path(), {"a.sgy", "out/"}).err,
              "tarnvik: 0 converted, 0 failed, 0 refused, 1 skipped as done\n");
}

// An output written to by another program while its input is converted
// again is not replaced: what was judged the survey's file before the
// conversion must still be it, to the byte count and the moment, after.
TEST(SurveyRemembers, LeavesAnOutputWrittenToWhileItsInputConverts) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the run is held still through the POSIX shim";
    }
    scratch_dir dir;
    const survey_inputs inputs = write_inputs(dir, {"a.sgy"});
    ASSERT_EQ(run_with(dir.path(), {"-q", "a.sgy", "out/"}).status, 0);
    paused_survey rerun(dir.path(), {"-q", "-j", "1", "--ssn", "500", "a.sgy", "out/"});
    ASSERT_TRUE(rerun.reached());
    // Written in place, as an editor or a script might: the same file and
    // size, other bytes.
    bytes theirs = inputs.expected[0];
    theirs[300] ^= 0xFF;
    {
        std::fstream out(dir / "out/a.varn", std::ios::in | std::ios::out | std::ios::binary);
        out.write(reinterpret_cast<const char*>(theirs.data()),
                  static_cast<std::streamsize>(theirs.size()));
    }
    const run_result ended = rerun.resume();
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.err,
              "tarnvik: out/a.varn was made or changed by another program while a.sgy was "
              "converted: not replaced\n"
              "tarnvik: 0 converted, 1 failed, 0 refused, 0 skipped as done\n");
    EXPECT_EQ(read_file(dir / "out/a.varn"), theirs);
    EXPECT_EQ(strays_in(dir / "out"), std::vector<std::string>{});
}

// A file another program puts under an output's name at the moment it is
// replaced, which cannot be put back once exchanged: never removed, but
// kept in a folder of its own beside the output, and said.
TEST(SurveyRemembers, KeepsAFileThatCannotBePutBack) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the exchange is failed through the POSIX shim";
    }
    scratch_dir dir;
    const survey_inputs inputs = write_inputs(dir, {"a.sgy"});
    ASSERT_EQ(run_with(dir.path(), {"-q", "a.sgy", "out/"}).status, 0);
    const bytes theirs(500, 7);
    write_file(dir / "theirs.varn", theirs);
    run_options options;
    options.shim = true;
    options.environment = {"TARNVIK_SHIM_SWAP=theirs.varn:out/a.varn",
                           "TARNVIK_SHIM_FAIL_SECOND_EXCHANGE=" + std::to_string(EIO)};
    const run_result run = run_with(dir.path(), {"-q", "--ssn", "500", "a.sgy", "out/"}, options);
    EXPECT_EQ(run.status, 1);
    std::vector<std::string> kept;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir / "out")) {
        if (entry.path().filename().string().starts_with("tarnvik-kept-")) {
            kept.push_back("out/" + entry.path().filename().string() + "/a.varn");
        }
    }
    ASSERT_EQ(kept.size(), 1U) << run.err;
    EXPECT_EQ(read_file(dir / kept[0]), theirs);
    EXPECT_EQ(run.err,
              "tarnvik: out/a.varn was put in place by another program while a.sgy was "
              "converted, and could not be put back: it is kept as " +
                  kept[0] +
                  ", and out/a.varn holds the conversion\n"
                  "tarnvik: 0 converted, 1 failed, 0 refused, 0 skipped as done\n");
    // What the name holds is the conversion, which the next run takes.
    const run_result next = run_with(dir.path(), {"--ssn", "500", "a.sgy", "out/"});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(read_file(dir / kept[0]), theirs);
}

// Inputs and the folder are known whatever path names them: relative,
// absolute, through "./" and a link to the folder; tarnvik-inspect counts
// each input once.
TEST(SurveyIdentity, KnowsInputsAndTheFolderHoweverSpelled) {
    scratch_dir dir;
    const survey_inputs inputs = write_inputs(dir, {"a.sgy", "b.sgy"});
    ASSERT_EQ(run_with(dir.path(), {"-q", "a.sgy", "b.sgy", "out/"}).status, 0);
    fs::create_directory(dir / "elsewhere");
    fs::create_directory_symlink("out", dir / "link");
    const std::string absolute = dir.path().string();
    struct spelling_case {
        const char* what;
        fs::path from;
        std::vector<std::string> arguments;
    };
    const spelling_case cases[] = {
        {"absolute", dir.path(), {absolute + "/a.sgy", absolute + "/b.sgy", absolute + "/out"}},
        {"dotted", dir.path(), {"./a.sgy", "./b.sgy", "./out/"}},
        {"from beside", dir / "elsewhere", {"../a.sgy", "../elsewhere/../b.sgy", "../out"}},
        {"through a link", dir.path(), {"a.sgy", "b.sgy", "link/"}},
    };
    for (const spelling_case& c : cases) {
        SCOPED_TRACE(c.what);
        const run_result run = run_with(c.from, c.arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "tarnvik: 0 converted, 0 failed, 0 refused, 2 skipped as done\n");
    }
    EXPECT_EQ(manifest_in(dir / "out/tarnvik-manifest.jsonl").size(), 2U);
    const program_result summary = run_inspect(dir.path(), {"out"});
    EXPECT_EQ(summary.status, 0) << summary.out;
    EXPECT_EQ(summary.out,
              "Survey in out: 1 manifest\n"
              "Inputs:   2 (2 converted, 0 failed, 0 refused)\n"
              "Traces:   9\n"
              "Bytes:    2376 in the outputs\n"
              "Every input converted once; every output as recorded.\n");
}

// Shards and the whole list share one current line for each input,
// whichever manifest holds it: an input the whole list converted again
// after it changed is done for its shard too, and the other way round;
// tarnvik-inspect finds the survey whole.
TEST(SurveyIdentity, ShardsAndTheWholeListShareOneCurrentLine) {
    scratch_dir dir;
    const survey_inputs inputs = write_inputs(dir, {"a.sgy", "b.sgy", "c.sgy", "d.sgy"});
    const std::vector<std::string> list = with(inputs.names, {"out/"});
    for (const char* shard : {"1/3", "2/3", "3/3"}) {
        ASSERT_EQ(run_with(dir.path(), with({"-q", "--shard", shard}, list)).status, 0);
    }
    write_file(dir / "c.sgy", segy_input(9, 40));
    const run_result whole = run_with(dir.path(), list);
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(whole.out, "c.sgy: 9 traces converted into out/c.varn; 2376 bytes\n");
    EXPECT_EQ(run_with(dir.path(), with({"--shard", "3/3"}, list)).err,
              "tarnvik: 0 converted, 0 failed, 0 refused, 1 skipped as done\n");
    EXPECT_EQ(run_with(dir.path(), list).err,
              "tarnvik: 0 converted, 0 failed, 0 refused, 4 skipped as done\n");
    // And a shard converting again after the whole list.
    write_file(dir / "a.sgy", segy_input(2, 41));
    EXPECT_EQ(summary_line(run_with(dir.path(), with({"--shard", "1/3"}, list))),
              "tarnvik: 1 converted, 0 failed, 0 refused, 1 skipped as done\n");
    EXPECT_EQ(run_with(dir.path(), with({"--shard", "1/3"}, list)).err,
              "tarnvik: 0 converted, 0 failed, 0 refused, 2 skipped as done\n");
    EXPECT_EQ(run_with(dir.path(), list).err,
              "tarnvik: 0 converted, 0 failed, 0 refused, 4 skipped as done\n");
    const program_result summary = run_inspect(dir.path(), {"out"});
    EXPECT_EQ(summary.status, 0) << summary.out;
    EXPECT_NE(summary.out.find("Inputs:   4 (4 converted, 0 failed, 0 refused)\n"),
              std::string::npos)
        << summary.out;
}

// A shard and the whole list converting into one folder at once never
// take each other's files: the one held still keeps its output being made
// while the other ends, and both end well.
TEST(SurveyTwoRuns, AShardAndTheWholeListAtOnceLeaveEachOthersFilesAlone) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the first run is held still through the POSIX shim";
    }
    scratch_dir dir;
    const survey_inputs inputs = write_inputs(dir, {"a.sgy", "b.sgy", "c.sgy"});
    const std::vector<std::string> list = with(inputs.names, {"out/"});
    paused_survey shard(dir.path(), with({"-q", "-j", "1", "--shard", "1/2"}, list));
    ASSERT_TRUE(shard.reached());
    EXPECT_EQ(temporaries_in(dir / "out"), std::vector<std::string>{"a.varn"});
    const run_result whole = run_with(dir.path(), with({"-q"}, list));
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(temporaries_in(dir / "out"), std::vector<std::string>{"a.varn"});
    // tarnvik-inspect tells of the run going on, and takes nothing of it
    // for left behind.
    const program_result going = run_inspect(dir.path(), {"out"});
    EXPECT_NE(going.out.find("Running:  1 run converting into this folder now\n"),
              std::string::npos)
        << going.out;
    EXPECT_EQ(going.out.find("Left:"), std::string::npos) << going.out;
    const run_result ended = shard.resume();
    EXPECT_EQ(ended.status, 0) << ended.err;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read_file(dir / ("out/" + inputs.names[i].substr(0, 1) + ".varn")),
                  inputs.expected[i]);
    }
    EXPECT_EQ(strays_in(dir / "out"), std::vector<std::string>{});
    EXPECT_EQ(run_inspect(dir.path(), {"out"}).status, 0);
}

// A manifest's last line cut short (a run killed as it wrote it) is cut
// away by the next run, said once; a line the disk has no room for is not
// left half written, the system's reason is said, and the outputs it
// left unrecorded are taken back as the survey's by their bytes.
TEST(SurveyManifest, SurvivesALineCutShort) {
    scratch_dir dir;
    const survey_inputs inputs = write_inputs(dir, {"a.sgy", "b.sgy"});
    const std::vector<std::string> list = with(inputs.names, {"out/"});
    ASSERT_EQ(run_with(dir.path(), list).status, 0);
    const std::string whole = text_of(dir / "out/tarnvik-manifest.jsonl");
    const std::string cut = whole + whole.substr(0, 100);
    write_file(dir / "out/tarnvik-manifest.jsonl", bytes(cut.begin(), cut.end()));
    const run_result repaired = run_with(dir.path(), list);
    EXPECT_EQ(repaired.status, 0) << repaired.err;
    EXPECT_EQ(repaired.err,
              "tarnvik: out/tarnvik-manifest.jsonl: its last line was cut short (100 bytes, by a "
              "run that did not end): the piece is cut away\n"
              "tarnvik: 0 converted, 0 failed, 0 refused, 2 skipped as done\n");
    EXPECT_EQ(text_of(dir / "out/tarnvik-manifest.jsonl"), whole);
    EXPECT_EQ(run_with(dir.path(), list).err,
              "tarnvik: 0 converted, 0 failed, 0 refused, 2 skipped as done\n");
    // A whole last line without its line break is ended, not cut away.
    const std::string unended = whole.substr(0, whole.size() - 1);
    write_file(dir / "out/tarnvik-manifest.jsonl", bytes(unended.begin(), unended.end()));
    EXPECT_EQ(run_with(dir.path(), list).err,
              "tarnvik: out/tarnvik-manifest.jsonl: its last line had no line break: one is "
              "added\n"
              "tarnvik: 0 converted, 0 failed, 0 refused, 2 skipped as done\n");
    EXPECT_EQ(text_of(dir / "out/tarnvik-manifest.jsonl"), whole);

    if (testing_windows_build()) {
        return;  // the full disk is the POSIX shim's
    }
    // Where the line break finds no room, the line stays as it is.
    write_file(dir / "out/tarnvik-manifest.jsonl", bytes(unended.begin(), unended.end()));
    run_options no_break;
    no_break.shim = true;
    no_break.environment = {"TARNVIK_SHIM_FULL_AFTER=tarnvik-manifest.jsonl:0"};
    const run_result unbroken = run_with(dir.path(), list, no_break);
    EXPECT_EQ(unbroken.status, 1);
    EXPECT_EQ(unbroken.err,
              "tarnvik: cannot write out/tarnvik-manifest.jsonl: No space left on device\n");
    EXPECT_EQ(text_of(dir / "out/tarnvik-manifest.jsonl"), unended);
    fs::remove_all(dir / "out");
    run_options full;
    full.shim = true;
    full.environment = {"TARNVIK_SHIM_FULL_AFTER=tarnvik-manifest.jsonl:100"};
    const run_result no_room = run_with(dir.path(), with({"-q"}, list), full);
    EXPECT_EQ(no_room.status, 1);
    EXPECT_EQ(no_room.err,
              "tarnvik: cannot write out/tarnvik-manifest.jsonl: No space left on device\n"
              "tarnvik: 2 converted, 0 failed, 0 refused, 0 skipped as done\n");
    EXPECT_EQ(text_of(dir / "out/tarnvik-manifest.jsonl"), "");
    const run_result taken = run_with(dir.path(), list);
    EXPECT_EQ(taken.status, 0) << taken.err;
    EXPECT_EQ(taken.out,
              "a.sgy: 4 traces converted into out/a.varn, which held them already; 1056 bytes\n"
              "b.sgy: 5 traces converted into out/b.varn, which held them already; 1320 bytes\n");
    EXPECT_EQ(run_inspect(dir.path(), {"out"}).status, 0);
}

// A run killed outright leaves the lines of the inputs it ended in the
// manifest, written as each ended, and its output being made in a folder
// of its own, which tarnvik-inspect tells of and the next run clears.
TEST(SurveyManifest, AKilledRunLeavesItsLinesAndNothingHalfMade) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the kill comes through the POSIX shim";
    }
    scratch_dir dir;
    const survey_inputs inputs = write_inputs(dir, {"a.sgy", "b.sgy", "c.sgy"});
    const std::vector<std::string> list = with(inputs.names, {"out/"});
    run_options kill;
    kill.shim = true;
    kill.environment = {"TARNVIK_SHIM_KILL_AT_WRITE_OF=b.varn:1"};
    const run_result killed = run_with(dir.path(), with({"-q", "-j", "1"}, list), kill);
    EXPECT_EQ(killed.status, 128 + SIGKILL);
    const std::vector<manifest_entry> lines = manifest_in(dir / "out/tarnvik-manifest.jsonl");
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0].input, "a.sgy");
    EXPECT_EQ(temporaries_in(dir / "out"), std::vector<std::string>{"b.varn"});
    const program_result left = run_inspect(dir.path(), {"out"});
    EXPECT_NE(left.out.find("Left:     1 temporary file (0 bytes) of runs that did not end, "
                            "which the next run removes\n"),
              std::string::npos)
        << left.out;

    const run_result resumed = run_with(dir.path(), list);
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(resumed.err, "tarnvik: 2 converted, 0 failed, 0 refused, 1 skipped as done\n");
    EXPECT_EQ(strays_in(dir / "out"), std::vector<std::string>{});
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read_file(dir / ("out/" + inputs.names[i].substr(0, 1) + ".varn")),
                  inputs.expected[i]);
    }
}

// The end of the survey's own steps counts: a sync of the outputs that
// fails, or a standard output that cannot be written, ends with status 1
// and the system's reason, in both forms, as the one-file command does.
TEST(SurveyEnds, FailuresOfItsOwnStepsEndWithStatusOne) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the failures come through the POSIX shim and /dev/full";
    }
    scratch_dir dir;
    const survey_inputs inputs = write_inputs(dir, {"a.sgy", "b.sgy"});
    run_options no_sync;
    no_sync.shim = true;
    no_sync.environment = {"TARNVIK_SHIM_FAIL_SYNCFS=5"};
    const run_result unsynced =
        run_with(dir.path(), with({"-q"}, with(inputs.names, {"out/"})), no_sync);
    EXPECT_EQ(unsynced.status, 1);
    EXPECT_EQ(unsynced.err,
              "tarnvik: cannot sync the outputs in out/: Input/output error\n"
              "tarnvik: 2 converted, 0 failed, 0 refused, 0 skipped as done\n");

    run_options full;
    full.output_to = "/dev/full";
    const run_result folder = run_with(dir.path(), with(inputs.names, {"full/"}), full);
    EXPECT_EQ(folder.status, 1);
    EXPECT_EQ(folder.err,
              "tarnvik: cannot write standard output: No space left on device\n"
              "tarnvik: 2 converted, 0 failed, 0 refused, 0 skipped as done\n");
    const run_result joined = run_with(dir.path(), with(inputs.names, {"all.varn"}), full);
    EXPECT_EQ(joined.status, 1);
    EXPECT_EQ(joined.err,
              "tarnvik: cannot write standard output: No space left on device\n"
              "tarnvik: 2 joined, 0 failed, 0 refused, 0 skipped as done\n");
    const run_result one = run_with(dir.path(), {"a.sgy", "one.varn"}, full);
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(one.err, "tarnvik: cannot write standard output: No space left on device\n");
    EXPECT_EQ(read_file(dir / "one.varn"), inputs.expected[0]);
    const run_result help = run_with(dir.path(), {"--help"}, full);
    EXPECT_EQ(help.status, 1);
    EXPECT_EQ(help.err, "tarnvik: cannot write standard output: No space left on device\n");
}

// Where the process may open few files (ulimit -n), the survey converts
// fewer inputs at once, and says so once; every input converts.
TEST(SurveyEnds, FewerJobsWhereFewFilesMayBeOpen) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the limit is a POSIX one";
    }
    scratch_dir dir;
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        names.push_back("in" + std::to_string(i) + ".sgy");
        write_file(dir / names.back(), segy_input(2, i));
    }
    run_options few;
    few.open_files_limit = 64;
    const run_result run =
        run_with(dir.path(), with({"-q", "-j", "64"}, with(names, {"out/"})), few);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err,
              "tarnvik: at most 64 files may be open at once (ulimit -n): converting 8 inputs at "
              "once\n"
              "tarnvik: 40 converted, 0 failed, 0 refused, 0 skipped as done\n");
}

// A reason is the whole message, though the input's name holds a line
// break.
TEST(SurveyEnds, AReasonKeepsANameOfTwoLines) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "Windows names hold no line break";
    }
    scratch_dir dir;
    write_file(dir / "new\nline.sgy", bytes(10, 0));
    const run_result run = run_with(dir.path(), {"new\nline.sgy", "out/"});
    EXPECT_EQ(run.status, 1);
    const std::vector<manifest_entry> lines = manifest_in(dir / "out/tarnvik-manifest.jsonl");
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0].reason,
              "new\nline.sgy cannot be converted: at 10 bytes it is shorter than a SEG-Y reel "
              "header (3600 bytes)");
}

// The joined form never writes its text into OUTPUT: with standard output
// as OUTPUT (a file) the lines go to standard error; a pipe or a device as
// OUTPUT is refused before anything is made, as no manifest can stand
// beside it.
TEST(SurveyJoined, KeepsItsTextOutOfOutput) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "/dev/stdout is a POSIX name";
    }
    scratch_dir dir;
    const survey_inputs inputs = write_inputs(dir, {"a.sgy", "b.sgy"});
    run_options into_file;
    into_file.output_to = (dir / "x.varn").string();
    write_file(dir / "x.varn", {});
    const run_result file = run_with(dir.path(), with(inputs.names, {"/dev/stdout"}), into_file);
    EXPECT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(read_file(dir / "x.varn"), concat(inputs.expected));
    EXPECT_EQ(file.err,
              "a.sgy: 4 traces joined into /dev/stdout at byte 0; 1056 bytes\n"
              "b.sgy: 5 traces joined into /dev/stdout at byte 1056; 1320 bytes\n"
              "tarnvik: 2 joined, 0 failed, 0 refused, 0 skipped as done\n");
    EXPECT_TRUE(fs::exists(dir / "x.varn.manifest.jsonl"));

    // OUTPUT named, and standard output appending to it.
    run_options appending;
    appending.output_to = (dir / "all.varn").string();
    write_file(dir / "all.varn", {});
    const run_result same = run_with(dir.path(), with(inputs.names, {"all.varn"}), appending);
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(read_file(dir / "all.varn"), concat(inputs.expected));

    run_options piped;
    piped.console_closed = true;
    const run_result pipe = run_with(dir.path(), with(inputs.names, {"/dev/stdout"}), piped);
    EXPECT_EQ(pipe.status, 2);
    EXPECT_EQ(pipe.err,
              "tarnvik: /dev/stdout is no regular file (a pipe, a device or a folder): a join "
              "keeps a manifest beside its OUTPUT and cuts OUTPUT back to resume, so it joins "
              "into a file (convert each input into a pipe with the one-file command)\n"
              "Try 'tarnvik --help' for more information.\n");
    EXPECT_FALSE(fs::exists("/dev/stdout.manifest.jsonl"));
}

// A join killed while it adds an input, its first one too, is resumed by
// the same command: the bytes that run added are cut away, said, and the
// join completes to the same bytes.
TEST(SurveyJoined, ResumesAfterAKillInAnInput) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the kill comes through the POSIX shim";
    }
    scratch_dir dir;
    write_file(dir / "big.sgy", long_segy_input());
    const survey_inputs small = write_inputs(dir, {"small.sgy"});
    ASSERT_EQ(run_with(dir.path(), {"-q", "big.sgy", "ref/big.varn"}).status, 0);
    const bytes joined = concat({read_file(dir / "ref/big.varn"), small.expected[0]});
    const std::vector<std::string> arguments = {"-q", "big.sgy", "small.sgy", "all.varn"};
    run_options kill;
    kill.shim = true;
    kill.environment = {"TARNVIK_SHIM_KILL_AT_WRITE_OF=all.varn:2"};
    const run_result killed = run_with(dir.path(), arguments, kill);
    ASSERT_EQ(killed.status, 128 + SIGKILL);
    const std::uint64_t left = fs::file_size(dir / "all.varn");
    ASSERT_GT(left, 0U);
    const run_result resumed = run_with(dir.path(), arguments);
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(resumed.err, "tarnvik: all.varn: the " + std::to_string(left) +
                               " bytes after byte 0, added by a run of this join that did not "
                               "end, are cut away\n"
                               "tarnvik: 2 joined, 0 failed, 0 refused, 0 skipped as done\n");
    EXPECT_EQ(read_file(dir / "all.varn"), joined);
    EXPECT_EQ(run_with(dir.path(), arguments).err,
              "tarnvik: 0 joined, 0 failed, 0 refused, 2 skipped as done\n");
}

// A join never cuts bytes no run of it wrote (an --append of the one-file
// command after it); it checks what it skips, and joins again from an
// input whose bytes are not as recorded (--verify reads them all).
TEST(SurveyJoined, ChecksWhatItSkipsAndCutsOnlyItsOwn) {
    scratch_dir dir;
    const survey_inputs inputs = write_inputs(dir, {"a.sgy", "b.sgy", "c.sgy"});
    const std::vector<std::string> arguments = {"-q", "a.sgy", "b.sgy", "all.varn"};
    ASSERT_EQ(run_with(dir.path(), arguments).status, 0);
    const bytes two = concat({inputs.expected[0], inputs.expected[1]});
    ASSERT_EQ(run_with(dir.path(), {"-q", "--append", "c.sgy", "all.varn"}).status, 0);
    const run_result appended = run_with(dir.path(), arguments);
    EXPECT_EQ(appended.status, 1);
    EXPECT_EQ(appended.err,
              "tarnvik: all.varn holds 1584 bytes after byte 2376, where the inputs its manifest "
              "records end, that no run of this join wrote: nothing converted (remove them, or "
              "join into another OUTPUT)\n");
    EXPECT_EQ(read_file(dir / "all.varn"), concat(inputs.expected));
    fs::resize_file(dir / "all.varn", two.size());

    // A byte of b.sgy's part changed, OUTPUT's time with it.
    bytes edited = two;
    edited[1056 + 300] ^= 1;
    write_file(dir / "all.varn", edited);
    const run_result checked = run_with(dir.path(), arguments);
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_EQ(checked.err,
              "tarnvik: all.varn: the bytes of b.sgy (from byte 1056) are not as its manifest "
              "records them: joined again from there\n"
              "tarnvik: 1 joined, 0 failed, 0 refused, 1 skipped as done\n");
    EXPECT_EQ(read_file(dir / "all.varn"), two);

    // The same change with OUTPUT's time kept: only --verify reads it.
    const auto time = fs::last_write_time(dir / "all.varn");
    write_file(dir / "all.varn", edited);
    fs::last_write_time(dir / "all.varn", time);
    EXPECT_EQ(run_with(dir.path(), arguments).err,
              "tarnvik: 0 joined, 0 failed, 0 refused, 2 skipped as done\n");
    const run_result verified = run_with(dir.path(), with({"--verify"}, arguments));
    EXPECT_EQ(verified.status, 0) << verified.err;
    EXPECT_EQ(summary_line(verified),
              "tarnvik: 1 joined, 0 failed, 0 refused, 1 skipped as done\n");
    EXPECT_EQ(read_file(dir / "all.varn"), two);
    EXPECT_EQ(run_with(dir.path(), arguments).err,
              "tarnvik: 0 joined, 0 failed, 0 refused, 2 skipped as done\n");
}

}  // namespace
}  // namespace tarnvik::testing
