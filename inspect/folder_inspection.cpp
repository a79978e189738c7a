/*
 * Summarises a folder holding a survey's outputs. manifests_in lists its manifest files, and
 * inspect_folder reads each in name order and hands them to summarise_survey with callbacks for a
 * file's state and checksum. The temporaries left in the folder are added before the summary is
 * printed as text or JSON. The exit status tells trouble reading or writing, a whole survey, or
 * problems.
 */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "inspect/inspection.hpp"
#include "inspect/json_report.hpp"
#include "inspect/survey_summary.hpp"
#include "manifest/manifest.hpp"
#include "manifest/output_lines.hpp"
#include "platform/digest.hpp"
#include "platform/system.hpp"

namespace tarnvik {

// The manifests of a survey in a folder, by their file names; none where
// the folder is no survey's or cannot be read.
std::vector<std::string> manifests_in(const char* dir) {
    std::vector<std::string> names;
    // With the error code a folder that cannot be opened does not throw; the loop sees no entries
    // and the list is empty.
    std::error_code error;
    for (const std::filesystem::directory_entry& entry :
         std::filesystem::directory_iterator(dir, error)) {
        if (is_manifest_file_name(entry.path().filename().string())) {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}

namespace {

// The temporary files in a survey's folder: the folders of runs (live
// while their locks are held), and the hidden .NAME.varn.part files of
// earlier versions' runs.
survey_temporaries temporaries_in(const char* dir) {
    namespace fs = std::filesystem;
    survey_temporaries found;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        // Leftover part files count with their sizes; is_regular_file leaves out folders and other
        // entries with such a name.
        if (name.starts_with('.') && name.ends_with(".varn.part") && entry.is_regular_file(error)) {
            ++found.files_left;
            found.bytes_left += static_cast<std::int64_t>(entry.file_size(error));
            continue;
        }
        // Symlinks are skipped, so a link to another folder is not counted as a run.
        if (!is_run_folder_name(name) || entry.is_symlink(error) || !entry.is_directory(error)) {
            continue;
        }
        const std::string lock = (entry.path() / std::string(run_folder_lock)).string();
        const io_result opened = open_existing_for_reading(lock.c_str());
        // A lock held elsewhere marks a run still going, and its files are not counted; a lock
        // taken here is let go at once and the folder counts as left over, as does one with no
        // lock to open.
        if (opened.count >= 0) {
            const int fd = static_cast<int>(opened.count);
            const bool going = lock_exclusively(fd) == lock_outcome::in_use;
            if (!going) {
                release_lock(fd);
            }
            close_descriptor(fd);
            if (going) {
                ++found.runs_going;
                continue;
            }
        }
        // Everything but the lock file counts toward what a run that is not going left behind.
        for (const fs::directory_entry& file : fs::directory_iterator(entry.path(), error)) {
            if (file.path().filename().string() != run_folder_lock) {
                ++found.files_left;
                found.bytes_left += static_cast<std::int64_t>(file.file_size(error));
            }
        }
    }
    return found;
}

}  // namespace

// A folder of a survey's outputs: the summary of its manifests.
int inspect_folder(const inspect_options& chosen, std::vector<std::string> names) {
    namespace fs = std::filesystem;
    const char* dir = chosen.file.c_str();
    // Options that read a single file have no meaning for a folder, so any of them stops before
    // anything is read.
    if (chosen.headers || !chosen.image.empty() || chosen.figure_given || chosen.traces_given ||
        chosen.answers_given || chosen.choices_given) {
        std::fprintf(stderr,
                     "tarnvik-inspect: %s is a folder: its survey is summarised; the other "
                     "options read one file\n",
                     dir);
        return status_trouble;
    }
    // Sorting gives the summary a fixed order whatever order the directory yields.
    std::sort(names.begin(), names.end());
    std::vector<manifest_file> manifests;
    for (const std::string& name : names) {
        std::ifstream in(fs::path(dir) / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // A manifest that cannot be opened leaves `in` failed, and one such file stops the whole
        // summary with trouble.
        if (!in) {
            std::fprintf(stderr, "tarnvik-inspect: cannot read %s\n",
                         (fs::path(dir) / name).string().c_str());
            return status_trouble;
        }
        manifest_file file;
        file.name = name;
        file.entries = read_manifest_text(text.str(), &file.unreadable);
        manifests.push_back(std::move(file));
    }
    const auto state_in_dir = [&](const std::string& name) {
        return state_at((fs::path(dir) / name).string());
    };
    // One buffer is reused by every checksum the summary asks for.
    std::vector<std::uint8_t> block;
    const auto sum_of = [&](const std::string& name, checksum_kind by, std::int64_t size,
                            std::uint64_t& sum) {
        return digest_of_file(
            (fs::path(dir) / name).string().c_str(), 0, size,
            by == checksum_kind::xxh3_64 ? digest_kind::xxh3_64 : digest_kind::fnv1a64, sum, block);
    };
    survey_summary summary = summarise_survey(manifests, state_in_dir, sum_of);
    summary.temporaries = temporaries_in(dir);
    if (chosen.json) {
        std::fputs(survey_summary_json(chosen.file, summary).c_str(), stdout);
    } else {
        print_survey_summary(stdout, dir, summary);
    }
    // A failed flush or stream error may have cut the report short, so it counts as trouble rather
    // than a result.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "tarnvik-inspect: cannot write the output: %s\n",
                     std::strerror(errno));
        return status_trouble;
    }
    return survey_whole(summary) ? status_well_formed : status_problems;
}

}  // namespace tarnvik
