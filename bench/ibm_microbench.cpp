// The IBM conversion alone, on one in-memory buffer: tarnvik's block
// conversion for each vector unit against libsegyio's segy_to_native.
#include <benchmark/benchmark.h>
#include <segyio/segy.h>

#include <cstring>
#include <random>
#include <vector>

#include "samples/sample_loops.hpp"

namespace {

constexpr std::size_t samples = 64 * 1024;

// Normalised IBM values of seismic-like magnitudes, in file byte order.
const std::vector<std::uint8_t>& ibm_input() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> b(4 * samples);
        std::mt19937 random(1);  // 32-bit results
        for (std::size_t k = 0; k < samples; ++k) {
            const auto exponent = static_cast<std::uint32_t>(62 + random() % 6);
            const auto fraction = static_cast<std::uint32_t>(0x100000 | (random() & 0xFFFFF));
            const auto sign = static_cast<std::uint32_t>(random() & 0x80000000u);
            const std::uint32_t word = sign | exponent << 24 | fraction;
            for (int i = 0; i < 4; ++i) {
                b[4 * k + static_cast<std::size_t>(i)] =
                    static_cast<std::uint8_t>(word >> (24 - 8 * i));
            }
        }
        return b;
    }();
    return bytes;
}

// One vector unit's IBM loop; units the build or the processor lacks are
// reported as skipped.
void tarnvik_ibm(benchmark::State& state, tarnvik::vector_unit unit) {
    if (!tarnvik::built_for(unit) || !tarnvik::processor_has(unit)) {
        state.SkipWithError("this build or processor lacks the unit");
        return;
    }
    const tarnvik::block_loop convert = tarnvik::loops_for(unit).ibm_float;
    std::vector<std::uint8_t> out(4 * samples);
    for (auto _ : state) {
        convert(ibm_input().data(), out.data(), samples);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(samples));
}

// segy_to_native converts in place, so each round starts from a copy; the
// copy is timed for tarnvik's conversions too (they read one buffer and
// write another).
void segyio_to_native(benchmark::State& state) {
    std::vector<std::uint8_t> work(4 * samples);
    for (auto _ : state) {
        std::memcpy(work.data(), ibm_input().data(), work.size());
        segy_to_native(SEGY_IBM_FLOAT_4_BYTE, samples, work.data());
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(samples));
}

void copy_only(benchmark::State& state) {
    std::vector<std::uint8_t> work(4 * samples);
    for (auto _ : state) {
        std::memcpy(work.data(), ibm_input().data(), work.size());
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(samples));
}

BENCHMARK_CAPTURE(tarnvik_ibm, baseline, tarnvik::vector_unit::baseline);
BENCHMARK_CAPTURE(tarnvik_ibm, avx2, tarnvik::vector_unit::avx2);
BENCHMARK_CAPTURE(tarnvik_ibm, avx512, tarnvik::vector_unit::avx512);
BENCHMARK(segyio_to_native);
BENCHMARK(copy_only);

}  // namespace

BENCHMARK_MAIN();
