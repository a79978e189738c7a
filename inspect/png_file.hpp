// Writing a grey picture as a PNG file.
#pragma once

#include <cstdio>
#include <string>

#include "inspect/section_image.hpp"

namespace tarnvik {

// Writes the picture as a PNG image to `file`. Returns an empty text, or
// why it failed.
std::string write_png(std::FILE* file, const grey_picture& picture);

}  // namespace tarnvik
