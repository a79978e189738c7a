// Telling a SEG-Y file from a VARN file by the evidence of both readings:
// a SEG-Y reel header whose format code, sample count and interval are
// plausible and whose first trace header agrees with it, against VARN
// header markers (0x55AA) found where a chain of traces, each header's
// word 57 giving the samples that follow it, puts them.
#pragma once

#include <cstdint>

#include "segy/scan.hpp"

namespace tarnvik {

// The chain of VARN traces from the start of the file.
struct varn_evidence {
    int traces = 0;            // headers walked, at most varn_chain_most
    int marked = 0;            // of them, those marked 0x55AA at bytes 118-119
    bool reaches_end = false;  // the chain ends exactly at the end of the file
};

inline constexpr int varn_chain_most = 8;

varn_evidence weigh_varn(int fd, std::int64_t size);

enum class file_kind { segy, varn };

// Two markers in a chain make a VARN file (a sample pair reads 0x55AA once
// in 65,536); one makes it only when the chain is whole or nothing speaks
// for SEG-Y; none leaves SEG-Y wherever its reel header speaks for it.
// Anything else is walked as a VARN file, whose problems are then shown.
file_kind tell_file_kind(const segy_evidence& segy, const varn_evidence& varn);

}  // namespace tarnvik
