/*
 * Converts one sample in place with the header's branch-free conversion, and hands whole blocks to
 * the loops that chosen_loops picks for the machine.
 */
#include "samples/ibm.hpp"

#include "samples/sample_loops.hpp"

namespace tarnvik {

namespace {

constexpr std::uint32_t be32(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

}  // namespace

void ibm_to_ieee(std::span<std::uint8_t, 4> slot) {
    const std::uint32_t bits = ibm_to_ieee_bits(be32(slot.data()));
    for (std::size_t i = 0; i < 4; ++i) {
        // Byte i takes bits 8i to 8i+7, so the single lands least significant byte first.
        slot[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
}

void ibm_block_to_ieee(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    chosen_loops().ibm_float(in, out, count);
}

}  // namespace tarnvik
