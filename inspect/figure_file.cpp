/*
 * Ties drawing to a picture file's life: begin_figure opens the new file, then end_figure draws
 * into it and places it, or abandon_figure drops it.
 */
#include "inspect/figure_file.hpp"

namespace tarnvik {

std::string begin_figure(const char* name, int inspected, picture_file& file) {
    return open_picture_file(name, inspected, file);
}

std::string end_figure(picture_file& file, figure_format format, const section_grid& grid,
                       const figure_subject& subject, const figure_options& options) {
    const std::string failure = write_figure(file.stream, format, grid, subject, options);
    const std::string placed = place_picture_file(file, failure.empty());
    // A drawing failure is reported over the placing result, and placing was then told false.
    return failure.empty() ? placed : failure;
}

void abandon_figure(picture_file& file) {
    if (file.stream != nullptr) {
        place_picture_file(file, false);
    }
}

}  // namespace tarnvik
