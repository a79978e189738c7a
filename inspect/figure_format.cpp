/*
 * Maps the last extension of a file name, lowered to lower case, onto a figure format; `format` is
 * written only when the function returns true.
 */
#include "inspect/figure_format.hpp"

#include <cctype>
#include <cstring>
#include <string>

namespace tarnvik {

bool figure_format_of(const char* name, figure_format& format) {
    // strrchr finds the last dot, so "a.tar.PDF" reads as pdf, and a name with no dot has no
    // format.
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr) {
        return false;
    }
    std::string extension;
    for (const char* c = dot + 1; *c != '\0'; ++c) {
        extension += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    }
    if (extension == "png") {
        format = figure_format::png;
    } else if (extension == "svg") {
        format = figure_format::svg;
    } else if (extension == "pdf") {
        format = figure_format::pdf;
    } else {
        return false;
    }
    return true;
}

}  // namespace tarnvik
