// The block loops of the sample conversion, and those that measure the
// samples of a VARN file for the inspector, built once for each vector
// unit: the plain x86-64 baseline, which every x86-64 processor runs, and,
// where the build can, x86-64-v3 (AVX2) and x86-64-v4 (AVX-512). The widest
// one the processor has is chosen once, when the first block is converted;
// the release build so runs on any x86-64 machine.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "samples/sample_format.hpp"

namespace tarnvik {

enum class vector_unit { baseline, avx2, avx512 };

inline constexpr std::array<vector_unit, 3> vector_units = {vector_unit::baseline,
                                                            vector_unit::avx2, vector_unit::avx512};

const char* vector_unit_name(vector_unit unit);

// This build holds loops compiled for the unit (the baseline always).
bool built_for(vector_unit unit);

// The processor, and the system, can run code for the unit.
bool processor_has(vector_unit unit);

// Converts count samples, in file order, into IEEE singles of 4 bytes
// each, least significant first.
using block_loop = void (*)(const std::uint8_t* in, std::uint8_t* out, std::size_t count);

// The same for any readable format (sample_format.hpp) in either byte
// order, as convert_samples describes.
using format_loop = void (*)(sample_format format, const std::uint8_t* in, std::uint8_t* out,
                             std::size_t count);

// What a run of VARN samples (IEEE singles, least significant byte first,
// as the file holds them) amounts to. Samples that are not finite (NaN,
// infinities) are left out of everything but the count of those that are.
struct amplitude_sums {
    std::size_t finite = 0;  // samples that are finite
    float low = 0;           // the least of them; +infinity when there is none
    float high = 0;          // the greatest; -infinity when there is none
    double sum_of_squares = 0;
};

// The squares are summed in this many lanes, sample k of a run into lane
// k % amplitude_lanes, and the lanes are added pairwise at the end: every
// unit adds the same numbers in the same order, and so gives the same sum
// to the last bit. A square of a single is exact in double precision.
inline constexpr std::size_t amplitude_lanes = 16;

// The sums of `count` samples. Where the least or greatest is zero, its
// sign is that of one of the zeros among the samples, not said which.
using amplitude_loop = amplitude_sums (*)(const std::uint8_t* in, std::size_t count);

// Adds `count` VARN samples into rows of `per_row` samples each: every
// finite sample i into sums[i / per_row], counted in counts[i / per_row].
// Each row's samples are added in their order, so every sum is that of
// adding the samples one by one. Returns how many samples are finite.
using row_sum_loop = std::size_t (*)(const std::uint8_t* in, std::size_t count, std::size_t per_row,
                                     double* sums, std::uint32_t* counts);

struct sample_loops {
    block_loop ibm_float = nullptr;  // IBM hexadecimal floating point, 4 bytes
    block_loop int32 = nullptr;      // big-endian two's-complement, 4 bytes
    block_loop int16 = nullptr;      // big-endian two's-complement, 2 bytes
    format_loop any_format = nullptr;
    amplitude_loop amplitudes = nullptr;
    row_sum_loop row_sums = nullptr;
};

// The loops compiled for one unit; only for a unit the build holds.
sample_loops loops_for(vector_unit unit);

// The widest unit that is built and that the processor has.
vector_unit chosen_vector_unit();

// The loops of the chosen unit.
const sample_loops& chosen_loops();

}  // namespace tarnvik
