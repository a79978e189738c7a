#include "samples/sample_loops.hpp"

#include <bit>
#include <cassert>
#include <cstring>

#include "samples/ibm.hpp"

// Code for wider vector units is built with GCC for ELF systems, whose
// loaders and stacks keep the alignment such code needs.
#if defined(__x86_64__) && defined(__ELF__) && defined(__GNUC__) && !defined(__clang__)
#define TARNVIK_WIDE_UNITS 1
#define TARNVIK_TARGET_AVX2 __attribute__((target("arch=x86-64-v3")))
#define TARNVIK_TARGET_AVX512 __attribute__((target("arch=x86-64-v4")))
#else
#define TARNVIK_WIDE_UNITS 0
#endif

namespace tarnvik {

namespace {

constexpr std::uint32_t be32(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

// Stores an IEEE single's bits least significant byte first (the host's
// order, see sample_conversion.hpp).
[[gnu::always_inline]] inline void store_bits(std::uint8_t* out, std::uint32_t bits) {
    std::memcpy(out, &bits, 4);
}

[[gnu::always_inline]] inline void store_single(std::uint8_t* out, float value) {
    std::memcpy(out, &value, 4);
}

// The loop bodies, inlined into each unit's copy so that each is compiled
// for that unit. They have no branches per sample, so they vectorise; the
// byte swaps need at least SSSE3, so the baseline runs a sample at a time.

// IBM floats with the leading zeros of the fraction counted by one
// instruction: for whole vectors with AVX-512, for one sample on any x86-64.
[[gnu::always_inline]] inline void ibm_counting_loop(const std::uint8_t* in, std::uint8_t* out,
                                                     std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t word = be32(in + 4 * k);
        const auto zeros = static_cast<std::uint32_t>(std::countl_zero(word & 0x00FFFFFFu)) - 8u;
        store_bits(out + 4 * k, ibm_to_ieee_bits(word, zeros));
    }
}

[[gnu::always_inline]] inline void int32_loop(const std::uint8_t* in, std::uint8_t* out,
                                              std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        // The conversion rounds to nearest, ties to even: the default
        // rounding mode, which nothing here changes.
        store_single(out + 4 * k, static_cast<float>(static_cast<std::int32_t>(be32(in + 4 * k))));
    }
}

[[gnu::always_inline]] inline void int16_loop(const std::uint8_t* in, std::uint8_t* out,
                                              std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint8_t* b = in + 2 * k;
        const auto word = static_cast<std::uint16_t>((b[0] << 8) | b[1]);
        store_single(out + 4 * k, static_cast<float>(static_cast<std::int16_t>(word)));
    }
}

// The baseline cannot vectorise the loop: a sample at a time, the leading
// zeros are counted by the processor's own instruction.
void ibm_baseline(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    ibm_counting_loop(in, out, count);
}
void int32_baseline(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    int32_loop(in, out, count);
}
void int16_baseline(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    int16_loop(in, out, count);
}

#if TARNVIK_WIDE_UNITS
// AVX2 has no vector count of leading zeros: they are found by halving
// steps (fraction_leading_zeros), which vectorise.
[[gnu::always_inline]] inline void ibm_loop(const std::uint8_t* in, std::uint8_t* out,
                                            std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        store_bits(out + 4 * k, ibm_to_ieee_bits(be32(in + 4 * k)));
    }
}

TARNVIK_TARGET_AVX2 void ibm_avx2(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    ibm_loop(in, out, count);
}
TARNVIK_TARGET_AVX2 void int32_avx2(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    int32_loop(in, out, count);
}
TARNVIK_TARGET_AVX2 void int16_avx2(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    int16_loop(in, out, count);
}

// AVX-512 counts leading zeros of whole vectors at once, a third of the
// work of the halving steps.
TARNVIK_TARGET_AVX512 void ibm_avx512(const std::uint8_t* in, std::uint8_t* out,
                                      std::size_t count) {
    ibm_counting_loop(in, out, count);
}
TARNVIK_TARGET_AVX512 void int32_avx512(const std::uint8_t* in, std::uint8_t* out,
                                        std::size_t count) {
    int32_loop(in, out, count);
}
TARNVIK_TARGET_AVX512 void int16_avx512(const std::uint8_t* in, std::uint8_t* out,
                                        std::size_t count) {
    int16_loop(in, out, count);
}
#endif

}  // namespace

const char* vector_unit_name(vector_unit unit) {
    switch (unit) {
        case vector_unit::baseline:
            return "x86-64 baseline";
        case vector_unit::avx2:
            return "x86-64-v3 (AVX2)";
        case vector_unit::avx512:
            return "x86-64-v4 (AVX-512)";
    }
    return "unknown";
}

bool built_for(vector_unit unit) {
    return unit == vector_unit::baseline || TARNVIK_WIDE_UNITS;
}

bool processor_has(vector_unit unit) {
#if TARNVIK_WIDE_UNITS
    __builtin_cpu_init();
    switch (unit) {
        case vector_unit::baseline:
            return true;
        case vector_unit::avx2:
            return __builtin_cpu_supports("x86-64-v3");
        case vector_unit::avx512:
            return __builtin_cpu_supports("x86-64-v4");
    }
    return false;
#else
    return unit == vector_unit::baseline;
#endif
}

sample_loops loops_for(vector_unit unit) {
    assert(built_for(unit));
#if TARNVIK_WIDE_UNITS
    switch (unit) {
        case vector_unit::baseline:
            break;
        case vector_unit::avx2:
            return {ibm_avx2, int32_avx2, int16_avx2};
        case vector_unit::avx512:
            return {ibm_avx512, int32_avx512, int16_avx512};
    }
#else
    (void)unit;
#endif
    return {ibm_baseline, int32_baseline, int16_baseline};
}

vector_unit chosen_vector_unit() {
    static const vector_unit chosen = [] {
        vector_unit widest = vector_unit::baseline;
        for (const vector_unit unit : vector_units) {
            if (built_for(unit) && processor_has(unit)) {
                widest = unit;
            }
        }
        return widest;
    }();
    return chosen;
}

const sample_loops& chosen_loops() {
    static const sample_loops loops = loops_for(chosen_vector_unit());
    return loops;
}

}  // namespace tarnvik
