// The figure file of a build without cairo: no figure is drawn.
#include "inspect/figure_file.hpp"

namespace tarnvik {

std::string begin_figure(const char*, int, picture_file&) {
    return "this tarnvik-inspect was built without cairo, and draws no figures";
}

std::string end_figure(picture_file&, figure_format, const section_grid&, const figure_subject&,
                       const figure_options&) {
    return "this tarnvik-inspect was built without cairo, and draws no figures";
}

void abandon_figure(picture_file&) {}

}  // namespace tarnvik
