// What the tests of the survey forms share: small survey files and what
// the one-file command makes of each, the command line's runs, the
// manifests read back, the temporary files of runs, and a run held still.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "manifest/manifest.hpp"
#include "support/run_binary.hpp"
#include "support/segy_builder.hpp"

namespace tarnvik::testing {

// The program run in `dir` with `arguments`, no answers.
run_result run_with(const std::filesystem::path& dir, const std::vector<std::string>& arguments,
                    run_options options = {});

// A small survey file of its own: `traces` traces of 6 IBM samples, three
// to a record, the samples telling the file apart by `seed`.
bytes segy_input(int traces, int seed);

// A long survey file: 3000 traces of 1000 IBM samples, 30 to a record,
// about 12 MB converted, so that a kill or a pause lands inside it.
bytes long_segy_input();

std::string text_of(const std::filesystem::path& path);

// Every line of a manifest, each of which must read.
std::vector<manifest_entry> manifest_in(const std::filesystem::path& path);

// A joined run's manifest without the lines that say an input is being
// joined: the inputs joined, failed or refused.
std::vector<manifest_entry> joined_lines_in(const std::filesystem::path& path);

std::uint64_t checksum_of(const bytes& data);

// Inputs written into `dir`, and what the one-file command makes of each,
// in a folder of its own: the bytes every survey output must match.
struct survey_inputs {
    std::vector<std::string> names;
    std::vector<bytes> expected;
};
survey_inputs write_inputs(const scratch_dir& dir, const std::vector<std::string>& names);

std::vector<std::string> with(std::vector<std::string> arguments,
                              const std::vector<std::string>& more);

// The files in the folders of runs in `dir` (their locks left out): the
// outputs being made.
std::vector<std::string> temporaries_in(const std::filesystem::path& dir);

// The folder's names other than the outputs and manifests: temporary
// files or folders left behind.
std::vector<std::string> strays_in(const std::filesystem::path& dir);

// Every file under `dir`, by its name there, with its bytes.
std::map<std::string, bytes> contents_of(const std::filesystem::path& dir);
std::vector<std::string> names_of(const std::map<std::string, bytes>& contents);

// A survey run from `dir` that the shim holds still before its first write
// to a file, its manifest open, until the test lets it go on (or the
// shim's own half minute has passed).
class paused_survey {
public:
    paused_survey(const std::filesystem::path& dir, const std::vector<std::string>& arguments) {
        run_options options;
        options.shim = true;
        options.environment = {"TARNVIK_SHIM_PAUSE_WRITE=" + control_.path().string()};
        options.arguments = arguments;
        run_ = start_live(dir, options);
    }
    ~paused_survey() {
        if (!ended_) {
            resume();
        }
    }
    paused_survey(const paused_survey&) = delete;
    paused_survey& operator=(const paused_survey&) = delete;

    // Waits (up to the run's deadline) until the run stands still.
    bool reached() const {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(run_deadline_seconds);
        while (!std::filesystem::exists(control_ / "paused")) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // Lets it go on and waits for its end.
    run_result resume() {
        ended_ = true;
        write_file(control_ / "resume", {});
        return finish_live(run_);
    }

private:
    scratch_dir control_;
    live_run run_;
    bool ended_ = false;
};

}  // namespace tarnvik::testing
