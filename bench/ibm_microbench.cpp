// The sample conversions alone, on one in-memory buffer: tarnvik's IBM
// block conversion for each vector unit against libsegyio's
// segy_to_native, and the loops of the other sample formats and byte
// orders for each vector unit.
#include <benchmark/benchmark.h>
#include <segyio/segy.h>

#include <bit>
#include <cstring>
#include <random>
#include <string>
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
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(4 * samples));
}

// Samples of a format in file order: seismic-like amplitudes for IEEE
// floats (no NaNs or subnormals, which some processors take slowly),
// random bytes for integers.
std::vector<std::uint8_t> format_input(tarnvik::sample_format format) {
    const auto size = static_cast<std::size_t>(tarnvik::sample_size(format.code));
    std::vector<std::uint8_t> b(size * samples);
    std::mt19937_64 random(2);
    std::normal_distribution<double> amplitude(0.0, 1000.0);
    for (std::size_t k = 0; k < samples; ++k) {
        std::uint64_t word = random();
        if (format.code == tarnvik::format_ieee_float32) {
            word = std::bit_cast<std::uint32_t>(static_cast<float>(amplitude(random)));
        } else if (format.code == tarnvik::format_ieee_float64) {
            word = std::bit_cast<std::uint64_t>(amplitude(random));
        }
        for (std::size_t i = 0; i < size; ++i) {
            const std::size_t byte =
                format.order == tarnvik::byte_order::big_endian ? size - 1 - i : i;
            b[size * k + i] = static_cast<std::uint8_t>(word >> (8 * byte));
        }
    }
    return b;
}

// One vector unit's loop of a format; bytes_per_second counts the input
// bytes read.
void tarnvik_format(benchmark::State& state, tarnvik::vector_unit unit,
                    tarnvik::sample_format format) {
    if (!tarnvik::built_for(unit) || !tarnvik::processor_has(unit)) {
        state.SkipWithError("this build or processor lacks the unit");
        return;
    }
    const tarnvik::format_loop convert = tarnvik::loops_for(unit).any_format;
    const std::vector<std::uint8_t> in = format_input(format);
    std::vector<std::uint8_t> out(4 * samples);
    for (auto _ : state) {
        convert(format, in.data(), out.data(), samples);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(samples));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(in.size()));
}

// segy_to_native converts in place, so each round starts from a copy; the
// copy is timed for tarnvik's conversions too (they read one buffer and
// write another). For IEEE singles it swaps the bytes of each.
void segyio_to_native(benchmark::State& state, int format) {
    const std::vector<std::uint8_t> in =
        format == SEGY_IBM_FLOAT_4_BYTE
            ? ibm_input()
            : format_input({tarnvik::format_ieee_float32, tarnvik::byte_order::big_endian});
    std::vector<std::uint8_t> work(4 * samples);
    for (auto _ : state) {
        std::memcpy(work.data(), in.data(), work.size());
        segy_to_native(format, samples, work.data());
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(samples));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(in.size()));
}

void copy_only(benchmark::State& state) {
    std::vector<std::uint8_t> work(4 * samples);
    for (auto _ : state) {
        std::memcpy(work.data(), ibm_input().data(), work.size());
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(samples));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(4 * samples));
}

BENCHMARK_CAPTURE(tarnvik_ibm, baseline, tarnvik::vector_unit::baseline);
BENCHMARK_CAPTURE(tarnvik_ibm, avx2, tarnvik::vector_unit::avx2);
BENCHMARK_CAPTURE(tarnvik_ibm, avx512, tarnvik::vector_unit::avx512);
BENCHMARK_CAPTURE(segyio_to_native, ibm, SEGY_IBM_FLOAT_4_BYTE);
BENCHMARK_CAPTURE(segyio_to_native, ieee32_be, SEGY_IEEE_FLOAT_4_BYTE);
BENCHMARK(copy_only);

// The other formats, each in the byte orders that matter, for each unit.
const int registered = [] {
    using tarnvik::byte_order;
    const std::pair<const char*, tarnvik::sample_format> formats[] = {
        {"ieee32_be", {tarnvik::format_ieee_float32, byte_order::big_endian}},
        {"ieee32_le", {tarnvik::format_ieee_float32, byte_order::little_endian}},
        {"ieee64_be", {tarnvik::format_ieee_float64, byte_order::big_endian}},
        {"ieee64_le", {tarnvik::format_ieee_float64, byte_order::little_endian}},
        {"int32_le", {tarnvik::format_int32, byte_order::little_endian}},
        {"int16_le", {tarnvik::format_int16, byte_order::little_endian}},
        {"int24_be", {tarnvik::format_int24, byte_order::big_endian}},
        {"int8", {tarnvik::format_int8, byte_order::big_endian}},
        {"uint32_be", {tarnvik::format_uint32, byte_order::big_endian}},
        {"int64_le", {tarnvik::format_int64, byte_order::little_endian}},
    };
    const std::pair<const char*, tarnvik::vector_unit> units[] = {
        {"baseline", tarnvik::vector_unit::baseline},
        {"avx2", tarnvik::vector_unit::avx2},
        {"avx512", tarnvik::vector_unit::avx512},
    };
    for (const auto& [format_name, format] : formats) {
        for (const auto& [unit_name, unit] : units) {
            const std::string name = std::string("tarnvik_format/") + format_name + "/" + unit_name;
            benchmark::RegisterBenchmark(name.c_str(), tarnvik_format, unit, format);
        }
    }
    return 0;
}();

}  // namespace

BENCHMARK_MAIN();
