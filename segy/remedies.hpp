// The options of the converter's command line that make it convert a file
// it refuses, found by trying them against the file's own scan: a
// refusal names only options that convert the file, all of those they
// need together, or says that none does.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "segy/scan.hpp"
#include "segy/suggestions.hpp"

namespace tarnvik {

// The command line's choices for a file: the answers the options give,
// and the two options that decide how it ends rather than what it writes.
struct command_choices {
    answer_choices answers;
    // --ignore-trailing-bytes: bytes after the last whole trace (a piece
    // too short for a trace, padding, a last trace cut short) are left out.
    bool ignore_trailing_bytes = false;
    // --byte-order, given: the file read in `order` whatever its constant
    // says.
    bool order_given = false;
    byte_order order = byte_order::big_endian;
};

// What the command line does with a file given some choices.
enum class verdict_kind {
    converts,
    refused,         // `why` says why
    trailing_bytes,  // it converts the whole traces, then ends with status 1
    ssns_past_word,  // the records' SSNs would not fit the SSN word
};

struct command_verdict {
    verdict_kind kind = verdict_kind::converts;
    refusal why = refusal::none;
};

// What the command line does with the file scanned as `scan` (read in
// the byte order `choices` give, where they give one).
command_verdict judge_command(const segy_scan& scan, const command_choices& choices);

// Sets of options that, added to those given, make the command line
// convert the file: the fewest options first, none a widening of one
// found before, at most remedies_most.
inline constexpr std::size_t remedies_most = 3;
struct remedies {
    std::size_t count = 0;
    std::array<command_choices, remedies_most> sets{};
};

// Finds them for the file scanned as `scan`, given `given`. Where the
// refusal is a byte order contradicted, `other_order` is the file scanned
// in the other byte order, where --byte-order would read it (nullptr: not
// looked at).
remedies find_remedies(const segy_scan& scan, const command_choices& given,
                       const segy_scan* other_order);

// The end of a refusal, after its reason: "; --limit-distances converts
// it", "; --reel-sample-count --ignore-trailing-bytes or
// --trace-sample-counts converts it", "; no option converts it". Cut to
// fit, always terminated.
void describe_remedies(const command_choices& given, const remedies& found, std::span<char> text);

// Why the command line refuses the file (a refusal, or SSNs past the
// word), then the remedies found: the whole text a refusal says. Empty
// where it does not refuse the file.
void describe_command_refusal(const segy_scan& scan, const command_choices& given,
                              const segy_scan* other_order, std::span<char> text);

}  // namespace tarnvik
