// Digests of bytes, by which the survey's manifest says what an output
// held: XXH3 of 64 bits (seed 0), fast enough to take along as a file is
// written, and, for manifests written before it, FNV-1a of 64 bits.
//
// XXH3 comes from Debian's libxxhash-dev, used header only: its functions
// are compiled into the program, which needs no library of it to run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace tarnvik {

// The digest of bytes taken in pieces, in order; `bytes` counts them.
struct byte_digest {
    XXH3_state_t state;
    std::int64_t bytes = 0;
};

void start_digest(byte_digest& digest);
void add_to_digest(byte_digest& digest, std::span<const std::uint8_t> bytes);
std::uint64_t digest_value(const byte_digest& digest);

// The XXH3 digest of `bytes` taken at once.
std::uint64_t xxh3_64(std::span<const std::uint8_t> bytes);

// FNV-1a, 64 bits, byte by byte: the digest of no bytes, and `bytes` added
// to `sum`.
inline constexpr std::uint64_t fnv1a64_start = 0xcbf29ce484222325u;
constexpr std::uint64_t add_to_fnv1a64(std::uint64_t sum, std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes) {
        sum = (sum ^ b) * 0x100000001b3u;
    }
    return sum;
}

// The digests a file's bytes are taken by: XXH3, as the manifest's lines
// are written now, or FNV-1a, as lines of earlier versions were.
enum class digest_kind { xxh3_64, fnv1a64 };

// The digest by `by` of the file `name`'s bytes from `offset` for `size`
// bytes, read through `block` (kept by the caller from one file to the
// next); false when they cannot all be read.
inline constexpr std::size_t digest_block_size = std::size_t{1} << 20;
bool digest_of_file(const char* name, std::int64_t offset, std::int64_t size, digest_kind by,
                    std::uint64_t& sum, std::vector<std::uint8_t>& block);

}  // namespace tarnvik
