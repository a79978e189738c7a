// A figure of a section as geophysicists read one: time down the left in
// milliseconds, trace numbers across the top, a title, record boundaries,
// the source-receiver distances in a strip above, and the amplitudes in
// variable density (with a colour bar) or as wiggle traces. Drawn once with
// cairo into PNG, SVG or PDF alike.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "inspect/figure_format.hpp"
#include "inspect/section_grid.hpp"

namespace tarnvik {

enum class figure_style { automatic, density, wiggle };
enum class figure_colors { grey, red_white_blue };

// Up to this many columns are drawn as wiggles when no style is asked for.
inline constexpr std::size_t wiggle_columns_most = 120;

struct figure_options {
    figure_style style = figure_style::automatic;
    figure_colors colors = figure_colors::grey;
    double clip_percentile = 99;
    double agc_window_ms = 0;  // 0: no gain
};

// What the figure says about what it shows.
struct figure_subject {
    std::string name;                  // the file's name
    std::int64_t traces_in_file = 0;   // whole traces the file holds
    std::int64_t first_trace = 1;      // the number of the first trace drawn
    std::int32_t sample_interval = 0;  // microseconds, of the first trace drawn
    bool agc_beyond_traces = false;    // the gain window was longer than a trace
};

struct rectangle {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// Where everything goes, in pixels (PNG) or points (SVG, PDF).
struct figure_layout {
    double width = 0;
    double height = 0;
    bool wiggle = false;
    rectangle section;     // the traces
    rectangle strip;       // the distances above them; height 0 when they do not vary
    rectangle colour_bar;  // beside the section; width 0 for wiggles
    double column_width = 0;
    double row_height = 0;
    double notes_y = 0;  // baseline of the first line of notes under the section
};

// The section area is at least about 800 x 600 and at most about 2000 a
// side: cells are stretched to whole pixels when few.
figure_layout lay_out_figure(const section_grid& grid, const figure_options& options);

struct colour {
    double red = 0;
    double green = 0;
    double blue = 0;
};

// Variable density: grey from white (-clip and below) through mid grey (0)
// to black (+clip and above); or red-white-blue, positive red.
colour density_colour(double value, double clip, figure_colors colors);

// The colour of record boundaries.
inline constexpr colour boundary_colour{0.0, 0.45, 0.95};

// Draws the figure and writes it to `stream` in the format. Returns an
// empty text, or why it failed.
std::string write_figure(std::FILE* stream, figure_format format, const section_grid& grid,
                         const figure_subject& subject, const figure_options& options);

}  // namespace tarnvik
