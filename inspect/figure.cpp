/*
 * Draws a section grid as a PNG, SVG or PDF figure with cairo. lay_out_figure stacks the title, an
 * optional distance strip, the trace labels, the section, the record labels and the notes from the
 * top, and sizes the page. write_figure makes a surface of that size, and draw_figure paints it in
 * a fixed order: white background, density cells or wiggles, distances, record boundaries, the
 * section frame, the axes, the colour bar and the notes. One clip, from section_clip, scales the
 * cells, the wiggles, the colour bar and the notes alike. The count of record labels drawn and
 * left out feeds the notes.
 */
#include "inspect/figure.hpp"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "inspect/figure_scale.hpp"

namespace tarnvik {

namespace {

// Margins around the section: time labels on the left, the colour bar on
// the right, the title, the distance strip and the trace labels above,
// record labels and notes below.
constexpr double left_margin = 84;
// Wider than the wiggle margin because it holds the colour bar: 22 units past the section, 16
// wide, with its labels 6 beyond it.
constexpr double right_margin_density = 110;
constexpr double right_margin_wiggle = 30;
constexpr double title_height = 40;
constexpr double strip_height = 64;
constexpr double strip_gap = 8;
constexpr double trace_label_height = 30;
constexpr double record_label_height = 22;
constexpr double notes_height = 60;  // three lines of notes

// The section is stretched by whole units per cell until it is at least 800 by 600, but a cell is
// not stretched past the 2000-unit side.
constexpr double section_least_width = 800;
constexpr double section_least_height = 600;
constexpr double section_most_side = 2000;

constexpr double font_size = 12;
constexpr double title_font_size = 15;
constexpr double record_font_size = 10;  // the numbers under narrow records

// Whole units a cell takes: enough for the least size, within the most.
double cell_size(std::size_t cells, double least) {
    const double count = static_cast<double>(std::max<std::size_t>(cells, 1));
    const double stretched = std::ceil(least / count);
    return std::max(1.0, std::min(stretched, std::floor(section_most_side / count)));
}

// Automatic style picks wiggles only while the columns are few enough for each trace to be seen.
bool draws_wiggles(const section_grid& grid, const figure_options& options) {
    return options.style == figure_style::wiggle ||
           (options.style == figure_style::automatic && grid.columns <= wiggle_columns_most);
}

// Needs a real spread: draw_distances divides by high minus low, so the strip exists only when
// that is above zero.
bool distances_vary(const section_grid& grid) {
    return grid.any_distance && grid.distance_high > grid.distance_low;
}

}  // namespace

// Example with 300 columns, 500 rows and no strip: cells 3 by 2, the section 900 by 1000 at y 70,
// notes at 1106, page 1094 by 1152.
figure_layout lay_out_figure(const section_grid& grid, const figure_options& options) {
    figure_layout layout;
    layout.wiggle = draws_wiggles(grid, options);
    layout.column_width = cell_size(grid.columns, section_least_width);
    layout.row_height = cell_size(grid.rows, section_least_height);
    const double width =
        layout.column_width * static_cast<double>(std::max<std::size_t>(grid.columns, 1));
    const double height =
        layout.row_height * static_cast<double>(std::max<std::size_t>(grid.rows, 1));
    double y = title_height;
    if (distances_vary(grid)) {
        layout.strip = {left_margin, y, width, strip_height};
        y += strip_height + strip_gap;
    }
    y += trace_label_height;
    layout.section = {left_margin, y, width, height};
    y += height + record_label_height;
    layout.notes_y = y + 14;
    y += notes_height;
    const double right = layout.wiggle ? right_margin_wiggle : right_margin_density;
    // The bar starts level with the section top and is capped at 400 units for tall sections.
    if (!layout.wiggle) {
        layout.colour_bar = {left_margin + width + 22, layout.section.y, 16,
                             std::min(height, 400.0)};
    }
    // Rounded up so the PNG surface, made from these as ints, holds the whole figure.
    layout.width = std::ceil(left_margin + width + right);
    layout.height = std::ceil(y);
    return layout;
}

// Clip zero-to-one positions the value: t = value / clip clamped to [-1, 1], so any magnitude
// beyond the clip shows as the extreme colour. Red-white-blue example: t = 0.5 gives (1, 0.5,
// 0.5), a half-strength red.
colour density_colour(double value, double clip, figure_colors colors) {
    const double t = std::clamp(value / clip, -1.0, 1.0);
    if (colors == figure_colors::red_white_blue) {
        // White at zero, toward full red for positive, full blue for negative.
        return t >= 0 ? colour{1.0, 1.0 - t, 1.0 - t} : colour{1.0 + t, 1.0 + t, 1.0};
    }
    // Grey runs from white at t = -1 through 0.5 at zero to black at t = 1; t = 0.5 gives 0.25.
    const double grey = (1.0 - t) / 2.0;  // positive black
    return {grey, grey, grey};
}

namespace {

void set_colour(cairo_t* cr, const colour& c) {
    cairo_set_source_rgb(cr, c.red, c.green, c.blue);
}

enum class anchor { left, centre, right };

// Text placed at (x, y): y is the middle of the text's height.
void show_text(cairo_t* cr, const std::string& text, double x, double y, anchor at,
               double size = font_size) {
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents{};
    cairo_text_extents(cr, text.c_str(), &extents);
    double left = x;
    if (at == anchor::centre) {
        // Advance width rather than ink width, so texts of the same characters line up.
        left = x - extents.x_advance / 2;
    } else if (at == anchor::right) {
        left = x - extents.x_advance;
    }
    // Moves the baseline 0.35 of the size below y, which puts the text's middle near y.
    cairo_move_to(cr, left, y + size * 0.35);
    cairo_show_text(cr, text.c_str());
}

double text_width(cairo_t* cr, const std::string& text, double size = font_size) {
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents{};
    cairo_text_extents(cr, text.c_str(), &extents);
    return extents.x_advance;
}

// Six significant digits: 0.002 stays "0.002", 1234567 becomes "1.23457e+06".
std::string number_text(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// Lines of one unit fall on whole pixels.
double crisp(double at) {
    return std::floor(at) + 0.5;
}

// Builds one pixel per cell, then scales that image by the cell size with the nearest filter, so
// cells stay sharp-edged blocks whatever their size.
void draw_density(cairo_t* cr, const section_grid& grid, const figure_layout& layout, double clip,
                  figure_colors colors) {
    const int columns = static_cast<int>(grid.columns);
    const int rows = static_cast<int>(grid.rows);
    cairo_surface_t* cells = cairo_image_surface_create(CAIRO_FORMAT_RGB24, columns, rows);
    // cairo requires a flush before the pixels are written directly and mark_dirty after, or it
    // may use stale contents.
    cairo_surface_flush(cells);
    unsigned char* data = cairo_image_surface_get_data(cells);
    const int stride = cairo_image_surface_get_stride(cells);
    for (int c = 0; c < columns; ++c) {
        for (int r = 0; r < rows; ++r) {
            double mean = 0;
            // Cells that cell_mean reports as empty stay white, the same as the background.
            colour shade{1, 1, 1};  // no sample reaches the cell: background
            if (cell_mean(grid, static_cast<std::size_t>(c), static_cast<std::size_t>(r), mean)) {
                shade = density_colour(mean, clip, colors);
            }
            auto channel = [](double v) {
                return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
            };
            const std::uint32_t pixel =
                channel(shade.red) << 16 | channel(shade.green) << 8 | channel(shade.blue);
            // RGB24 pixels are 32-bit words in host byte order with red in bits 16 to 23, so the
            // word is copied as is; row r starts r strides in.
            std::memcpy(data + static_cast<std::ptrdiff_t>(r) * stride + 4 * c, &pixel, 4);
        }
    }
    cairo_surface_mark_dirty(cells);
    cairo_save(cr);
    cairo_translate(cr, layout.section.x, layout.section.y);
    cairo_scale(cr, layout.column_width, layout.row_height);
    cairo_set_source_surface(cr, cells, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, 0, 0, columns, rows);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_surface_destroy(cells);
}

// Each trace's baseline is its column's centre, and a value at the clip swings one whole column
// width, so strong excursions overlap the neighbouring columns.
void draw_wiggles(cairo_t* cr, const section_grid& grid, const figure_layout& layout, double clip) {
    const rectangle& s = layout.section;
    // Excursions stay inside the section's frame.
    cairo_save(cr);
    cairo_rectangle(cr, s.x, s.y, s.width, s.height);
    cairo_clip(cr);
    for (std::size_t c = 0; c < grid.columns; ++c) {
        const double base = s.x + (static_cast<double>(c) + 0.5) * layout.column_width;
        // The trace is drawn down to the last row that has a sample and no further, so short
        // traces do not run to the section's foot.
        std::size_t last = 0;  // rows the trace reaches
        for (std::size_t r = 0; r < grid.rows; ++r) {
            double mean = 0;
            if (cell_mean(grid, c, r, mean)) {
                last = r + 1;
            }
        }
        if (last == 0) {
            continue;
        }
        auto offset = [&](std::size_t r) {
            double mean = 0;
            // A row without a sample leaves mean at 0, so the trace sits on its baseline there.
            cell_mean(grid, c, r, mean);
            return std::clamp(mean / clip, -1.0, 1.0) * layout.column_width;
        };
        auto row_y = [&](std::size_t r) {
            return s.y + (static_cast<double>(r) + 0.5) * layout.row_height;
        };
        // The positive lobes: the area between the trace and its baseline,
        // on the baseline's right only.
        cairo_save(cr);
        // Keeps only the area right of the baseline, one unit wider than the largest excursion, so
        // the fill below shows the positive lobes and hides the negative ones.
        cairo_rectangle(cr, base, s.y, layout.column_width + 1, s.height);
        cairo_clip(cr);
        cairo_move_to(cr, base, row_y(0));
        for (std::size_t r = 0; r < last; ++r) {
            cairo_line_to(cr, base + offset(r), row_y(r));
        }
        // Closing back along the baseline makes the path bound the area between trace and
        // baseline.
        cairo_line_to(cr, base, row_y(last - 1));
        cairo_close_path(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_fill(cr);
        cairo_restore(cr);
        // The trace itself.
        cairo_move_to(cr, base + offset(0), row_y(0));
        for (std::size_t r = 1; r < last; ++r) {
            cairo_line_to(cr, base + offset(r), row_y(r));
        }
        cairo_set_line_width(cr, 0.8);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

// Frames one unit outside the rectangle so the line never covers edge cells: x 84 and width 900
// put the lines on pixels 83 and 984, around pixels 84 to 983.
void draw_frame(cairo_t* cr, const rectangle& r) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, crisp(r.x) - 1, crisp(r.y) - 1, std::round(r.width) + 1,
                    std::round(r.height) + 1);
    cairo_stroke(cr);
}

// Time down the left, from the first trace's delay: ticks at tidy steps
// of milliseconds (of samples when the interval is not known). The first
// sample is at the delay, the last (n - 1) intervals after it.
void draw_time_axis(cairo_t* cr, const section_grid& grid, const figure_subject& subject,
                    const figure_layout& layout) {
    const rectangle& s = layout.section;
    const bool in_time = subject.sample_interval > 0;
    const double interval = in_time ? subject.sample_interval / 1000.0 : 1.0;  // ms per sample
    const double start = in_time ? grid.first_delay : 0.0;
    const double samples =
        static_cast<double>(grid.rows) * static_cast<double>(grid.samples_per_row);
    const double span = (samples - 1) * interval;
    // The range handed to tick_step stays above zero for a single sample, and the tick count grows
    // with one per 60 units of height, at least 2.
    const double step =
        tick_step(std::max(span, interval), std::max(2, static_cast<int>(s.height / 60)));
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    for (const double t : ticks_between(start, start + span, step)) {
        // Ticks sit at the middle of their sample: t = 100 ms with start 0 and 2 ms samples is
        // sample 50, 50.5 samples down, 25.25 rows at 2 samples a row.
        const double rows_down =
            ((t - start) / interval + 0.5) / static_cast<double>(grid.samples_per_row);
        const double y = crisp(s.y + rows_down * layout.row_height);
        cairo_move_to(cr, s.x - 7, y);
        cairo_line_to(cr, s.x - 1, y);
        cairo_stroke(cr);
        show_text(cr, number_text(t), s.x - 10, y, anchor::right);
    }
    cairo_save(cr);
    // The label is turned a quarter turn anticlockwise and centred on the section's height.
    cairo_translate(cr, 18, s.y + s.height / 2);
    cairo_rotate(cr, -M_PI / 2);
    show_text(cr, in_time ? "Time (ms)" : "Sample", 0, 0, anchor::centre);
    cairo_restore(cr);
}

// Trace numbers across the top, counted from the first trace drawn.
void draw_trace_axis(cairo_t* cr, const section_grid& grid, const figure_subject& subject,
                     const figure_layout& layout) {
    const rectangle& s = layout.section;
    const double first = static_cast<double>(subject.first_trace);
    const double last = first + static_cast<double>(grid.traces) - 1;
    const double step =
        tick_step(std::max(last - first, 1.0), std::max(2, static_cast<int>(s.width / 70)));
    const auto per_column = static_cast<double>(grid.traces_per_column);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    for (const double n : ticks_between(first, last, step)) {
        // Ticks sit at the middle of their trace: with 4 traces a column, the 11th trace drawn
        // lands at 10.5 / 4 = 2.625 columns, inside column 2, which holds traces 8 to 11.
        const double x = crisp(s.x + ((n - first) + 0.5) / per_column * layout.column_width);
        cairo_move_to(cr, x, s.y - 7);
        cairo_line_to(cr, x, s.y - 1);
        cairo_stroke(cr);
        show_text(cr, number_text(n), x, s.y - 15, anchor::centre);
    }
    show_text(cr, "Trace", s.x - 10, s.y - 15, anchor::right);
}

// The record boundaries marked: those of the SSN, or, where the SSN does
// not vary but field record numbers do, those of the field records.
struct record_marks {
    // Per column, how many records end in it; records_can_be_marked only lets 0 or 1 through.
    const std::vector<std::uint32_t>* ends = nullptr;
    // Per column, the number labelled for the record that ends there.
    const std::vector<std::int32_t>* numbers = nullptr;
    std::int32_t last = 0;  // of the record the last traces belong to
    const char* label = "SSN";
    bool field_records = false;
};

// Field records are marked only when the SSN is constant and they vary; in every other case, even
// when neither varies, the SSN is used.
record_marks marks_of(const section_grid& grid) {
    if (!grid.ssn_varies && grid.field_record_varies) {
        return {&grid.field_ends, &grid.field_end_number, grid.last_field_record, "FFID", true};
    }
    return {&grid.record_ends, &grid.record_ssn, grid.last_ssn, "SSN", false};
}

// Whether record boundaries can be told apart: no column holds more than
// one, and where there are several records they are on the whole wider
// than two columns and six pixels.
bool records_can_be_marked(const section_grid& grid, const figure_layout& layout) {
    const record_marks marks = marks_of(grid);
    std::size_t records = 0;
    for (std::size_t c = 0; c < grid.columns; ++c) {
        if ((*marks.ends)[c] > 1) {
            return false;
        }
        records += (*marks.ends)[c];
    }
    // A last column with no end means a trailing record still open, which takes room too.
    if (grid.columns > 0 && (*marks.ends)[grid.columns - 1] == 0) {
        ++records;  // the last one, still open
    }
    if (records <= 1) {
        return true;
    }
    const double spacing = layout.section.width / static_cast<double>(records);
    return spacing >= std::max(6.0, 2 * layout.column_width);
}

// How many record labels were left out for want of room.
struct labels_drawn {
    std::size_t shown = 0;
    std::size_t left_out = 0;
};

// Record boundaries: a faint line after each column in which a record
// ends, and the record's number under the section where there is room,
// after the name of the numbers (SSN or FFID) at the left.
labels_drawn draw_records(cairo_t* cr, const section_grid& grid, const figure_layout& layout) {
    labels_drawn labels;
    if (!records_can_be_marked(grid, layout)) {
        return labels;
    }
    const record_marks marks = marks_of(grid);
    const rectangle& s = layout.section;
    // The lines start at the strip's top when there is a strip, so they run through the distances
    // too.
    const double top = layout.strip.height > 0 ? layout.strip.y : s.y;
    const double label_y = s.y + s.height + 12;
    auto label = [&](std::int32_t number, double from, double to) {
        const std::string text = std::to_string(number);
        // A label needs its width plus 4 units within the record's span, or it is only counted as
        // left out.
        if (text_width(cr, text, record_font_size) + 4 <= to - from) {
            set_colour(cr, boundary_colour);
            show_text(cr, text, (from + to) / 2, label_y, anchor::centre, record_font_size);
            ++labels.shown;
        } else {
            ++labels.left_out;
        }
    };
    double record_start = s.x;
    for (std::size_t c = 0; c < grid.columns; ++c) {
        if ((*marks.ends)[c] == 0) {
            continue;
        }
        // The right edge of column c; the line sits one pixel inside it.
        const double x = s.x + static_cast<double>(c + 1) * layout.column_width;
        // No line after the last column: it would lie on the frame.
        if (c + 1 < grid.columns) {
            cairo_set_source_rgba(cr, boundary_colour.red, boundary_colour.green,
                                  boundary_colour.blue, 0.8);
            cairo_set_line_width(cr, 1);
            cairo_move_to(cr, crisp(x) - 1, top);
            cairo_line_to(cr, crisp(x) - 1, s.y + s.height);
            cairo_stroke(cr);
        }
        label((*marks.numbers)[c], record_start, x);
        record_start = x;
    }
    // The record the last traces belong to, when it does not end with them.
    if (grid.columns > 0 && (*marks.ends)[grid.columns - 1] == 0) {
        label(marks.last, record_start, s.x + s.width);
    }
    if (labels.shown > 0) {
        set_colour(cr, boundary_colour);
        // The name of the numbers appears only when at least one label was drawn.
        show_text(cr, marks.label, s.x - 10, label_y, anchor::right);
    }
    return labels;
}

// The distances above the section, column by column, when they vary.
void draw_distances(cairo_t* cr, const section_grid& grid, const figure_layout& layout) {
    const rectangle& strip = layout.strip;
    if (strip.height <= 0) {
        return;
    }
    const double low = grid.distance_low;
    const double high = grid.distance_high;
    // Leaves 6 units at each end: on a strip at y 40, 64 high, low maps to 98 and high to 46.
    auto y_of = [&](double d) {
        return strip.y + strip.height - 6 - (d - low) / (high - low) * (strip.height - 12);
    };
    // Where columns stand for several traces, the range of their distances
    // as a band, and their mean as a line.
    if (grid.traces_per_column > 1) {
        cairo_set_source_rgb(cr, 0.95, 0.75, 0.75);
        for (std::size_t c = 0; c < grid.columns; ++c) {
            if (grid.distance_counts[c] > 0) {
                const double x = strip.x + static_cast<double>(c) * layout.column_width;
                const double top = y_of(grid.distance_highs[c]);
                cairo_rectangle(cr, x, top - 0.5, layout.column_width,
                                y_of(grid.distance_lows[c]) - top + 1);
            }
        }
        cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, 0.75, 0.1, 0.1);
    cairo_set_line_width(cr, 1.2);
    bool drawing = false;
    for (std::size_t c = 0; c < grid.columns; ++c) {
        // A column without distances breaks the line, so no line is drawn across the gap.
        if (grid.distance_counts[c] == 0) {
            drawing = false;
            continue;
        }
        const double d = grid.distance_sums[c] / grid.distance_counts[c];
        const double x = strip.x + (static_cast<double>(c) + 0.5) * layout.column_width;
        if (drawing) {
            cairo_line_to(cr, x, y_of(d));
        } else {
            cairo_move_to(cr, x, y_of(d));
            drawing = true;
        }
        // Where columns are as few as for wiggles, each mean also gets a dot; the path drawn so
        // far is stroked first and restarted at the point so the line goes on from it.
        if (grid.columns <= wiggle_columns_most) {
            cairo_stroke(cr);
            cairo_arc(cr, x, y_of(d), 1.8, 0, 2 * M_PI);
            cairo_fill(cr);
            cairo_move_to(cr, x, y_of(d));
        }
        // Each record's distances are a line of their own.
        if ((*marks_of(grid).ends)[c] != 0 && grid.traces_per_column == 1) {
            cairo_stroke(cr);
            drawing = false;
        }
    }
    cairo_stroke(cr);
    draw_frame(cr, strip);
    cairo_set_source_rgb(cr, 0, 0, 0);
    show_text(cr, number_text(high), strip.x - 10, y_of(high), anchor::right);
    show_text(cr, number_text(low), strip.x - 10, y_of(low), anchor::right);
    cairo_save(cr);
    cairo_translate(cr, 18, strip.y + strip.height / 2);
    cairo_rotate(cr, -M_PI / 2);
    show_text(cr, "Distance", 0, 0, anchor::centre);
    cairo_restore(cr);
}

// Draws nothing for wiggles, which get no bar.
void draw_colour_bar(cairo_t* cr, const figure_layout& layout, double clip, figure_colors colors) {
    const rectangle& bar = layout.colour_bar;
    if (bar.width <= 0) {
        return;
    }
    constexpr int steps = 256;
    // A one-pixel-wide ramp of 256 steps, scaled up to the bar.
    cairo_surface_t* ramp = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, steps);
    cairo_surface_flush(ramp);
    unsigned char* data = cairo_image_surface_get_data(ramp);
    const int stride = cairo_image_surface_get_stride(ramp);
    for (int i = 0; i < steps; ++i) {
        // +clip at the top, -clip at the bottom.
        const double value = clip * (1.0 - 2.0 * (i + 0.5) / steps);
        const colour c = density_colour(value, clip, colors);
        // No clamp needed: density_colour clamps t, so every channel stays within 0 to 1.
        auto channel = [](double v) { return static_cast<std::uint32_t>(std::lround(v * 255)); };
        const std::uint32_t pixel = channel(c.red) << 16 | channel(c.green) << 8 | channel(c.blue);
        std::memcpy(data + static_cast<std::ptrdiff_t>(i) * stride, &pixel, 4);
    }
    cairo_surface_mark_dirty(ramp);
    cairo_save(cr);
    cairo_translate(cr, bar.x, bar.y);
    cairo_scale(cr, bar.width, bar.height / steps);
    cairo_set_source_surface(cr, ramp, 0, 0);
    cairo_rectangle(cr, 0, 0, 1, steps);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_surface_destroy(ramp);
    draw_frame(cr, bar);
    cairo_set_source_rgb(cr, 0, 0, 0);
    const double labels_x = bar.x + bar.width + 6;
    show_text(cr, number_text(clip), labels_x, bar.y + 6, anchor::left);
    show_text(cr, "0", labels_x, bar.y + bar.height / 2, anchor::left);
    show_text(cr, number_text(-clip), labels_x, bar.y + bar.height - 6, anchor::left);
    show_text(cr, "Amplitude", bar.x + bar.width / 2, bar.y - 34, anchor::centre);
}

// Microseconds to milliseconds: 2000 gives "2 ms", 250 gives "0.25 ms".
std::string interval_text(std::int32_t microseconds) {
    std::string text = number_text(microseconds / 1000.0);
    text += " ms";
    return text;
}

// The title, with the file's name shortened at its start when the whole
// would not fit: the facts after it are never cut.
std::string fitting_title(cairo_t* cr, const std::string& name, const std::string& facts,
                          double width) {
    cairo_set_font_size(cr, title_font_size);
    auto fits = [&](const std::string& text) {
        cairo_text_extents_t extents{};
        cairo_text_extents(cr, text.c_str(), &extents);
        return extents.x_advance <= width;
    };
    if (fits(name + facts)) {
        return name + facts;
    }
    std::size_t from = 0;
    // Drops one leading character at a time and tries again; if even an empty name does not fit,
    // the result is "..." and the facts, which may still overflow.
    while (from < name.size()) {
        ++from;
        // Whole UTF-8 characters only: never start within one.
        while (from < name.size() && (static_cast<unsigned char>(name[from]) & 0xC0) == 0x80) {
            ++from;
        }
        const std::string shortened = "..." + name.substr(from) + facts;
        if (fits(shortened)) {
            return shortened;
        }
    }
    return "..." + facts;
}

// The title line is bold; the three note lines below the section tell how it was drawn, the gain
// and averaging, then the distances, records and delays.
void draw_texts(cairo_t* cr, const section_grid& grid, const figure_subject& subject,
                const figure_options& options, const figure_layout& layout, double clip,
                const labels_drawn& labels) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    std::string facts = ": ";
    const std::int64_t last = subject.first_trace + grid.traces - 1;
    // The whole file gives "N traces"; part of it gives, say, "traces 101 to 150 of 400" for 50
    // traces from trace 101.
    if (grid.traces == subject.traces_in_file) {
        facts += std::to_string(grid.traces);
        facts += grid.traces == 1 ? " trace" : " traces";
    } else {
        facts += "traces ";
        facts += std::to_string(subject.first_trace);
        facts += " to ";
        facts += std::to_string(last);
        facts += " of ";
        facts += std::to_string(subject.traces_in_file);
    }
    facts += ", ";
    facts += std::to_string(grid.longest_trace);
    facts += grid.longest_trace == 1 ? " sample per trace" : " samples per trace";
    if (subject.sample_interval > 0) {
        facts += ", sample interval ";
        facts += interval_text(subject.sample_interval);
    }
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    const std::string title =
        fitting_title(cr, subject.name, facts, layout.width - layout.section.x - 10);
    show_text(cr, title, layout.section.x, 18, anchor::left, title_font_size);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

    std::string drawn = layout.wiggle ? "Wiggle traces, positive lobes filled; a trace spacing is "
                                      : "Variable density, positive ";
    if (!layout.wiggle) {
        drawn += options.colors == figure_colors::grey ? "black" : "red, negative blue";
        drawn += "; clipped at ";
    }
    drawn += number_text(clip);
    drawn += " (the ";
    drawn += number_text(options.clip_percentile);
    drawn += "th percentile of ";
    // The clip is taken over what is drawn: the samples themselves, or
    // where a cell stands for several, their averages.
    if (grid.traces_per_column == 1 && grid.samples_per_row == 1) {
        drawn += "the samples' magnitudes).";
    } else {
        drawn += "the magnitudes of the averages drawn, each of ";
        if (grid.traces_per_column > 1) {
            // Either factor or both, as "each of 4 traces by 2 samples".
            drawn += std::to_string(grid.traces_per_column) + " traces";
            drawn += grid.samples_per_row > 1 ? " by " : "";
        }
        if (grid.samples_per_row > 1) {
            drawn += std::to_string(grid.samples_per_row) + " samples";
        }
        drawn += ").";
    }
    std::string gain = "Gain: ";
    if (options.agc_window_ms > 0) {
        gain += "automatic gain control over ";
        gain += number_text(options.agc_window_ms);
        gain += " ms";
        if (subject.agc_beyond_traces) {
            gain += ", longer than the traces: each is normalised by its own RMS alone";
        }
    } else {
        gain += "none";
    }
    if (grid.traces_per_column > 1) {
        gain += "; each column averages ";
        gain += std::to_string(grid.traces_per_column);
        gain += " traces";
    }
    if (grid.samples_per_row > 1) {
        gain += "; each row averages ";
        gain += std::to_string(grid.samples_per_row);
        gain += " samples";
    }
    gain += ".";
    // A VARN file carries distances as numbers alone: the unit is the
    // data's, and nothing in the file names it.
    std::string records = layout.strip.height > 0
                              ? "Distances above in the survey's unit, which VARN does not name."
                              : "";
    const record_marks marks = marks_of(grid);
    // Uses the same test as draw_records, so the note matches what was drawn.
    if (!records_can_be_marked(grid, layout)) {
        records += records.empty() ? "" : " ";
        records += "Records too many to mark.";
    } else {
        if (marks.field_records) {
            records += records.empty() ? "" : " ";
            records += "Lines mark field records (FFID, word 5), as the SSN does not vary.";
        }
        if (labels.left_out > 0) {
            records += records.empty() ? "" : " ";
            records += labels.shown == 0 ? "Records too narrow for their "
                                         : "Some records too "
                                           "narrow for their ";
            records += marks.label;
            records += labels.shown == 0 ? " labels." : " labels, left out.";
        }
    }
    // Only with a known interval: otherwise the axis counts samples and delays do not enter it.
    if (subject.sample_interval > 0 && grid.delay_low != grid.delay_high) {
        records += records.empty() ? "" : " ";
        records += "Delays differ (" + std::to_string(grid.delay_low) + " to " +
                   std::to_string(grid.delay_high) + " ms): time is drawn from the first trace's " +
                   std::to_string(grid.first_delay) + " ms.";
    }
    show_text(cr, drawn, layout.section.x, layout.notes_y, anchor::left, 11);
    show_text(cr, gain, layout.section.x, layout.notes_y + 16, anchor::left, 11);
    if (!records.empty()) {
        show_text(cr, records, layout.section.x, layout.notes_y + 32, anchor::left, 11);
    }
}

// The order matters: the background first, the frame after the cells and record lines so it lies
// on top of them, and the notes last, when the labels drawn are known.
void draw_figure(cairo_t* cr, const section_grid& grid, const figure_subject& subject,
                 const figure_options& options, const figure_layout& layout) {
    // One clip for the whole figure, so the cells, wiggles, colour bar and notes agree.
    const double clip = section_clip(grid, options.clip_percentile);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    if (layout.wiggle) {
        draw_wiggles(cr, grid, layout, clip);
    } else {
        draw_density(cr, grid, layout, clip, options.colors);
    }
    draw_distances(cr, grid, layout);
    const labels_drawn labels = draw_records(cr, grid, layout);
    draw_frame(cr, layout.section);
    draw_time_axis(cr, grid, subject, layout);
    draw_trace_axis(cr, grid, subject, layout);
    draw_colour_bar(cr, layout, clip, options.colors);
    draw_texts(cr, grid, subject, options, layout, clip, labels);
}

// cairo's write callback: a short write becomes a write error, which cairo then reports in its
// status.
cairo_status_t write_to_stream(void* stream, const unsigned char* data, unsigned int length) {
    return std::fwrite(data, 1, length, static_cast<std::FILE*>(stream)) == length
               ? CAIRO_STATUS_SUCCESS
               : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

// Returns an empty string on success, else cairo's text for the first error.
std::string write_figure(std::FILE* stream, figure_format format, const section_grid& grid,
                         const figure_subject& subject, const figure_options& options) {
    const figure_layout layout = lay_out_figure(grid, options);
    cairo_surface_t* surface = nullptr;
    switch (format) {
        case figure_format::png:
            // PNG draws into memory and is encoded at the end; SVG and PDF write to the stream as
            // they are drawn and finished.
            surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(layout.width),
                                                 static_cast<int>(layout.height));
            break;
        case figure_format::svg:
            surface = cairo_svg_surface_create_for_stream(write_to_stream, stream, layout.width,
                                                          layout.height);
            // Sized in pixels, as the PNG is.
            cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
            break;
        case figure_format::pdf:
            surface = cairo_pdf_surface_create_for_stream(write_to_stream, stream, layout.width,
                                                          layout.height);
            break;
    }
    cairo_t* cr = cairo_create(surface);
    draw_figure(cr, grid, subject, options, layout);
    // Read before the context is destroyed: drawing errors are kept in the context's status.
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    // The PNG is encoded only when drawing succeeded.
    if (status == CAIRO_STATUS_SUCCESS && format == figure_format::png) {
        status = cairo_surface_write_to_png_stream(surface, write_to_stream, stream);
    }
    // Finishing flushes the last of an SVG or PDF, so the surface status is read only after it.
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS) {
        status = cairo_surface_status(surface);
    }
    cairo_surface_destroy(surface);
    // The figure is drawn once a run: let go of the fonts cairo and the
    // font configuration hold.
    cairo_debug_reset_static_data();
    FcFini();
    return status == CAIRO_STATUS_SUCCESS ? "" : cairo_status_to_string(status);
}

}  // namespace tarnvik
