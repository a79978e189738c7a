// The SSNs the answers give the records of a file: the first record takes
// the starting SSN and each further record the next; or, where asked,
// each record its field record number. The SSN word (VARN
// bytes 182-183) holds 16 bits and every reader takes it as signed, so the
// SSNs written must lie from -32768 to 32767. The converter's command line
// refuses a file whose records would pass that; tarnvik-inspect warns of
// it, in the same words.
#pragma once

#include <cstdint>
#include <span>

#include "segy/suggestions.hpp"

namespace tarnvik {

// The least SSN the word holds; the most is `ssn_most`.
inline constexpr std::int32_t ssn_least = -32768;

struct ssn_span {
    std::int64_t records = 0;
    std::int64_t first = 0;
    std::int64_t last = 0;  // the last record's SSN; first when there is none
    // Each record's SSN is its field record number: they run from `first`
    // to `last`, the least and the greatest, in no order.
    bool field_record_numbers = false;
};

ssn_span ssn_span_of(const suggested_answers& answers);

// Every record's SSN lies from ssn_least to ssn_most.
bool ssns_fit(const ssn_span& span);

// Why the SSNs do not fit, into `text` (cut to fit, always terminated).
void describe_ssns_past_word(const ssn_span& span, std::span<char> text);

}  // namespace tarnvik
