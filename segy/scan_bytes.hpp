// The bytes a scan reads: whole pieces of the file at an offset, and
// 16- and 32-bit words in either byte order. Shared by the scan's parts,
// nothing else.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "platform/system.hpp"
#include "segy/scan.hpp"

namespace tarnvik {

// Reads `size` bytes at `offset`; false when fewer arrive (errno is 0 at
// the end of the file).
inline bool read_at(int fd, std::int64_t offset, std::uint8_t* into, std::size_t size) {
    const io_result got = read_fully_at(fd, offset, into, size);
    errno = got.error;
    return got.count == static_cast<std::int64_t>(size);
}

inline std::uint16_t word16(const std::uint8_t* at, byte_order order) {
    return order == byte_order::big_endian ? static_cast<std::uint16_t>(at[0] << 8 | at[1])
                                           : static_cast<std::uint16_t>(at[1] << 8 | at[0]);
}

inline std::uint32_t word32(const std::uint8_t* at, byte_order order) {
    const std::uint32_t first = word16(at, order);
    const std::uint32_t second = word16(at + 2, order);
    return order == byte_order::big_endian ? first << 16 | second : second << 16 | first;
}

}  // namespace tarnvik
