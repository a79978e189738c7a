/*
 * Checks tell_file_kind against a table of hand-built evidence, from SEG-Y text alone through
 * chance markers to whole VARN chains.
 */
#include "inspect/file_kind.hpp"

#include <gtest/gtest.h>

namespace tarnvik {
namespace {

// The evidence of both readings, weighed: a chain of markers against a
// plausible reel header with an agreeing first trace.
TEST(FileKind, TheEvidenceOfBothReadingsDecides) {
    // All its flags are false; with long_enough false, neither strong_segy nor some_segy can hold.
    segy_evidence none;
    segy_evidence text_only;
    text_only.long_enough = true;
    text_only.text = true;
    // Adds a plausible big-endian reel and an agreeing first trace to the text, so strong_segy
    // holds.
    segy_evidence strong_big = text_only;
    strong_big.format_big = strong_big.plausible_big = true;
    strong_big.first_trace_agrees = true;
    segy_evidence strong_little;
    strong_little.long_enough = true;
    strong_little.format_little = strong_little.plausible_little = true;
    strong_little.first_trace_agrees = true;
    // Long enough with a format code, but not plausible and without a trace: only some_segy holds.
    segy_evidence format_little_only;
    format_little_only.long_enough = true;
    format_little_only.format_little = true;
    // Stays strong through no_trace, a reel header with no trace after it.
    segy_evidence header_only = strong_big;
    header_only.first_trace_agrees = false;
    header_only.no_trace = true;
    // Loses strong_segy, so a single marker then decides for VARN.
    segy_evidence plausible_but_disagreeing = strong_big;
    plausible_but_disagreeing.first_trace_agrees = false;

    struct kind_case {
        const char* what;
        segy_evidence segy;
        varn_evidence varn;
        file_kind kind;
    };
    // Each varn_evidence is {traces, marked, reaches_end}: {8, 1, false} with strong_big is one
    // marker on a chain that is not whole against strong SEG-Y, so SEG-Y; {1, 1, true} is whole,
    // so VARN.
    const kind_case cases[] = {
        {"a VARN chain", none, {8, 8, false}, file_kind::varn},
        {"a VARN chain, first marker damaged", strong_big, {8, 7, false}, file_kind::varn},
        {"a VARN chain of two", strong_big, {2, 2, true}, file_kind::varn},
        {"a one-trace VARN file", strong_big, {1, 1, true}, file_kind::varn},
        {"a chance marker in SEG-Y samples", strong_big, {8, 1, false}, file_kind::segy},
        {"a chance marker, little-endian", strong_little, {3, 1, false}, file_kind::segy},
        {"a chance marker, headers alone", header_only, {2, 1, false}, file_kind::segy},
        {"a marker and a reel that disagrees",
         plausible_but_disagreeing,
         {4, 1, false},
         file_kind::varn},
        {"SEG-Y text", text_only, {8, 0, false}, file_kind::segy},
        {"a little-endian format code, zeroed text",
         format_little_only,
         {8, 0, false},
         file_kind::segy},
        {"nothing of either", none, {3, 0, false}, file_kind::varn},
        {"too short for a reel header", segy_evidence{}, {0, 0, false}, file_kind::varn},
    };
    for (const kind_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tell_file_kind(c.segy, c.varn), c.kind);
    }
}

}  // namespace
}  // namespace tarnvik
