// A figure written to its file: its place chosen and a new file opened
// before the file inspected is read, the figure drawn into it and put in
// place once the section is gathered. A build without the drawing library
// (cairo) draws no figures, and says so when asked for one.
#pragma once

#include <string>

#include "inspect/figure.hpp"
#include "inspect/picture_file.hpp"

namespace tarnvik {

// Chooses the figure's place and opens its new file. Returns an empty
// text, or why no figure is written.
std::string begin_figure(const char* name, int inspected, picture_file& file);

// Draws the figure into the new file and puts it in place. Returns an
// empty text, or why it failed (the new file is then gone).
std::string end_figure(picture_file& file, figure_format format, const section_grid& grid,
                       const figure_subject& subject, const figure_options& options);

// Removes the new file of a figure that will not be drawn.
void abandon_figure(picture_file& file);

}  // namespace tarnvik
