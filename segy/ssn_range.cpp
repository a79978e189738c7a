/*
 * Works out which SSNs a file's records would take from the suggested answers, checks them against
 * the signed 16-bit range from ssn_least to ssn_most, and words the reason when they pass it.
 * ssn_span_of is called first. ssns_fit and describe_ssns_past_word then read only the span it
 * returns.
 */
#include "segy/ssn_range.hpp"

#include <cinttypes>
#include <cstdio>

namespace tarnvik {

namespace {

// How many SSNs the word holds: -32768 to 32767.
constexpr std::int64_t ssns_in_word = std::int64_t{ssn_most} - ssn_least + 1;

}  // namespace

ssn_span ssn_span_of(const suggested_answers& answers) {
    ssn_span span;
    span.records = answers.records;
    // Where each record takes its field record number, the SSNs need not run in sequence, so first
    // and last are the least and greatest numbers seen rather than a start plus a count.
    if (answers.ssn_from_field_records) {
        span.field_record_numbers = true;
        span.first = answers.field_record_ssns.low;
        span.last = answers.field_record_ssns.high;
        return span;
    }
    span.first = answers.ssn;
    // Consecutive SSNs: 4 records from 32764 end at 32767. With no records, last equals first, so
    // even an empty file checks its starting SSN.
    span.last = span.first + (span.records > 0 ? span.records - 1 : 0);
    return span;
}

bool ssns_fit(const ssn_span& span) {
    return span.first >= ssn_least && span.last <= ssn_most;
}

void describe_ssns_past_word(const ssn_span& span, std::span<char> text) {
    if (text.empty()) {
        return;
    }
    if (span.field_record_numbers) {
        std::snprintf(text.data(), text.size(),
                      "its field record numbers (SEG-Y bytes 9-12), which --ssn field-records "
                      "makes its records' SSNs, run from %" PRId64 " to %" PRId64
                      ", past what the SSN word holds (%" PRId32 " to %" PRId32 ")",
                      span.first, span.last, ssn_least, ssn_most);
        return;
    }
    // This is tested before the general message. 65537 records from -32768 end at 32768, but no
    // starting SSN could give 65537 distinct values, so that is said instead.
    if (span.records > ssns_in_word) {
        // No first SSN helps: fewer, longer records would.
        std::snprintf(text.data(), text.size(),
                      "its %" PRId64 " records need more SSNs than the SSN word holds (%" PRId64
                      ", from %" PRId32 " to %" PRId32 ")",
                      span.records, ssns_in_word, ssn_least, ssn_most);
        return;
    }
    std::snprintf(text.data(), text.size(),
                  "its %" PRId64 " records would take the SSNs %" PRId64 " to %" PRId64
                  ", past %" PRId32 ", the most the SSN word holds",
                  span.records, span.first, span.last, ssn_most);
}

}  // namespace tarnvik
