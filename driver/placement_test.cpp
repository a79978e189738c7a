#include "driver/placement.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "support/run_binary.hpp"
#include "support/test_console.hpp"

namespace tarnvik {
namespace {

namespace fs = std::filesystem;

// An output opened in append mode on a file of five bytes, holding one
// trace of 100 bytes waiting to be written.
struct appended_output {
    testing::scratch_dir dir;
    testing::test_console console;
    conversion_settings settings;
    std::unique_ptr<placement> place = std::make_unique<placement>();

    appended_output() {
        testing::write_file(dir / "out.varn", {1, 2, 3, 4, 5});
        const std::string name = (dir / "out.varn").string();
        std::copy(name.begin(), name.end(), settings.output_name.begin());
        EXPECT_FALSE(open_output(console.con(), settings, *place).ends);
        EXPECT_EQ(place->write_position, 5);
        mark_trace_start(console.con(), *place);
        std::fill_n(output_space(place->output).begin(), 100, std::uint8_t{7});
        commit_output(place->output, 100);
        complete_trace(*place);
    }
    ~appended_output() {
        if (place->output_open) {
            (void)end_run_files(console.con(), settings, *place,
                                end_run(run_end::refused, run_outcome::refused));
        }
    }
    appended_output(const appended_output&) = delete;
    appended_output& operator=(const appended_output&) = delete;
};

void append_to(const fs::path& path, std::size_t count) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    const std::vector<std::uint8_t> bytes(count, 9);
    EXPECT_EQ(write(fd, bytes.data(), count), static_cast<ssize_t>(count));
    close(fd);
}

// The end of a run cuts the output to the write position, whatever else
// was added to it.
TEST(FinishRun, CutsTheOutputToTheWritePosition) {
    appended_output run;
    append_to(run.dir / "out.varn", 50);
    EXPECT_EQ(end_run_files(run.console.con(), run.settings, *run.place, go_on).ending,
              run_end::converted);
    EXPECT_EQ(fs::file_size(run.dir / "out.varn"), 105u);
    EXPECT_EQ(run.console.text(),
              "Creating/Appending to " + (run.dir / "out.varn").string() + "\n");
}

// An output that cannot be reopened by its name at the end keeps its
// length, and the run ends as one whose output was not reopened (status
// 255 in the dialogue, 1 on the command line); what the name leads to then
// is left as it is.
TEST(FinishRun, AnOutputThatCannotBeReopenedEndsOnItsOwn) {
    struct reopen_case {
        const char* what;
        void (*change)(const fs::path& dir);
        const char* reason;
        std::optional<std::vector<std::uint8_t>> left;  // under the name
    };
    const reopen_case cases[] = {
        {"removed", [](const fs::path& dir) { fs::remove(dir / "out.varn"); },
         "No such file or directory", std::nullopt},
        {"another file in its place",
         [](const fs::path& dir) {
             testing::write_file(dir / "other.varn", {1});
             fs::rename(dir / "other.varn", dir / "out.varn");
         },
         "it is no longer the file written", std::vector<std::uint8_t>{1}},
    };
    for (const reopen_case& c : cases) {
        SCOPED_TRACE(c.what);
        appended_output run;
        c.change(run.dir.path());
        const std::string name = (run.dir / "out.varn").string();
        EXPECT_EQ(end_run_files(run.console.con(), run.settings, *run.place, go_on).ending,
                  run_end::output_not_reopened);
        EXPECT_EQ(run.console.text(), "Creating/Appending to " + name +
                                          "\nCannot reopen output file " + name +
                                          " to set its length: " + c.reason + "\n");
        EXPECT_EQ(fs::exists(run.dir / "out.varn"), c.left.has_value());
        if (c.left) {
            EXPECT_EQ(testing::read_file(run.dir / "out.varn"), *c.left);
        }
    }
}

// An interrupt before the first trace takes away the output the run
// created, and says so; one after it keeps the whole traces written. An
// output that was there before is never taken away.
TEST(FinishRun, AnInterruptBeforeTheFirstTraceRemovesTheOutputCreated) {
    struct interrupt_case {
        const char* what;
        bool existing;
        std::int64_t next_trace;
        bool left;
        const char* said;
    };
    const interrupt_case cases[] = {
        {"created, before trace 1", false, 1, false,
         "nothing converted, and OUT, which this run created, is removed"},
        {"created, before trace 2", false, 2, true, "OUT keeps the traces converted before it"},
        {"there before, before trace 1", true, 1, true, "OUT keeps the traces converted before it"},
    };
    for (const interrupt_case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::scratch_dir dir;
        testing::test_console console;
        conversion_settings settings;
        auto place = std::make_unique<placement>();
        const std::string name = (dir / "out.varn").string();
        if (c.existing) {
            testing::write_file(dir / "out.varn", {1, 2, 3});
        }
        std::copy(name.begin(), name.end(), settings.output_name.begin());
        ASSERT_FALSE(open_output(console.con(), settings, *place).ends);
        place->next_trace = c.next_trace;
        interrupt_signal.store(SIGINT);
        const step ended = end_run_files(console.con(), settings, *place,
                                         end_after_interrupt(console.con(), *place));
        interrupt_signal.store(0);
        EXPECT_EQ(ended.ending, run_end::interrupted);
        EXPECT_EQ(fs::exists(dir / "out.varn"), c.left);
        std::string said = c.said;
        said.replace(said.find("OUT"), 3, name);
        EXPECT_EQ(console.errors(), "tarnvik: interrupted by SIGINT before trace " +
                                        std::to_string(c.next_trace) + "; " + said + "\n");
    }
}

}  // namespace
}  // namespace tarnvik
