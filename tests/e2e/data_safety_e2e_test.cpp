// What a run does to the files it is given, at the edges: the longest
// names, two runs on one file, a name that leads elsewhere by the time the
// input is replaced, what a file carries besides its bytes, and the
// reasons behind failures.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/dialogue_text.hpp"
#include "support/run_binary.hpp"
#include "support/segy_builder.hpp"

namespace tarnvik::testing {
namespace {

namespace fs = std::filesystem;

bytes input_of(int traces) {
    std::vector<segy_trace> list;
    for (int t = 1; t <= traces; ++t) {
        list.push_back(make_trace(t, 2, 4000, ibm_samples({0x41100000, 0xC276A000})));
    }
    return segy_file({2, 4000, 1}, list);
}

// The conversion of `input` in place under a short name, for comparison.
bytes converted(const bytes& input) {
    scratch_dir dir;
    write_file(dir / "in.sgy", input);
    const run_result run = run_tarnvik(dir.path(), "\nin.sgy\n0\n\nin.sgy\ny\nn\nn\nn\n0\n");
    EXPECT_EQ(run.status, 0) << run.out;
    return read_file(dir / "in.sgy");
}

// Directories nested below `top` so that `depth` levels of `segment`-byte
// names and a file name make a relative name of exactly `length` bytes.
// Paths this long cannot be given whole to the system from the test's own
// directory, so everything goes one directory at a time.
struct deep_name {
    std::string name;  // relative to top
    int depth = 0;
    std::string segment;
    std::string file;
};

deep_name make_deep_name(std::size_t length) {
    deep_name deep;
    deep.segment = std::string(200, 'd');
    while (static_cast<std::size_t>(deep.depth + 1) * (deep.segment.size() + 1) + 50 <= length) {
        ++deep.depth;
    }
    for (int i = 0; i < deep.depth; ++i) {
        deep.name += deep.segment + "/";
    }
    deep.file = std::string(length - deep.name.size(), 'f');
    deep.name += deep.file;
    return deep;
}

// Opens (making them when asked) the nested directories; returns the
// innermost one.
int open_deep_directory(const fs::path& top, const deep_name& deep, bool make) {
    int at = open(top.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < deep.depth && at >= 0; ++i) {
        if (make) {
            mkdirat(at, deep.segment.c_str(), 0755);
        }
        const int next = openat(at, deep.segment.c_str(), O_RDONLY | O_DIRECTORY);
        close(at);
        at = next;
    }
    return at;
}

bytes read_at(int directory, const std::string& name) {
    bytes content;
    const int fd = openat(directory, name.c_str(), O_RDONLY);
    std::uint8_t block[4096];
    for (ssize_t got = 0; fd >= 0 && (got = read(fd, block, sizeof block)) > 0;) {
        content.insert(content.end(), block, block + got);
    }
    if (fd >= 0) {
        close(fd);
    }
    return content;
}

std::vector<std::string> names_at(int directory) {
    std::vector<std::string> names;
    const int copy = dup(directory);
    DIR* listing = fdopendir(copy);
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(listing);
    return names;
}

// Removes the nested directories from the innermost out.
void remove_deep(const fs::path& top, const deep_name& deep) {
    for (int level = deep.depth; level > 0; --level) {
        deep_name upper = deep;
        upper.depth = level - 1;
        const int parent = open_deep_directory(top, upper, false);
        const int inner = openat(parent, deep.segment.c_str(), O_RDONLY | O_DIRECTORY);
        for (const std::string& name : names_at(inner)) {
            unlinkat(inner, name.c_str(), 0);
        }
        close(inner);
        unlinkat(parent, deep.segment.c_str(), AT_REMOVEDIR);
        close(parent);
    }
}

std::string wine_drive_link() {
    const char* prefix = std::getenv("WINEPREFIX");
    const char* home = std::getenv("HOME");
    const std::string root =
        prefix != nullptr ? prefix : std::string(home != nullptr ? home : "") + "/.wine";
    return root + "/dosdevices/z:";
}

// Any name the dialogue takes converts in place and appended: the longest
// path (4095 bytes) and the longest name of one entry (255 bytes), with no
// temporary file left behind.
TEST(LongNames, TheLongestNamesConvertInPlaceAndAppended) {
    const bytes input = input_of(3);
    const bytes expected = converted(input);
    for (const std::size_t longest : {std::size_t{4095}, std::size_t{255}}) {
        for (const bool in_place : {true, false}) {
            SCOPED_TRACE(in_place);
            scratch_dir dir;
            // Wine hands every name to Linux as one path through its drive
            // link ($WINEPREFIX/dosdevices/z:), which cannot pass 4095
            // bytes: there the name is as long as that allows, far beyond
            // the 260 characters of a plain Windows path.
            const std::size_t length = testing_windows_build()
                                           ? std::min(longest, 4095 - wine_drive_link().size() -
                                                                   dir.path().string().size() - 1)
                                           : longest;
            SCOPED_TRACE(length);
            const deep_name deep = make_deep_name(length);
            ASSERT_EQ(deep.name.size(), length);
            const int directory = open_deep_directory(dir.path(), deep, true);
            ASSERT_GE(directory, 0);
            const int fd = openat(directory, deep.file.c_str(), O_WRONLY | O_CREAT, 0644);
            ASSERT_EQ(write(fd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
            close(fd);
            const std::string output = in_place ? deep.name + "\ny" : "out.varn";
            const run_result run =
                run_tarnvik(dir.path(), "\n" + deep.name + "\n0\n\n" + output + "\nn\nn\nn\n0\n");
            EXPECT_EQ(run.status, 0) << run.out.substr(run.out.size() - 200);
            if (in_place) {
                EXPECT_EQ(read_at(directory, deep.file), expected);
                EXPECT_EQ(names_at(directory), std::vector<std::string>{deep.file});
            } else {
                EXPECT_EQ(read_file(dir / "out.varn"), expected);
            }
            close(directory);
            remove_deep(dir.path(), deep);
        }
    }
}

// A second run cannot write a file a run is writing: it says so and ends
// with status 1, leaving the file to the first, which then ends well.
TEST(TwoRuns, ASecondRunCannotWriteAFileARunIsWriting) {
    const bytes input = input_of(3);
    const std::string before_output = banner + input_prompt + reel_summary_text(2, 1, 4000) +
                                      data_type_prompt + override_prompt(1) + output_prompt;
    struct second_run {
        const char* what;
        std::string answers;
        std::string ending;
    };
    struct first_run {
        const char* what;
        std::string answers;  // up to the distance question
        const char* written;  // the file it writes
        std::vector<second_run> seconds;
    };
    const first_run firsts[] = {
        {"appending",
         "\nin.sgy\n0\n\nout.varn\n",
         "out.varn",
         {{"appending", "\nother.sgy\n0\n\nout.varn\nn\nn\nn\n0\n",
           appending_to("out.varn") + "Output file out.varn is in use by another conversion\n"}}},
        {"in place",
         "\nin.sgy\n0\n\nin.sgy\ny\n",
         "in.sgy",
         {{"in place", "\nin.sgy\n0\n\nin.sgy\ny\nn\nn\nn\n0\n",
           same_file_warning + "Cannot convert in.sgy in place: it is in use by another "
                               "conversion\n"},
          {"appending to it", "\nother.sgy\n0\n\nin.sgy\nn\nn\nn\n0\n",
           appending_to("in.sgy") + "Output file in.sgy is in use by another conversion\n"}}},
    };
    for (const first_run& first : firsts) {
        SCOPED_TRACE(first.what);
        scratch_dir dir;
        write_file(dir / "in.sgy", input);
        write_file(dir / "other.sgy", input);
        live_run run = start_live(dir.path());
        answer(run, first.answers);
        ASSERT_TRUE(wait_for_prompt(run, distance_prompt));
        const bytes held = read_file(dir / first.written);
        for (const second_run& second : first.seconds) {
            SCOPED_TRACE(second.what);
            const run_result refused = run_tarnvik(dir.path(), second.answers);
            EXPECT_EQ(refused.out, before_output + second.ending);
            EXPECT_EQ(refused.status, 1);
            EXPECT_EQ(read_file(dir / first.written), held);
        }
        const run_result finished = finish_live(run, "n\nn\nn\n0\n");
        EXPECT_EQ(finished.status, 0) << finished.out;
        EXPECT_EQ(read_file(dir / first.written), converted(input));
    }
}

// In place, the file replaced is the file read: a name pointed elsewhere
// at the confirmation prompt does not carry the conversion there, and a
// newer file put in the input's place is kept.
TEST(InPlace, OnlyTheFileReadIsReplaced) {
    const bytes input = input_of(2);
    const bytes other = input_of(5);
    {
        SCOPED_TRACE("a symbolic link pointed elsewhere");
        scratch_dir dir;
        write_file(dir / "a.sgy", input);
        write_file(dir / "b.sgy", other);
        fs::create_symlink("a.sgy", dir / "link.sgy");
        live_run run = start_live(dir.path());
        answer(run, "\nlink.sgy\n0\n\nlink.sgy\n");
        ASSERT_TRUE(wait_for_prompt(run, same_file_warning));
        fs::remove(dir / "link.sgy");
        fs::create_symlink("b.sgy", dir / "link.sgy");
        const run_result finished = finish_live(run, "y\nn\nn\nn\n0\n");
        EXPECT_EQ(finished.status, 0) << finished.out;
        EXPECT_EQ(read_file(dir / "a.sgy"), converted(input));
        EXPECT_EQ(read_file(dir / "b.sgy"), other);
        EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"a.sgy", "b.sgy", "link.sgy"}));
    }
    {
        SCOPED_TRACE("a newer file renamed over the input");
        scratch_dir dir;
        write_file(dir / "in.sgy", input);
        live_run run = start_live(dir.path());
        answer(run, "\nin.sgy\n0\n\nin.sgy\n");
        ASSERT_TRUE(wait_for_prompt(run, same_file_warning));
        write_file(dir / "newer.sgy", other);
        fs::rename(dir / "newer.sgy", dir / "in.sgy");
        const run_result finished = finish_live(run, "y\nn\nn\nn\n0\n");
        EXPECT_TRUE(finished.out.ends_with(
            "Cannot replace in.sgy with the converted data: the name no longer leads to the "
            "file read\n"))
            << finished.out;
        EXPECT_EQ(finished.status, 1);
        EXPECT_EQ(read_file(dir / "in.sgy"), other);
        EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"in.sgy"});
    }
}

const std::string in_place_answers = "\nin.sgy\n0\n\nin.sgy\ny\nn\nn\nn\n0\n";

// Waits (up to the run's deadline) until `path` exists.
bool wait_for_file(const fs::path& path) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(run_deadline_seconds);
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A run given `answers` that the shim holds at the moment `pause` names
// (TARNVIK_SHIM_PAUSE, _CUT or _LOCK) until the test lets it go on, or
// the shim's own half minute has passed.
class paused_run {
public:
    paused_run(const fs::path& dir, const std::string& pause, const std::string& answers,
               const std::vector<std::string>& arguments = {}) {
        run_options options;
        options.shim = true;
        options.environment = {pause + "=" + control_.path().string()};
        options.arguments = arguments;
        run_ = start_live(dir, options);
        answer(run_, answers);
    }
    // Waits until the run stands at the moment.
    bool reached() const {
        return wait_for_file(control_ / "paused");
    }
    // Lets it go on and waits for its end.
    run_result resume() {
        write_file(control_ / "resume", {});
        return finish_live(run_);
    }

private:
    scratch_dir control_;
    live_run run_;
};

// In place, the input stays locked until the converted file stands in its
// place: a run that would append to it in the last instant, while the
// converted file is synced and renamed, is refused, and nothing it could
// have written is thrown away by the rename.
TEST(TwoRuns, InPlaceHoldsTheInputUntilItIsReplaced) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the moment before the replacement is reached through the POSIX shim";
    }
    const bytes input = input_of(3);
    scratch_dir dir;
    write_file(dir / "in.sgy", input);
    write_file(dir / "other.sgy", input);
    paused_run first(dir.path(), "TARNVIK_SHIM_PAUSE", in_place_answers);
    ASSERT_TRUE(first.reached());
    const run_result second = run_tarnvik(dir.path(), "\nother.sgy\n0\n\nin.sgy\nn\nn\nn\n0\n");
    EXPECT_TRUE(second.out.ends_with(appending_to("in.sgy") +
                                     "Output file in.sgy is in use by another conversion\n"))
        << second.out;
    EXPECT_EQ(second.status, 1);
    const run_result finished = first.resume();
    EXPECT_EQ(finished.status, 0) << finished.out;
    EXPECT_EQ(read_file(dir / "in.sgy"), converted(input));
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"in.sgy", "other.sgy"}));
}

// A run appending to a file that a run converting it in place replaces
// between the opening and the lock appends to the converted file, not to
// the one it replaced, which is gone with everything written to it.
TEST(TwoRuns, AppendingFollowsAFileReplacedBeforeTheLock) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the moments before the lock and the replacement are reached through "
                        "the POSIX shim";
    }
    const bytes input = input_of(3);
    const bytes other = input_of(5);
    scratch_dir dir;
    write_file(dir / "in.sgy", input);
    write_file(dir / "other.sgy", other);
    paused_run first(dir.path(), "TARNVIK_SHIM_PAUSE", in_place_answers);
    ASSERT_TRUE(first.reached());
    paused_run second(dir.path(), "TARNVIK_SHIM_PAUSE_LOCK",
                      "\nother.sgy\n0\n\nin.sgy\nn\nn\nn\n0\n");
    ASSERT_TRUE(second.reached());
    const run_result replaced = first.resume();
    EXPECT_EQ(replaced.status, 0) << replaced.out;
    const run_result appended = second.resume();
    EXPECT_EQ(appended.status, 0) << appended.out;
    EXPECT_EQ(read_file(dir / "in.sgy"), concat({converted(input), converted(other)}));
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"in.sgy", "other.sgy"}));
}

// An output in append mode stays locked until it is cut to the traces the
// run wrote: a run that would append to it in that instant is refused,
// and nothing it could have written is cut away.
TEST(TwoRuns, AnOutputStaysLockedUntilItIsCut) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the moment before the cut is reached through the POSIX shim";
    }
    const bytes input = input_of(3);
    scratch_dir dir;
    write_file(dir / "in.sgy", input);
    write_file(dir / "other.sgy", input);
    paused_run first(dir.path(), "TARNVIK_SHIM_PAUSE_CUT", "\nin.sgy\n0\n\nout.varn\nn\nn\nn\n0\n");
    ASSERT_TRUE(first.reached());
    const run_result second = run_tarnvik(dir.path(), "\nother.sgy\n0\n\nout.varn\nn\nn\nn\n0\n");
    EXPECT_TRUE(second.out.ends_with(appending_to("out.varn") +
                                     "Output file out.varn is in use by another conversion\n"))
        << second.out;
    EXPECT_EQ(second.status, 1);
    const run_result finished = first.resume();
    EXPECT_EQ(finished.status, 0) << finished.out;
    EXPECT_EQ(read_file(dir / "out.varn"), converted(input));
}

// An output removed, or another file put under its name, while the run
// writes it is not cut at the end, and what the name leads to is left
// alone: the run says it could not reopen the output, and ends as such a
// run does in each front end, 255 in the dialogue and 1 on the command
// line, whose statuses are 0, 1 and 2.
TEST(FinalCut, AnOutputGoneBeforeTheCutIsSaidWithItsOwnStatus) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the moment before the output is written is reached through the POSIX "
                        "shim";
    }
    const bytes input = input_of(3);
    struct gone_case {
        const char* what;
        bool command_line;
        bool replaced;
        std::string reason;
        int status;
    };
    const gone_case cases[] = {
        {"dialogue, removed", false, false, "No such file or directory", 255},
        {"dialogue, replaced", false, true, "it is no longer the file written", 255},
        {"command line, removed", true, false, "No such file or directory", 1},
        {"command line, replaced", true, true, "it is no longer the file written", 1},
    };
    const bytes other = {9, 9, 9};
    for (const gone_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        write_file(dir / "in.sgy", input);
        const std::vector<std::string> arguments =
            c.command_line ? std::vector<std::string>{"in.sgy", "out.varn"}
                           : std::vector<std::string>{};
        paused_run run(dir.path(), "TARNVIK_SHIM_PAUSE_WRITE",
                       c.command_line ? "" : "\nin.sgy\n0\n\nout.varn\nn\nn\nn\n0\n", arguments);
        ASSERT_TRUE(run.reached());
        ASSERT_TRUE(fs::exists(dir / "out.varn"));
        fs::remove(dir / "out.varn");
        if (c.replaced) {
            write_file(dir / "other.varn", other);
            fs::rename(dir / "other.varn", dir / "out.varn");
        }
        const run_result ended = run.resume();
        const std::string said =
            "Cannot reopen output file out.varn to set its length: " + c.reason + "\n";
        if (c.command_line) {
            EXPECT_EQ(ended.out, "");
            EXPECT_EQ(ended.err, said);
        } else {
            EXPECT_TRUE(ended.out.ends_with(said)) << ended.out;
        }
        EXPECT_EQ(ended.status, c.status);
        EXPECT_FALSE(ended.ended_by_signal);
        if (c.replaced) {
            EXPECT_EQ(read_file(dir / "out.varn"), other);
        }
        EXPECT_EQ(files_in(dir.path()), c.replaced
                                            ? (std::vector<std::string>{"in.sgy", "out.varn"})
                                            : std::vector<std::string>{"in.sgy"});
    }
}

// A file with other names (hard links) is not converted in place, whether
// the output names it by another of them or by the input's own: the other
// names would keep the old contents. The run refuses before converting,
// with the reason, and leaves every name as it was.
TEST(InPlace, AFileWithOtherNamesIsRefusedBeforeConverting) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "hard links are made here with the POSIX call";
    }
    const bytes input = input_of(3);
    struct linked_case {
        const char* what;
        std::vector<std::string> links;  // more names of a.sgy
        std::vector<std::string> arguments;
        std::string answers;
        std::string refusal;
    };
    const std::string two_names =
        "Cannot convert a.sgy in place: it has 2 names (hard links), and the others would keep "
        "the old contents\n";
    const linked_case cases[] = {
        {"command line, the output by another name",
         {"b.sgy"},
         {"--in-place", "a.sgy", "b.sgy"},
         "",
         two_names},
        {"command line, the output by the same name",
         {"b.sgy", "c.sgy"},
         {"--in-place", "a.sgy", "a.sgy"},
         "",
         "Cannot convert a.sgy in place: it has 3 names (hard links), and the others would keep "
         "the old contents\n"},
        {"dialogue, the output by another name",
         {"b.sgy"},
         {},
         "\na.sgy\n0\n\nb.sgy\ny\n",
         two_names},
    };
    for (const linked_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        write_file(dir / "a.sgy", input);
        std::vector<std::string> names = {"a.sgy"};
        for (const std::string& link : c.links) {
            fs::create_hard_link(dir / "a.sgy", dir / link);
            names.push_back(link);
        }
        run_options options;
        options.arguments = c.arguments;
        const run_result run = run_tarnvik(dir.path(), c.answers, options);
        EXPECT_EQ(run.status, 1);
        if (c.arguments.empty()) {
            EXPECT_TRUE(run.out.ends_with(output_prompt + same_file_warning + c.refusal))
                << run.out;
        } else {
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, c.refusal);
        }
        EXPECT_EQ(files_in(dir.path()), names);
        for (const std::string& name : names) {
            EXPECT_EQ(read_file(dir / name), input) << name;
        }
    }
}

// A file renamed into the input's name in the very instant before the
// replacement is not replaced: the converted file and the name's file
// change places in one step, and the file that came out is put back when
// it is not the one read. On a file system without that exchange, the
// name is checked before the converted file is renamed over it.
TEST(InPlace, AFileSwappedInJustBeforeTheReplacementIsKept) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the moment before the replacement is reached through the POSIX shim";
    }
    const bytes input = input_of(2);
    const bytes newer = input_of(5);
    for (const bool exchange : {true, false}) {
        SCOPED_TRACE(exchange ? "names exchanged" : "no exchange of names");
        scratch_dir dir;
        write_file(dir / "in.sgy", input);
        write_file(dir / "newer.sgy", newer);
        run_options options;
        options.shim = true;
        options.environment = {"TARNVIK_SHIM_SWAP=newer.sgy:in.sgy"};
        if (!exchange) {
            options.environment.push_back("TARNVIK_SHIM_NO_EXCHANGE=1");
        }
        const run_result run = run_tarnvik(dir.path(), in_place_answers, options);
        EXPECT_TRUE(run.out.ends_with(
            "Cannot replace in.sgy with the converted data: the name no longer leads to the file "
            "read\n"))
            << run.out;
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(read_file(dir / "in.sgy"), newer);
        EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"in.sgy"});
    }
}

// A file the replacement leaves behind is named, with where it is, and
// the run ends with status 1: the original that could not be removed after
// the exchange, or a file swapped into the name meanwhile that could not
// be put back (the converted data then stands under the name after all).
TEST(InPlace, WhatIsLeftBehindIsNamed) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the failures are injected through the POSIX shim";
    }
    const bytes input = input_of(2);
    const bytes newer = input_of(5);
    struct left_case {
        const char* what;
        std::vector<std::string> environment;
        std::string console_ending;  // empty: the console says nothing of it
        std::string said;            // on standard error, before the name left
        std::string said_after;
        const bytes& left;  // the contents of the file left behind
    };
    const left_case cases[] = {
        {"the original cannot be removed",
         {"TARNVIK_SHIM_FAIL_UNLINK=" + std::to_string(EIO)},
         "",
         "tarnvik: in.sgy now holds the converted data, but its old contents could not be "
         "removed: they are left beside it as ",
         ": Input/output error\n",
         input},
        {"a file swapped in cannot be put back",
         {"TARNVIK_SHIM_SWAP=newer.sgy:in.sgy",
          "TARNVIK_SHIM_FAIL_SECOND_EXCHANGE=" + std::to_string(EIO)},
         "Cannot replace in.sgy with the converted data: Input/output error\n",
         "tarnvik: in.sgy holds the converted data after all: the file put under its name "
         "meanwhile could not be put back, and is left beside it as ",
         "\n",
         newer},
    };
    for (const left_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        write_file(dir / "in.sgy", input);
        write_file(dir / "newer.sgy", newer);
        run_options options;
        options.shim = true;
        options.environment = c.environment;
        const run_result run = run_tarnvik(dir.path(), in_place_answers, options);
        if (c.console_ending.empty()) {
            EXPECT_EQ(run.out.find("Cannot replace"), std::string::npos) << run.out;
        } else {
            EXPECT_TRUE(run.out.ends_with(c.console_ending)) << run.out;
        }
        EXPECT_EQ(run.status, 1);
        std::vector<std::string> names = files_in(dir.path());
        std::erase(names, "newer.sgy");
        ASSERT_EQ(names.size(), 2u);
        const std::string hidden = names[0];
        EXPECT_TRUE(hidden.starts_with(".tarnvik-")) << hidden;
        EXPECT_EQ(names[1], "in.sgy");
        EXPECT_EQ(run.err, c.said + hidden + c.said_after);
        EXPECT_EQ(read_file(dir / "in.sgy"), converted(input));
        EXPECT_EQ(read_file(dir / hidden), c.left);
    }
}

// The replacement is made durable: the converted file is synced before it
// takes the input's name, and the directory after, whether the names are
// exchanged or the file renamed over the input; a directory that cannot
// be synced is said, with status 1, the converted data in place.
TEST(InPlace, TheReplacementIsSyncedToDisk) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "the syncs are observed through the POSIX shim";
    }
    const bytes input = input_of(2);
    struct sync_case {
        const char* what;
        bool failing;
        bool exchange;
    };
    constexpr sync_case cases[] = {
        {"every sync succeeds", false, true},
        {"the directory's sync fails", true, true},
        {"every sync succeeds, no exchange of names", false, false},
        {"the directory's sync fails, no exchange of names", true, false},
    };
    for (const auto& [what, failing, exchange] : cases) {
        SCOPED_TRACE(what);
        scratch_dir dir;
        scratch_dir control;
        write_file(dir / "in.sgy", input);
        run_options options;
        options.shim = true;
        options.environment = {"TARNVIK_SHIM_LOG=" + (control / "calls").string()};
        if (failing) {
            options.environment.push_back("TARNVIK_SHIM_FAIL_DIRECTORY_SYNC=" +
                                          std::to_string(EIO));
        }
        if (!exchange) {
            options.environment.push_back("TARNVIK_SHIM_NO_EXCHANGE=1");
        }
        const run_result run = run_tarnvik(dir.path(), in_place_answers, options);
        const bytes calls = read_file(control / "calls");
        EXPECT_EQ(std::string(calls.begin(), calls.end()), "fsync file\nrename\nfsync directory\n");
        EXPECT_EQ(read_file(dir / "in.sgy"), converted(input));
        EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"in.sgy"});
        if (failing) {
            EXPECT_TRUE(run.out.ends_with(
                "in.sgy now holds the converted data, but it may not survive a crash: its "
                "directory cannot be synced: Input/output error\n"))
                << run.out;
            EXPECT_EQ(run.status, 1);
        } else {
            EXPECT_EQ(run.status, 0) << run.out;
        }
    }
}

// Two file systems may give their files the same inode numbers: a name on
// one is never taken for the input on the other. Two fresh memory file
// systems number their first files alike.
TEST(InPlace, TheSameInodeOnAnotherFileSystemIsAnotherFile) {
    if (testing_windows_build() || geteuid() != 0) {
        GTEST_SKIP() << "file systems are mounted by root on Linux";
    }
    scratch_dir dir;
    const fs::path first = dir / "first";
    const fs::path second = dir / "second";
    fs::create_directories(first);
    fs::create_directories(second);
    // Unmounted at the end of the test, however it ends.
    struct mounted {
        fs::path at;
        bool ok = false;
        explicit mounted(const fs::path& where) : at(where) {
            ok = mount("tarnvik-test", at.c_str(), "tmpfs", 0, "size=4m") == 0;
        }
        ~mounted() {
            if (ok) {
                umount2(at.c_str(), MNT_DETACH);
            }
        }
        mounted(const mounted&) = delete;
        mounted& operator=(const mounted&) = delete;
    };
    const mounted first_system(first);
    if (!first_system.ok) {
        GTEST_SKIP() << "this system does not let the tests mount a file system";
    }
    const mounted second_system(second);
    ASSERT_TRUE(second_system.ok);
    const bytes input = input_of(2);
    const bytes held_before = {1, 2, 3, 4, 5};
    write_file(first / "in.sgy", input);
    write_file(second / "out.varn", held_before);
    struct stat in {};
    struct stat out {};
    ASSERT_EQ(stat((first / "in.sgy").c_str(), &in), 0);
    ASSERT_EQ(stat((second / "out.varn").c_str(), &out), 0);
    ASSERT_EQ(in.st_ino, out.st_ino);
    const run_result run =
        run_tarnvik(dir.path(), "\nfirst/in.sgy\n0\n\nsecond/out.varn\nn\nn\nn\n0\n");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find(appending_to("second/out.varn")), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("WARNING"), std::string::npos);
    EXPECT_EQ(read_file(first / "in.sgy"), input);
    bytes expected = held_before;
    const bytes traces = converted(input);
    expected.insert(expected.end(), traces.begin(), traces.end());
    EXPECT_EQ(read_file(second / "out.varn"), expected);
}

// What a file carries besides its bytes stays with it when it is converted
// in place: owner, group, permissions and extended attributes; what cannot
// be kept is said on standard error.
TEST(InPlace, KeepsWhatTheFileCarriesBesidesItsBytes) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "owners and extended attributes are POSIX ones";
    }
    if (unprivileged_user() < 0) {
        GTEST_SKIP() << "files of other users are made as root";
    }
    const bytes input = input_of(2);
    constexpr int nobody = 65534;
    constexpr int other_group = 100;
    struct owner_case {
        const char* what;
        int run_as;  // -1 for the tests' own user (root)
        int owner;
        int group;
        std::string errors;
    };
    const owner_case cases[] = {
        {"another user's file, converted by root", -1, nobody, other_group, ""},
        {"root's file, converted by a member of its group", nobody, 0, other_group,
         "tarnvik: in.sgy: its owner could not be kept: Operation not permitted\n"},
    };
    for (const owner_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        fs::permissions(dir.path(), fs::perms::all);
        write_file(dir / "in.sgy", input);
        ASSERT_EQ(chown((dir / "in.sgy").c_str(), static_cast<uid_t>(c.owner),
                        static_cast<gid_t>(c.group)),
                  0);
        ASSERT_EQ(chmod((dir / "in.sgy").c_str(), 0664), 0);
        const bool attributes =
            setxattr((dir / "in.sgy").c_str(), "user.survey", "north", 5, 0) == 0;
        run_options options;
        options.user = c.run_as;
        options.groups = {other_group};
        const run_result run =
            run_tarnvik(dir.path(), "\nin.sgy\n0\n\nin.sgy\ny\nn\nn\nn\n0\n", options);
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(run.err, c.errors);
        EXPECT_EQ(read_file(dir / "in.sgy"), converted(input));
        struct stat after {};
        ASSERT_EQ(stat((dir / "in.sgy").c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, static_cast<uid_t>(c.run_as >= 0 ? c.run_as : c.owner));
        EXPECT_EQ(after.st_gid, static_cast<gid_t>(c.group));
        EXPECT_EQ(after.st_mode & 07777, 0664u);
        if (attributes) {
            char value[16] = {};
            EXPECT_EQ(getxattr((dir / "in.sgy").c_str(), "user.survey", value, sizeof value), 5);
            EXPECT_STREQ(value, "north");
        }
    }
}

// An access control list as the system stores it (version 2, then entries
// of a tag, rights and id, least significant byte first).
bytes access_list(const std::vector<std::array<unsigned, 3>>& entries) {
    bytes list = {2, 0, 0, 0};
    for (const auto& [tag, rights, id] : entries) {
        for (const unsigned value : {tag, rights}) {
            list.push_back(static_cast<std::uint8_t>(value));
            list.push_back(static_cast<std::uint8_t>(value >> 8));
        }
        for (int shift = 0; shift < 32; shift += 8) {
            list.push_back(static_cast<std::uint8_t>(id >> shift));
        }
    }
    return list;
}

// The rights of the entry with `tag` in a stored access control list.
int rights_in(const bytes& list, unsigned tag) {
    for (std::size_t at = 4; at + 8 <= list.size(); at += 8) {
        if ((list[at] | list[at + 1] << 8) == static_cast<int>(tag)) {
            return list[at + 2];
        }
    }
    return -1;
}

// Converted in place by a user who cannot keep its owner and group, a file
// is never more open than it was: the new owner gets no owner's right the
// user did not have, the new group no group's right that others lacked,
// and the set-id bits go; standard error says what was narrowed.
TEST(InPlace, AReplacementIsNeverMoreOpenThanTheOriginal) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "owners and permission bits are POSIX ones";
    }
    if (unprivileged_user() < 0) {
        GTEST_SKIP() << "files of other users are made as root";
    }
    constexpr unsigned nobody = 65534;
    constexpr unsigned acl_user_obj = 0x01, acl_user = 0x02, acl_group_obj = 0x04, acl_mask = 0x10,
                       acl_other = 0x20, no_id = 0xFFFFFFFF;
    const std::string not_kept =
        "tarnvik: in.sgy: its owner could not be kept: Operation not permitted\n"
        "tarnvik: in.sgy: its group could not be kept: Operation not permitted\n";
    {
        SCOPED_TRACE("root:daemon 2676, written by others");
        scratch_dir dir;
        fs::permissions(dir.path(), fs::perms::all);
        write_file(dir / "in.sgy", input_of(2));
        ASSERT_EQ(chown((dir / "in.sgy").c_str(), 0, 1), 0);
        ASSERT_EQ(chmod((dir / "in.sgy").c_str(), 02676), 0);
        run_options options;
        options.user = static_cast<int>(nobody);
        const run_result run = run_tarnvik(dir.path(), in_place_answers, options);
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(run.err, not_kept +
                               "tarnvik: in.sgy: its permissions were narrowed to 0666 (were "
                               "2676), so that no one gains rights they did not have\n");
        struct stat after {};
        ASSERT_EQ(stat((dir / "in.sgy").c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, nobody);
        EXPECT_EQ(after.st_gid, nobody);
        EXPECT_EQ(after.st_mode & 07777, 0666u);
    }
    {
        SCOPED_TRACE("root:root 0760, written by its access control list");
        scratch_dir dir;
        fs::permissions(dir.path(), fs::perms::all);
        write_file(dir / "in.sgy", input_of(2));
        ASSERT_EQ(chmod((dir / "in.sgy").c_str(), 0760), 0);
        const bytes list = access_list({{acl_user_obj, 7, no_id},
                                        {acl_user, 6, nobody},
                                        {acl_group_obj, 6, no_id},
                                        {acl_mask, 6, no_id},
                                        {acl_other, 0, no_id}});
        if (setxattr((dir / "in.sgy").c_str(), "system.posix_acl_access", list.data(), list.size(),
                     0) != 0) {
            GTEST_SKIP() << "this file system keeps no access control lists";
        }
        run_options options;
        options.user = static_cast<int>(nobody);
        const run_result run = run_tarnvik(dir.path(), in_place_answers, options);
        EXPECT_EQ(run.status, 0) << run.out;
        // The permission bits show the mask, which stays; the owning
        // group's entry is what is narrowed.
        EXPECT_EQ(run.err, not_kept +
                               "tarnvik: in.sgy: its permissions were narrowed to 0660 (were "
                               "0760), so that no one gains rights they did not have\n"
                               "tarnvik: in.sgy: its access control list was narrowed to "
                               "user::rw- group::--- other::--- (were user::rwx group::rw- "
                               "other::---; mask::rw- as it was), so that no one gains rights "
                               "they did not have\n");
        struct stat mode {};
        ASSERT_EQ(stat((dir / "in.sgy").c_str(), &mode), 0);
        EXPECT_EQ(mode.st_mode & 07777, 0660u);
        bytes after(64);
        const ssize_t size = getxattr((dir / "in.sgy").c_str(), "system.posix_acl_access",
                                      after.data(), after.size());
        ASSERT_GT(size, 0);
        after.resize(static_cast<std::size_t>(size));
        EXPECT_EQ(rights_in(after, acl_user_obj), 6);   // the new owner may not execute it
        EXPECT_EQ(rights_in(after, acl_group_obj), 0);  // the new group, nogroup, gets nothing
        EXPECT_EQ(rights_in(after, acl_user), 6);
        EXPECT_EQ(rights_in(after, acl_other), 0);
    }
    {
        SCOPED_TRACE("root:root, others reading, its group not: the list's others narrowed");
        scratch_dir dir;
        fs::permissions(dir.path(), fs::perms::all);
        write_file(dir / "in.sgy", input_of(2));
        ASSERT_EQ(chmod((dir / "in.sgy").c_str(), 0764), 0);
        const bytes list = access_list({{acl_user_obj, 7, no_id},
                                        {acl_user, 6, nobody},
                                        {acl_group_obj, 0, no_id},
                                        {acl_mask, 6, no_id},
                                        {acl_other, 4, no_id}});
        if (setxattr((dir / "in.sgy").c_str(), "system.posix_acl_access", list.data(), list.size(),
                     0) != 0) {
            GTEST_SKIP() << "this file system keeps no access control lists";
        }
        run_options options;
        options.user = static_cast<int>(nobody);
        const run_result run = run_tarnvik(dir.path(), in_place_answers, options);
        EXPECT_EQ(run.status, 0) << run.out;
        // The old group's members, who read nothing, are others now: the
        // others read nothing either.
        EXPECT_EQ(run.err, not_kept +
                               "tarnvik: in.sgy: its permissions were narrowed to 0660 (were "
                               "0764), so that no one gains rights they did not have\n"
                               "tarnvik: in.sgy: its access control list was narrowed to "
                               "user::rw- group::--- other::--- (were user::rwx group::--- "
                               "other::r--; mask::rw- as it was), so that no one gains rights "
                               "they did not have\n");
        bytes after(64);
        const ssize_t size = getxattr((dir / "in.sgy").c_str(), "system.posix_acl_access",
                                      after.data(), after.size());
        ASSERT_GT(size, 0);
        after.resize(static_cast<std::size_t>(size));
        EXPECT_EQ(rights_in(after, acl_other), 0);
        EXPECT_EQ(rights_in(after, acl_group_obj), 0);
        EXPECT_EQ(rights_in(after, acl_user), 6);
    }
}

// Converted in place by an unprivileged user, a file keeps its set-id bits
// where its owner or group is kept, though the system takes them away on
// every write of the user's, and the mode said is the mode the file has;
// where its owner or group is not kept, no one gains a right by the
// replacement: not the old group's members, who may now be others, nor
// the old owner, who may now be in the group or among the others.
TEST(InPlace, NoOneGainsOrLosesByAnUnprivilegedConversion) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "owners and permission bits are POSIX ones";
    }
    if (unprivileged_user() < 0) {
        GTEST_SKIP() << "files of other users are made as root";
    }
    constexpr int nobody = 65534;
    const std::string owner_not_kept =
        "tarnvik: in.sgy: its owner could not be kept: Operation not permitted\n";
    const std::string group_not_kept =
        "tarnvik: in.sgy: its group could not be kept: Operation not permitted\n";
    const auto narrowed = [](const char* after, const char* before) {
        return std::string("tarnvik: in.sgy: its permissions were narrowed to ") + after +
               " (were " + before + "), so that no one gains rights they did not have\n";
    };
    struct mode_case {
        const char* what;
        int owner;
        int group;
        unsigned mode;
        std::vector<int> groups;  // of the converting user, nobody
        std::string errors;
        int owner_after;
        int group_after;
        unsigned mode_after;
    };
    const mode_case cases[] = {
        {"4755, the user's own", nobody, nobody, 04755, {}, "", nobody, nobody, 04755},
        // Its group may not execute it: the system takes the set-user-ID
        // bit away on a write, and leaves the set-group-ID bit.
        {"6745, the user's own", nobody, nobody, 06745, {}, "", nobody, nobody, 06745},
        {"6775 of 1000:2000, converted by a member of 2000",
         1000,
         2000,
         06775,
         {2000},
         owner_not_kept + narrowed("2775", "6775"),
         nobody,
         2000,
         02775},
        {"0606 of 1000:2000, its group shut out",
         1000,
         2000,
         0606,
         {},
         owner_not_kept + group_not_kept + narrowed("0600", "0606"),
         nobody,
         nobody,
         0600},
        {"0066 of 1000:2000, its owner shut out",
         1000,
         2000,
         0066,
         {2000},
         owner_not_kept + narrowed("0000", "0066"),
         nobody,
         2000,
         0000},
    };
    const bytes input = input_of(2);
    for (const mode_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        fs::permissions(dir.path(), fs::perms::all);
        write_file(dir / "in.sgy", input);
        ASSERT_EQ(chown((dir / "in.sgy").c_str(), static_cast<uid_t>(c.owner),
                        static_cast<gid_t>(c.group)),
                  0);
        ASSERT_EQ(chmod((dir / "in.sgy").c_str(), c.mode), 0);
        run_options options;
        options.user = nobody;
        options.groups = c.groups;
        const run_result run = run_tarnvik(dir.path(), in_place_answers, options);
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(run.err, c.errors);
        EXPECT_EQ(read_file(dir / "in.sgy"), converted(input));
        struct stat after {};
        ASSERT_EQ(stat((dir / "in.sgy").c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, static_cast<uid_t>(c.owner_after));
        EXPECT_EQ(after.st_gid, static_cast<gid_t>(c.group_after));
        EXPECT_EQ(after.st_mode & 07777, c.mode_after);
        EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"in.sgy"});
    }
}

// A directory with the sticky bit lets the owner of a file, or its own
// owner, replace the file: such a run converts in place as any other.
TEST(InPlace, AStickyDirectoryLetsItsOwnerOrTheFilesReplaceIt) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "owners and the sticky bit are POSIX ones";
    }
    if (unprivileged_user() < 0) {
        GTEST_SKIP() << "files of other users are made as root";
    }
    const int user = unprivileged_user();
    struct sticky_case {
        const char* what;
        int directory_owner;
        int file_owner;
        int converting;  // the user, or root (-1)
    };
    const sticky_case cases[] = {
        {"the user's directory, another user's writable file", user, 0, user},
        {"another user's directory, the user's own file", 0, user, user},
        {"root, another user's file in a third user's directory", user, 4321, -1},
    };
    const bytes input = input_of(2);
    for (const sticky_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        fs::permissions(dir.path(), fs::perms::all);
        fs::create_directory(dir / "work");
        write_file(dir / "work" / "in.sgy", input);
        ASSERT_EQ(chmod((dir / "work" / "in.sgy").c_str(), 0666), 0);
        ASSERT_EQ(chown((dir / "work" / "in.sgy").c_str(), static_cast<uid_t>(c.file_owner),
                        static_cast<gid_t>(c.file_owner)),
                  0);
        ASSERT_EQ(chown((dir / "work").c_str(), static_cast<uid_t>(c.directory_owner),
                        static_cast<gid_t>(c.directory_owner)),
                  0);
        ASSERT_EQ(chmod((dir / "work").c_str(), 01777), 0);
        run_options options;
        options.user = c.converting;
        const run_result run = run_tarnvik(dir / "work", in_place_answers, options);
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(read_file(dir / "work" / "in.sgy"), converted(input));
        EXPECT_EQ(files_in(dir / "work"), std::vector<std::string>{"in.sgy"});
    }
}

// Failures keep their console lines, which scripts match, and say the
// system's reason on standard error.
TEST(Failures, SayTheSystemsReasonOnStandardError) {
    struct reason_case {
        const char* what;
        std::string answers;
        std::string console_ending;
        std::string reason;
    };
    std::vector<reason_case> cases = {
        {"missing input", "\nmissing.sgy\n", "File not found\n",
         "tarnvik: cannot open missing.sgy: No such file or directory\n"},
    };
    if (!testing_windows_build()) {
        cases.push_back({"full device", "\nin.sgy\n0\n\n/dev/full\nn\nn\nn\n0\n",
                         "Error writing header\n",
                         "tarnvik: cannot write /dev/full: No space left on device\n"});
    }
    for (const reason_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        write_file(dir / "in.sgy", input_of(2));
        const run_result run = run_tarnvik(dir.path(), c.answers);
        EXPECT_TRUE(run.out.ends_with(c.console_ending)) << run.out;
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace tarnvik::testing
