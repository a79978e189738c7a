// A survey killed outright (SIGKILL) at random moments, in the folder form
// at -j 1 and -j 2 and in the joined form, each time followed by the same
// command run to its end: the outputs are then a clean run's bytes, no
// temporary file is left, tarnvik-inspect finds the folder whole, and a
// further run finds everything done.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "manifest/manifest.hpp"
#include "support/run_binary.hpp"
#include "support/segy_builder.hpp"
#include "support/survey_fixtures.hpp"

namespace tarnvik::testing {
namespace {

namespace fs = std::filesystem;

// Inputs of several output blocks and of few bytes, so that a kill lands
// in the middle of a write as often as between inputs.
std::vector<std::string> write_survey(const scratch_dir& dir) {
    std::vector<std::string> names;
    for (int f = 0; f < 6; ++f) {
        const int traces = f % 3 == 0 ? 1800 : 3 + f;
        std::vector<segy_trace> list;
        for (int t = 1; t <= traces; ++t) {
            std::vector<std::uint32_t> words(1000);
            for (std::size_t s = 0; s < words.size(); ++s) {
                words[s] = 0x42000000u | static_cast<std::uint32_t>(
                                             (static_cast<std::size_t>(f * 7 + t * 13) + s) % 4093);
            }
            list.push_back(make_trace(t, 1000, 2000, ibm_samples(words)));
        }
        names.push_back("in" + std::to_string(f) + ".sgy");
        write_file(dir / names.back(), segy_file({1000, 2000, 12}, list));
    }
    return names;
}

std::int64_t milliseconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

// Starts the command, kills it after `delay_ms` (or lets it end first),
// and waits for it.
void kill_after(const fs::path& dir, const std::vector<std::string>& arguments, int delay_ms) {
    run_options options;
    options.arguments = arguments;
    live_run run = start_live(dir, options);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    kill(run.pid, SIGKILL);
    finish_live(run);
}

struct kill_form {
    const char* what;
    std::vector<std::string> options;  // before the inputs
    bool joined;
    int kills;
};

TEST(SurveyKills, AnyMomentResumesToACleanRunsBytes) {
    if (testing_windows_build()) {
        GTEST_SKIP() << "SIGKILL is a POSIX signal";
    }
    scratch_dir dir;
    const std::vector<std::string> names = write_survey(dir);
    // The clean runs, and how long one takes.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(run_with(dir.path(), with({"-q"}, with(names, {"clean/"}))).status, 0);
    const std::int64_t clean_ms = std::max<std::int64_t>(milliseconds_since(started), 20);
    ASSERT_EQ(run_with(dir.path(), with({"-q"}, with(names, {"clean.varn"}))).status, 0);
    const bytes clean_joined = read_file(dir / "clean.varn");

    const kill_form forms[] = {
        {"folder, -j 1", {"-q", "-j", "1"}, false, 16},
        {"folder, -j 2", {"-q", "-j", "2"}, false, 16},
        {"joined", {"-q"}, true, 20},
    };
    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> moment(0, static_cast<int>(clean_ms * 6 / 5));
    for (const kill_form& form : forms) {
        for (int k = 0; k < form.kills; ++k) {
            const int delay = moment(random);
            SCOPED_TRACE(std::string(form.what) + ", killed after " + std::to_string(delay) +
                         " ms");
            fs::remove_all(dir / "out");
            fs::remove(dir / "all.varn");
            fs::remove(dir / "all.varn.manifest.jsonl");
            const std::vector<std::string> arguments =
                with(form.options, with(names, {form.joined ? "all.varn" : "out/"}));
            // Killed once, and half the time once more as it resumes.
            kill_after(dir.path(), arguments, delay);
            if (k % 2 == 1) {
                kill_after(dir.path(), arguments, moment(random));
            }
            const run_result resumed = run_with(dir.path(), arguments);
            ASSERT_EQ(resumed.status, 0) << resumed.err;
            if (form.joined) {
                ASSERT_EQ(read_file(dir / "all.varn"), clean_joined);
                ASSERT_EQ(run_with(dir.path(), arguments).err,
                          "tarnvik: 0 joined, 0 failed, 0 refused, 6 skipped as done\n");
                continue;
            }
            for (const std::string& name : names) {
                const std::string output = name.substr(0, name.size() - 4) + ".varn";
                ASSERT_EQ(read_file(dir / "out" / output), read_file(dir / "clean" / output))
                    << output;
            }
            ASSERT_EQ(strays_in(dir / "out"), std::vector<std::string>{});
            const program_result summary = run_inspect(dir.path(), {"out"});
            ASSERT_EQ(summary.status, 0) << summary.out;
            // Run again, everything is done.
            ASSERT_EQ(run_with(dir.path(), arguments).err,
                      "tarnvik: 0 converted, 0 failed, 0 refused, 6 skipped as done\n");
        }
    }
}

}  // namespace
}  // namespace tarnvik::testing
