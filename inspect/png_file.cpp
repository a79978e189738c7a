/*
 * Writes a grey picture as an 8-bit greyscale PNG onto an already open stdio stream through
 * libpng's simplified API, which takes the whole pixel buffer in one call.
 */
#include "inspect/png_file.hpp"

#include <png.h>

namespace tarnvik {

std::string write_png(std::FILE* file, const grey_picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_GRAY;
    std::string failure;
    // A row stride of 0 makes libpng take rows of exactly width bytes, one after another; on
    // failure the call returns 0 and its reason is in image.message, which is copied out before
    // the image is freed.
    if (png_image_write_to_stdio(&image, file, 0, picture.pixels.data(), 0, nullptr) == 0) {
        failure = image.message;
    }
    png_image_free(&image);
    return failure;
}

}  // namespace tarnvik
