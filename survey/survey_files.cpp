#include "survey/survey_files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "manifest/manifest.hpp"
#include "platform/digest.hpp"
#include "platform/system.hpp"

namespace tarnvik {

bool checksum_of(const std::string& name, std::int64_t offset, std::int64_t size, checksum_kind by,
                 std::uint64_t& sum, std::vector<std::uint8_t>& block) {
    return digest_of_file(
        name.c_str(), offset, size,
        by == checksum_kind::xxh3_64 ? digest_kind::xxh3_64 : digest_kind::fnv1a64, sum, block);
}

bool checksum_of_written(const run_state& run, const std::string& name, std::int64_t offset,
                         std::int64_t size, std::uint64_t& sum, std::vector<std::uint8_t>& block) {
    return written_digest(run.place.output, size, sum) ||
           checksum_of(name, offset, size, checksum_kind::xxh3_64, sum, block);
}

std::string manifest_text_of(const std::string& name) {
    std::string text;
    if (std::FILE* file = std::fopen(name.c_str(), "rb")) {
        char chunk[65536];
        std::size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
            text.append(chunk, got);
        }
        std::fclose(file);
    }
    return text;
}

std::vector<manifest_entry> read_manifest_file(const std::string& name) {
    return read_manifest_text(manifest_text_of(name));
}

hold_outcome hold_manifest(const std::string& name, held_manifest& held, std::string& text) {
    held = {};
    held.name = name;
    bool created = false;
    const io_result opened = open_for_appending(name.c_str(), created);
    if (opened.count < 0) {
        std::fprintf(stderr, "tarnvik: cannot write %s: %s\n", name.c_str(),
                     error_text(opened.error));
        return hold_outcome::failed;
    }
    const int fd = static_cast<int>(opened.count);
    if (lock_exclusively(fd) == lock_outcome::in_use) {
        close_descriptor(fd);
        return hold_outcome::in_use;
    }
    held.fd = fd;
    // Read once the lock is held: no other run of this manifest adds to
    // it any more.
    text = manifest_text_of(name);
    held.size = static_cast<std::int64_t>(text.size());
    if (!text.empty() && text.back() != '\n') {
        const std::size_t kept = text.find_last_of('\n') + 1;  // 0 where there is none
        const std::size_t piece = text.size() - kept;
        // A whole line that lacks only its line break (written by hand, or
        // by another program) is ended.
        if (manifest_entry whole; read_manifest_line(std::string_view(text).substr(kept), whole)) {
            if (!add_manifest_line(held, "\n")) {
                // The line is kept as it is, whole: no run adds to it.
                std::fprintf(stderr, "tarnvik: cannot write %s: %s\n", name.c_str(),
                             error_text(held.error));
                let_go_of_manifest(held);
                return hold_outcome::failed;
            }
            std::fprintf(stderr, "tarnvik: %s: its last line had no line break: one is added\n",
                         name.c_str());
            text += '\n';
            return hold_outcome::held;
        }
        // The last line was cut short as it was written: what a line added
        // after it would be read as is no line at all.
        if (const int error = set_length(fd, static_cast<std::int64_t>(kept)); error != 0) {
            std::fprintf(stderr, "tarnvik: cannot cut away the last line of %s, cut short: %s\n",
                         name.c_str(), error_text(error));
            let_go_of_manifest(held);
            return hold_outcome::failed;
        }
        std::fprintf(stderr,
                     "tarnvik: %s: its last line was cut short (%zu byte%s, by a run that did not "
                     "end): the piece is cut away\n",
                     name.c_str(), piece, piece == 1 ? "" : "s");
        text.resize(kept);
        held.size = static_cast<std::int64_t>(kept);
    }
    return hold_outcome::held;
}

bool add_manifest_line(held_manifest& held, const std::string& line) {
    if (held.fd < 0) {
        return false;
    }
    std::size_t done = 0;
    while (done < line.size()) {
        const io_result wrote = write_some(held.fd, line.data() + done, line.size() - done);
        if (wrote.count <= 0) {
            held.error = wrote.count < 0 ? wrote.error : EIO;
            // The piece written is no line: cut away, so that the next
            // line added starts one of its own.
            set_length(held.fd, held.size);
            return false;
        }
        done += static_cast<std::size_t>(wrote.count);
    }
    held.size += static_cast<std::int64_t>(line.size());
    return true;
}

void let_go_of_manifest(held_manifest& held) {
    if (held.fd >= 0) {
        release_lock(held.fd);
        close_descriptor(held.fd);
        held.fd = -1;
    }
}

namespace {

namespace fs = std::filesystem;

std::string lock_name_in(const std::string& folder) {
    return (fs::path(folder) / std::string(run_folder_lock)).string();
}

// Removes every file in a run's folder but its lock.
void empty_folder(const std::string& folder) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().filename().string() != run_folder_lock) {
            remove_file(entry.path().string().c_str());
        }
    }
}

}  // namespace

int make_run_folder(const std::string& dir, run_folder& folder) {
    folder = {};
    const std::string prefix(run_folder_prefix);
    int error = 0;
    // A run clearing the folders of ended runs may take an empty one, not
    // locked yet, for such: then another is made.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string made;
        if ((error = make_unique_folder(dir, prefix.c_str(), made)) != 0) {
            return error;
        }
        bool created = false;
        const io_result opened = open_for_appending(lock_name_in(made).c_str(), created);
        if (opened.count < 0) {
            error = opened.error;
            remove_folder(made.c_str());
            continue;
        }
        const int fd = static_cast<int>(opened.count);
        // A run clearing the folder may have taken the lock first and let
        // go of it only once its name was gone: the lock held must still
        // be the one of that name.
        if (lock_exclusively(fd) == lock_outcome::in_use ||
            !same_file(identity_of_descriptor(fd), identity_of_name(lock_name_in(made).c_str()))) {
            close_descriptor(fd);
            error = error_file_in_use;
            continue;
        }
        folder.path = made;
        folder.lock_fd = fd;
        return 0;
    }
    return error;
}

void remove_run_folder(run_folder& folder) {
    if (folder.lock_fd < 0) {
        return;
    }
    empty_folder(folder.path);
    release_lock(folder.lock_fd);
    close_descriptor(folder.lock_fd);
    folder.lock_fd = -1;
    remove_file(lock_name_in(folder.path).c_str());
    remove_folder(folder.path.c_str());
}

void clear_ended_runs(const std::string& dir) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
        // A link of that name leads elsewhere: never followed.
        if (!is_run_folder_name(entry.path().filename().string()) || entry.is_symlink(error) ||
            !entry.is_directory(error)) {
            continue;
        }
        const std::string folder = entry.path().string();
        const io_result opened = open_existing_for_reading(lock_name_in(folder).c_str());
        if (opened.count < 0) {
            // No lock: a folder just made, or one of a run killed before
            // it locked it; empty either way, and removed only so.
            remove_folder(folder.c_str());
            continue;
        }
        const int fd = static_cast<int>(opened.count);
        if (lock_exclusively(fd) == lock_outcome::locked) {
            // Its name goes while the lock is held, so that a run making
            // the folder that takes the lock after sees it gone.
            empty_folder(folder);
            remove_file(lock_name_in(folder).c_str());
            release_lock(fd);
            close_descriptor(fd);
            remove_folder(folder.c_str());
        } else {
            close_descriptor(fd);
        }
    }
}

std::string captured_since(std::FILE* capture, long from) {
    std::fflush(capture);
    const long end = std::ftell(capture);
    std::string text(static_cast<std::size_t>(std::max(end - from, 0L)), '\0');
    std::fseek(capture, from, SEEK_SET);
    text.resize(std::fread(text.data(), 1, text.size(), capture));
    std::fseek(capture, 0, SEEK_END);
    return text;
}

namespace {

// Where the line of `text` that begins at `from` ends (its line break, or
// npos): a line break within the input's name `input` is the name's.
std::size_t line_end(const std::string& text, std::size_t from, const std::string& input) {
    std::size_t at = from;
    for (;;) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos || input.find('\n') == std::string::npos) {
            return end;
        }
        const std::size_t name = text.find(input, at);
        if (name == std::string::npos || name > end) {
            return end;
        }
        at = name + input.size();
    }
}

constexpr std::string_view program_name = "tarnvik: ";

}  // namespace

std::string reason_in(const std::string& text, const std::string& input) {
    std::string line = text.substr(0, line_end(text, 0, input));
    if (line.starts_with(program_name)) {
        line.erase(0, program_name.size());
    }
    return line;
}

std::string said_of_input(const std::string& text, const std::string& input) {
    std::string said;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = line_end(text, from, input);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        const std::string_view line(text.data() + from, next - from);
        if (!line.starts_with(program_name)) {
            said.append(program_name).append(input).append(": ");
        }
        said.append(line);
        from = next;
    }
    if (!said.empty() && said.back() != '\n') {
        said += '\n';
    }
    return said;
}

void start_afresh(run_state& run) {
    std::destroy_at(&run);
    // Every record as a new run has it; the scratch blocks, some megabytes
    // that a run fills before it reads, are left as they are rather than
    // cleared for every input.
    ::new (static_cast<void*>(&run)) run_state;
    // The survey's manifest records a digest of each output: the writer
    // takes it as the bytes go.
    run.place.output.digesting = true;
}

}  // namespace tarnvik
