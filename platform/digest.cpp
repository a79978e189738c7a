#include "platform/digest.hpp"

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

}  // namespace tarnvik
