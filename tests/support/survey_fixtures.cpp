#include "support/survey_fixtures.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/digest.hpp"

namespace tarnvik::testing {

namespace fs = std::filesystem;

run_result run_with(const fs::path& dir, const std::vector<std::string>& arguments,
                    run_options options) {
    options.arguments = arguments;
    return run_tarnvik(dir, "", options);
}

// A small survey file of its own: `traces` traces of 6 IBM samples, three
// to a record, the samples telling the file apart by `seed`.
bytes segy_input(int traces, int seed) {
    std::vector<segy_trace> list;
    for (int t = 1; t <= traces; ++t) {
        std::vector<std::uint32_t> words;
        for (int s = 0; s < 6; ++s) {
            words.push_back(0x42000000u | static_cast<std::uint32_t>((seed * 31 + t * 7 + s) % 97));
        }
        segy_trace trace = make_trace(t, 6, 2000, ibm_samples(words));
        put_be32(trace.header, 8, static_cast<std::uint32_t>(1 + (t - 1) / 3));
        list.push_back(trace);
    }
    return segy_file({6, 2000, 3}, list);
}

bytes long_segy_input() {
    std::vector<segy_trace> traces;
    for (int t = 1; t <= 3000; ++t) {
        std::vector<std::uint32_t> words(1000, 0x42000000u | static_cast<std::uint32_t>(t % 97));
        traces.push_back(make_trace(t, 1000, 2000, ibm_samples(words)));
    }
    return segy_file({1000, 2000, 30}, traces);
}

std::string text_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<manifest_entry> manifest_in(const fs::path& path) {
    std::size_t unreadable = 0;
    std::vector<manifest_entry> entries = read_manifest_text(text_of(path), &unreadable);
    EXPECT_EQ(unreadable, 0U);
    return entries;
}

// A joined run's manifest without the lines that say an input is being
// joined: the inputs joined, failed or refused.
std::vector<manifest_entry> joined_lines_in(const fs::path& path) {
    std::vector<manifest_entry> ended;
    for (manifest_entry& e : manifest_in(path)) {
        if (e.status != manifest_status::joining) {
            ended.push_back(std::move(e));
        }
    }
    return ended;
}

std::uint64_t checksum_of(const bytes& data) {
    return xxh3_64(data);
}

survey_inputs write_inputs(const scratch_dir& dir, const std::vector<std::string>& names) {
    survey_inputs inputs;
    fs::create_directory(dir / "ref");
    int seed = 1;
    for (const std::string& name : names) {
        fs::create_directories((dir / name).parent_path());
        write_file(dir / name, segy_input(3 + seed, seed));
        const run_result one = run_with(dir.path(), {"-q", name, "ref/one.varn"});
        EXPECT_EQ(one.status, 0) << one.err;
        inputs.names.push_back(name);
        inputs.expected.push_back(read_file(dir / "ref/one.varn"));
        fs::remove(dir / "ref/one.varn");
        ++seed;
    }
    return inputs;
}

std::vector<std::string> with(std::vector<std::string> arguments,
                              const std::vector<std::string>& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// The files in the folders of runs in `dir` (their locks left out): the
// outputs being made.
std::vector<std::string> temporaries_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const std::string& name : files_in(dir)) {
        if (is_run_folder_name(name)) {
            for (const std::string& inside : files_in(dir / name)) {
                if (inside != run_folder_lock) {
                    names.push_back(inside);
                }
            }
        }
    }
    return names;
}

// The folder's names other than the outputs and manifests: temporary
// files or folders left behind.
std::vector<std::string> strays_in(const fs::path& dir) {
    std::vector<std::string> strays;
    for (const std::string& name : files_in(dir)) {
        if (!name.ends_with(".varn") && !is_manifest_file_name(name)) {
            strays.push_back(name);
        }
    }
    return strays;
}

// Every file under `dir`, by its name there, with its bytes.
std::map<std::string, bytes> contents_of(const fs::path& dir) {
    std::map<std::string, bytes> contents;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) {
            contents[fs::relative(entry.path(), dir).string()] = read_file(entry.path());
        }
    }
    return contents;
}

std::vector<std::string> names_of(const std::map<std::string, bytes>& contents) {
    std::vector<std::string> names;
    for (const auto& [name, data] : contents) {
        names.push_back(name);
    }
    return names;
}

}  // namespace tarnvik::testing
