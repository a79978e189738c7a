#include "survey/survey_files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "manifest/manifest.hpp"
#include "platform/digest.hpp"
#include "platform/system.hpp"

namespace tarnvik {

file_state state_of(const std::string& name) {
    // The system's own figures: the modification time to the nanosecond,
    // where the library's clock may keep whole seconds only (Windows).
    const file_identity found = identity_of_name(name.c_str());
    if (!found.exists || !found.regular) {
        return {};
    }
    file_state state;
    state.exists = true;
    state.size = found.size;
    state.mtime_ns = found.modified_ns;
    return state;
}

bool checksum_of(const std::string& name, std::int64_t offset, std::int64_t size, checksum_kind by,
                 std::uint64_t& sum, std::vector<std::uint8_t>& block) {
    const io_result opened = open_existing_for_reading(name.c_str());
    if (opened.count < 0) {
        return false;
    }
    const int fd = static_cast<int>(opened.count);
    block.resize(checksum_block_size);
    byte_digest digest;
    start_digest(digest);
    std::uint64_t fnv = fnv1a64_start;
    bool whole = true;
    for (std::int64_t done = 0; whole && done < size;) {
        const auto wanted =
            static_cast<std::size_t>(std::min<std::int64_t>(size - done, std::ssize(block)));
        const io_result got = read_fully_at(fd, offset + done, block.data(), wanted);
        whole = got.count == static_cast<std::int64_t>(wanted);
        if (whole) {
            const std::span<const std::uint8_t> bytes = std::span(block).first(wanted);
            if (by == checksum_kind::xxh3_64) {
                add_to_digest(digest, bytes);
            } else {
                fnv = add_to_fnv1a64(fnv, bytes);
            }
            done += got.count;
        }
    }
    close_descriptor(fd);
    sum = by == checksum_kind::xxh3_64 ? digest_value(digest) : fnv;
    return whole;
}

bool checksum_of_written(const run_state& run, const std::string& name, std::int64_t offset,
                         std::int64_t size, std::uint64_t& sum, std::vector<std::uint8_t>& block) {
    return written_digest(run.place.output, size, sum) ||
           checksum_of(name, offset, size, checksum_kind::xxh3_64, sum, block);
}

std::vector<manifest_entry> read_manifest_file(const std::string& name) {
    std::string text;
    if (std::FILE* file = std::fopen(name.c_str(), "rb")) {
        char chunk[65536];
        std::size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
            text.append(chunk, got);
        }
        std::fclose(file);
    }
    return read_manifest_text(text);
}

std::FILE* hold_manifest(const std::string& name, bool& in_use) {
    in_use = false;
    std::FILE* manifest = std::fopen(name.c_str(), "ab");
    if (manifest == nullptr) {
        std::fprintf(stderr, "tarnvik: cannot write %s: %s\n", name.c_str(), std::strerror(errno));
        return nullptr;
    }
    if (lock_exclusively(descriptor_of(manifest)) == lock_outcome::in_use) {
        std::fclose(manifest);
        in_use = true;
        return nullptr;
    }
    return manifest;
}

bool let_go_of_manifest(std::FILE* manifest) {
    const bool written = std::ferror(manifest) == 0;
    release_lock(descriptor_of(manifest));
    std::fclose(manifest);
    return written;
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

std::string reason_in(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    constexpr std::string_view name = "tarnvik: ";
    if (line.starts_with(name)) {
        line.erase(0, name.size());
    }
    return line;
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
