// The words the inspector's reports share: numbers, counts and ranges
// written out, and what the command line makes of a format code.
#pragma once

#include <cstdint>
#include <string>

#include "segy/scan.hpp"
#include "segy/value_range.hpp"

namespace tarnvik {

// A whole number as written.
std::string text_of(std::int64_t value);

// "1 trace", "2 traces".
std::string count_of(std::int64_t count, const char* one, const char* many);

// "5" or "1 to 9".
std::string range_text(const integer_range& range);

// A real number in as few digits as tell it.
std::string real_text(double value);

// "0.5" or "0.5 to 2.25".
std::string range_text(const real_range& range);

// "they are all 5" or "they run from 1 to 9".
template <typename range>
std::string spread_text(const range& values) {
    std::string text = values.low == values.high ? "they are all " : "they run from ";
    text += range_text(values);
    return text;
}

// What the command line, which reads either byte order and every format
// with a sample conversion, makes of the format code.
std::string command_line_format(const segy_scan& scan);

}  // namespace tarnvik
