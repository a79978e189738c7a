// Every one of the 2^32 IBM patterns through each vector unit's block
// conversion, against the exactly computed reference. Long: run under its
// own label.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstring>
#include <thread>
#include <vector>

#include "samples/sample_loops.hpp"
#include "support/ibm_reference.hpp"
#include "support/vector_unit_test.hpp"

namespace tarnvik {
namespace {

// Threads claim chunks of 65536 words through one atomic counter, so each of the 2^32 words is
// converted once, and each result is compared with the reference computed in double.
void sweep(block_loop convert) {
    constexpr std::uint64_t total = std::uint64_t{1} << 32;
    constexpr std::uint64_t chunk = 1 << 16;
    std::atomic<std::uint64_t> next{0};
    std::atomic<std::uint64_t> mismatches{0};
    std::atomic<std::uint32_t> first_mismatch{0};
    auto work = [&] {
        std::vector<std::uint8_t> in(4 * chunk);
        std::vector<std::uint8_t> out(4 * chunk);
        for (;;) {
            // fetch_add returns the counter before the addition, so each start is handed out once;
            // a thread whose start is at or past 2^32 has nothing left and stops.
            const std::uint64_t start = next.fetch_add(chunk);
            if (start >= total) {
                return;
            }
            for (std::uint64_t k = 0; k < chunk; ++k) {
                const auto word = static_cast<std::uint32_t>(start + k);
                // The word goes in most significant byte first, as a file holds it.
                in[4 * k] = static_cast<std::uint8_t>(word >> 24);
                in[4 * k + 1] = static_cast<std::uint8_t>(word >> 16);
                in[4 * k + 2] = static_cast<std::uint8_t>(word >> 8);
                in[4 * k + 3] = static_cast<std::uint8_t>(word);
            }
            convert(in.data(), out.data(), chunk);
            for (std::uint64_t k = 0; k < chunk; ++k) {
                const auto word = static_cast<std::uint32_t>(start + k);
                std::uint32_t stored = 0;
                std::memcpy(&stored, &out[4 * k], 4);  // the host's order: least significant first
                if (stored != testing::ibm_reference_bits<double>(word)) {
                    // Only the thread that counts the first mismatch records its word, so the
                    // failure message names one mismatching word; which one depends on how the
                    // threads ran.
                    if (mismatches.fetch_add(1) == 0) {
                        first_mismatch = word;
                    }
                }
            }
        }
    };
    std::vector<std::thread> workers;
    // hardware_concurrency may return 0 when it cannot tell, so at least one worker runs.
    const unsigned count = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < count; ++i) {
        workers.emplace_back(work);
    }
    for (auto& w : workers) {
        w.join();
    }
    EXPECT_EQ(mismatches.load(), 0u) << std::hex << "first at IBM word 0x" << first_mismatch.load();
}

class IbmSweep : public testing::vector_unit_test {};

TEST_P(IbmSweep, EveryPatternMatchesTheReference) {
    // Each instantiation's loop table belongs to one vector unit, and only its IBM block loop is
    // swept.
    sweep(loops_.ibm_float);
}

INSTANTIATE_TEST_SUITE_P(VectorUnits, IbmSweep, ::testing::ValuesIn(vector_units),
                         testing::vector_unit_test_name);

}  // namespace
}  // namespace tarnvik
