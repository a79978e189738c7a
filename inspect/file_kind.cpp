/*
 * Walks up to varn_chain_most VARN trace headers from the start of the file, counting their
 * markers and noting whether the chain lands on the file's end. tell_file_kind then weighs that
 * chain against the SEG-Y reel evidence.
 */
#include "inspect/file_kind.hpp"

#include <array>

#include "platform/system.hpp"
#include "varn/output_header.hpp"

namespace tarnvik {

varn_evidence weigh_varn(int fd, std::int64_t size) {
    varn_evidence evidence;
    std::array<std::uint8_t, output_header_size> header{};
    std::int64_t at = 0;
    while (evidence.traces < varn_chain_most) {
        const io_result got = read_fully_at(fd, at, header.data(), header.size());
        // A short read, at the end or on error, ends the chain with what was counted so far.
        if (got.count != static_cast<std::int64_t>(header.size())) {
            break;
        }
        ++evidence.traces;
        // The marker, word 59, and the sample count, word 57, little-endian.
        evidence.marked += header[118] == 0xAA && header[119] == 0x55 ? 1 : 0;
        const auto count = static_cast<std::int16_t>(header[114] | header[115] << 8);
        // A sample count above 32767 reads negative here and stops the walk.
        if (count < 0) {
            break;
        }
        // The next header follows count four-byte samples: a count of 1000 moves on by the header
        // size plus 4000 bytes.
        at += static_cast<std::int64_t>(header.size()) + 4 * std::int64_t{count};
        if (at >= size) {
            // Only landing exactly on the end marks the chain whole; passing it does not.
            evidence.reaches_end = at == size;
            break;
        }
    }
    return evidence;
}

file_kind tell_file_kind(const segy_evidence& segy, const varn_evidence& varn) {
    const bool reel_plausible = segy.plausible_big || segy.plausible_little;
    const bool strong_segy =
        segy.long_enough && reel_plausible && (segy.first_trace_agrees || segy.no_trace);
    const bool some_segy = segy.long_enough && (segy.text || segy.format_big || segy.format_little);
    if (varn.marked >= 2) {
        return file_kind::varn;
    }
    if (varn.marked == 1) {
        const bool whole_chain = varn.traces == 1 && varn.reaches_end;
        // A lone marker loses only to strong SEG-Y, and even then wins when it is a whole
        // one-trace chain.
        return whole_chain || !strong_segy ? file_kind::varn : file_kind::segy;
    }
    return some_segy ? file_kind::segy : file_kind::varn;
}

}  // namespace tarnvik
