/*
 * Turns numbers, counts and ranges into the words the reports print, and says how the command line
 * reads a format code. Each range prints "none" when it holds no value, and a single number when
 * its low and high agree.
 */
#include "inspect/report_words.hpp"

#include <cinttypes>
#include <cstdio>

#include "samples/sample_format.hpp"
#include "segy/suggestions.hpp"

namespace tarnvik {

std::string text_of(std::int64_t value) {
    return std::to_string(value);
}

// "1 trace", "2 traces".
std::string count_of(std::int64_t count, const char* one, const char* many) {
    // Only a count of exactly 1 takes the singular, so 0 and negative counts take the plural: "0
    // traces".
    return text_of(count) + " " + (count == 1 ? one : many);
}

std::string range_text(const integer_range& range) {
    if (!range.any) {
        return "none";
    }
    return range.low == range.high ? text_of(range.low)
                                   : text_of(range.low) + " to " + text_of(range.high);
}

std::string real_text(double value) {
    char text[32];
    // %.7g gives at most seven significant digits and drops trailing zeros: 0.5 prints as "0.5"
    // and 1234567.8 as "1234568".
    std::snprintf(text, sizeof text, "%.7g", value);
    return text;
}

std::string range_text(const real_range& range) {
    if (!range.any) {
        return "none";
    }
    return range.low == range.high ? real_text(range.low)
                                   : real_text(range.low) + " to " + real_text(range.high);
}

// What the command line, which reads either byte order and every format
// with a sample conversion, makes of the format code.
std::string command_line_format(const segy_scan& scan) {
    const std::int32_t code = scan.own.format_code;
    return readable_format(code) ? std::string("the command line reads it as ") + format_name(code)
                                 : std::string("the command line refuses it too");
}

}  // namespace tarnvik
