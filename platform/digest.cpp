/*
 * Pairs the XXH3 streaming state with a byte count, and digests a stretch of a file by reading it
 * in blocks of digest_block_size through a buffer the caller keeps, feeding each block to XXH3 or
 * to FNV-1a as asked.
 */
#include "platform/digest.hpp"

#include <algorithm>

#include "platform/system.hpp"

namespace tarnvik {

void start_digest(byte_digest& digest) {
    XXH3_64bits_reset(&digest.state);
    digest.bytes = 0;
}

void add_to_digest(byte_digest& digest, std::span<const std::uint8_t> bytes) {
    XXH3_64bits_update(&digest.state, bytes.data(), bytes.size());
    digest.bytes += static_cast<std::int64_t>(bytes.size());
}

std::uint64_t digest_value(const byte_digest& digest) {
    return XXH3_64bits_digest(&digest.state);
}

std::uint64_t xxh3_64(std::span<const std::uint8_t> bytes) {
    return XXH3_64bits(bytes.data(), bytes.size());
}

bool digest_of_file(const char* name, std::int64_t offset, std::int64_t size, digest_kind by,
                    std::uint64_t& sum, std::vector<std::uint8_t>& block) {
    const io_result opened = open_existing_for_reading(name);
    if (opened.count < 0) {
        return false;
    }
    const int fd = static_cast<int>(opened.count);
    block.resize(digest_block_size);
    byte_digest digest;
    start_digest(digest);
    std::uint64_t fnv = fnv1a64_start;
    bool whole = true;
    // The loop stops at the first short read, and `done` moves on only after whole blocks: 2.5 MiB
    // is read as 1, 1 and 0.5 MiB. A size of zero reads nothing and returns true with the digest
    // of no bytes.
    for (std::int64_t done = 0; whole && done < size;) {
        const auto wanted =
            static_cast<std::size_t>(std::min<std::int64_t>(size - done, std::ssize(block)));
        const io_result got = read_fully_at(fd, offset + done, block.data(), wanted);
        whole = got.count == static_cast<std::int64_t>(wanted);
        if (whole) {
            const std::span<const std::uint8_t> bytes = std::span(block).first(wanted);
            if (by == digest_kind::xxh3_64) {
                add_to_digest(digest, bytes);
            } else {
                fnv = add_to_fnv1a64(fnv, bytes);
            }
            done += got.count;
        }
    }
    // The descriptor is closed on both paths; `sum` is set even after a short read, but only a
    // true result means it covers all `size` bytes.
    close_descriptor(fd);
    sum = by == digest_kind::xxh3_64 ? digest_value(digest) : fnv;
    return whole;
}

}  // namespace tarnvik
