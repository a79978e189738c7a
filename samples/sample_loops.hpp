// The block loops of the sample conversion, built once for each vector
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

struct sample_loops {
    block_loop ibm_float = nullptr;  // IBM hexadecimal floating point, 4 bytes
    block_loop int32 = nullptr;      // big-endian two's-complement, 4 bytes
    block_loop int16 = nullptr;      // big-endian two's-complement, 2 bytes
    format_loop any_format = nullptr;
};

// The loops compiled for one unit; only for a unit the build holds.
sample_loops loops_for(vector_unit unit);

// The widest unit that is built and that the processor has.
vector_unit chosen_vector_unit();

// The loops of the chosen unit.
const sample_loops& chosen_loops();

}  // namespace tarnvik
