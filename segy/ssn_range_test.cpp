/*
 * Feeds starting SSNs and record counts through ssn_span_of, ssns_fit and describe_ssns_past_word.
 * It checks the span, the verdict and the exact wording at and just past both ends of the word.
 */
#include "segy/ssn_range.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace tarnvik {
namespace {

// Where the SSNs of the records end, at and just past the edges of the
// word, and what is said when they pass it.
TEST(SsnRange, TheLastRecordsSsnMustFitTheWord) {
    struct ssn_case {
        std::int32_t first;
        std::int64_t records;
        std::int64_t last;
        bool fits;
        const char* said;  // when it does not fit
    };
    // 65536 records from -32768 fill the word exactly. One record more, or a start one higher,
    // pushes the last SSN to 32768. Zero records keep last at first.
    const ssn_case cases[] = {
        {32767, 1, 32767, true, ""},
        {32764, 4, 32767, true, ""},
        {-32768, 65536, 32767, true, ""},
        {1, 0, 1, true, ""},
        {32765, 4, 32768, false,
         "its 4 records would take the SSNs 32765 to 32768, past 32767, the most the SSN word "
         "holds"},
        {32767, 4, 32770, false,
         "its 4 records would take the SSNs 32767 to 32770, past 32767, the most the SSN word "
         "holds"},
        {-32767, 65536, 32768, false,
         "its 65536 records would take the SSNs -32767 to 32768, past 32767, the most the SSN "
         "word holds"},
        {-32768, 65537, 32768, false,
         "its 65537 records need more SSNs than the SSN word holds (65536, from -32768 to "
         "32767)"},
    };
    for (const ssn_case& c : cases) {
        // Labels each failure with its row's start and count, so failing rows can be told apart.
        SCOPED_TRACE(std::to_string(c.first) + " + " + std::to_string(c.records));
        // Only ssn and records are set. Every row expects consecutive SSNs, the first plus records
        // minus one.
        suggested_answers answers;
        answers.ssn = c.first;
        answers.records = c.records;
        const ssn_span span = ssn_span_of(answers);
        EXPECT_EQ(span.records, c.records);
        EXPECT_EQ(span.first, c.first);
        EXPECT_EQ(span.last, c.last);
        EXPECT_EQ(ssns_fit(span), c.fits);
        if (!c.fits) {
            // 256 bytes holds each expected message whole. A cut message would fail the
            // comparison.
            std::array<char, 256> text{};
            describe_ssns_past_word(span, text);
            EXPECT_EQ(std::string(text.data()), c.said);
        }
    }
}

}  // namespace
}  // namespace tarnvik
