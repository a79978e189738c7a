// Figures drawn by the inspection tool, read back by independent readers
// and checked at the positions of the layout the program itself uses: the
// section, its axes and their last ticks, record boundaries and their
// labels, the notes under it, the title, and where a figure may be written.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "inspect/figure.hpp"
#include "inspect/section_grid.hpp"
#include "support/run_binary.hpp"
#include "support/segy_builder.hpp"

namespace tarnvik::testing {
namespace {

namespace fs = std::filesystem;

struct colour_bytes {
    int red = 0;
    int green = 0;
    int blue = 0;
};

program_result inspect(const scratch_dir& dir, const std::vector<std::string>& arguments) {
    return run_inspect(dir.path(), arguments);
}

// A figure read back as red, green and blue bytes by an independent reader:
// libpng for PNG, rsvg-convert for SVG and pdftoppm for PDF, both rendered
// to PNG first at one pixel a unit.
struct decoded_figure {
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<std::uint8_t> rgb;

    colour_bytes at(double x, double y) const {
        const auto column = static_cast<std::size_t>(x);
        const auto row = static_cast<std::size_t>(y);
        const std::size_t i = 3 * (row * width + column);
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

decoded_figure read_png(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    decoded_figure figure;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        ADD_FAILURE() << "not a PNG file: " << image.message;
        return figure;
    }
    image.format = PNG_FORMAT_RGB;
    figure.width = image.width;
    figure.height = image.height;
    figure.rgb.resize(PNG_IMAGE_SIZE(image));
    // Transparent parts (an SVG's) over white.
    png_color white{255, 255, 255};
    EXPECT_NE(png_image_finish_read(&image, &white, figure.rgb.data(), 0, nullptr), 0)
        << image.message;
    return figure;
}

decoded_figure read_figure(const fs::path& path) {
    const std::string extension = path.extension().string();
    if (extension == ".png") {
        return read_png(path);
    }
    const std::string rendered = path.string() + ".rendered";
    std::string command;
    if (extension == ".svg") {
        command = "rsvg-convert -o '" + rendered + ".png' '" + path.string() + "'";
    } else {
        command = "pdftoppm -r 72 -png -singlefile '" + path.string() + "' '" + rendered + "'";
    }
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    decoded_figure figure = read_png(rendered + ".png");
    fs::remove(rendered + ".png");
    return figure;
}

// A small file of shots: 40 traces of 50 samples at 2 ms, in four records of ten
// (SSN 1 to 4); every trace has a positive event at sample 10, a negative
// one at sample 30, and zeros elsewhere; distances grow from 10 to 400.
struct shot_file {
    std::vector<std::vector<float>> samples;
    std::vector<trace_notes> notes;
    bytes file;
};

shot_file make_shot_file() {
    shot_file shots;
    std::vector<bytes> traces;
    for (int t = 1; t <= 40; ++t) {
        std::vector<float> samples(50, 0.0F);
        samples[10] = 8;
        samples[30] = -8;
        varn_words w = well_formed_words(t, 50, (t - 1) / 10 + 1, t % 10 == 0);
        w[58] = 2000;
        w[18] = static_cast<std::uint16_t>(t * 100);  // 10 t, over the multiplier 10
        w[34] = 10;
        traces.push_back(varn_trace(w, samples));
        trace_notes notes;
        notes.ends_record = t % 10 == 0;
        notes.ssn = (t - 1) / 10 + 1;
        notes.has_distance = true;
        notes.distance = 10.0 * t;
        shots.samples.push_back(samples);
        shots.notes.push_back(notes);
    }
    shots.file = concat(traces);
    return shots;
}

// Where the program draws, from the same layout it uses: the section of
// the shots gathered as the program gathers them.
figure_layout layout_of(const shot_file& shots, const figure_options& options) {
    section_grid grid;
    start_section(grid);
    for (std::size_t i = 0; i < shots.samples.size(); ++i) {
        add_to_section(grid, shots.samples[i], shots.notes[i]);
    }
    return lay_out_figure(grid, options);
}

bool dark(colour_bytes c) {
    return c.red < 60 && c.green < 60 && c.blue < 60;
}
bool light(colour_bytes c) {
    return c.red > 200 && c.green > 200 && c.blue > 200;
}
bool mid_grey(colour_bytes c) {
    return std::abs(c.red - 128) < 24 && std::abs(c.green - 128) < 24 &&
           std::abs(c.blue - 128) < 24;
}
bool boundary_blue(colour_bytes c) {
    return c.blue > 150 && c.blue > c.red + 80;
}

// Every format of figure read back: its size, the frame, the events where
// they are, the record boundaries and the colour bar.
TEST(InspectFigure, EveryFormatDrawsTheSectionWhereItBelongs) {
    scratch_dir dir;
    const shot_file shots = make_shot_file();
    write_file(dir / "shots.varn", shots.file);
    figure_options density;
    density.style = figure_style::density;
    const figure_layout layout = layout_of(shots, density);
    const rectangle& s = layout.section;
    ASSERT_GE(s.width, 800);
    ASSERT_GE(s.height, 600);
    ASSERT_GT(layout.strip.height, 0);  // the distances vary
    auto x_of_trace = [&](int trace) { return s.x + (trace - 0.5) * layout.column_width; };
    auto y_of_sample = [&](int sample) { return s.y + (sample + 0.5) * layout.row_height; };

    for (const std::string name : {"shots.png", "shots.svg", "shots.pdf"}) {
        SCOPED_TRACE(name);
        const program_result run =
            inspect(dir, {"--image", name, "--style", "density", "shots.varn"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        const decoded_figure figure = read_figure(dir / name);
        ASSERT_EQ(figure.width, static_cast<std::size_t>(layout.width));
        ASSERT_EQ(figure.height, static_cast<std::size_t>(layout.height));
        for (const int trace : {1, 5, 25, 40}) {
            SCOPED_TRACE(trace);
            EXPECT_TRUE(dark(figure.at(x_of_trace(trace), y_of_sample(10))));      // +8: black
            EXPECT_TRUE(light(figure.at(x_of_trace(trace), y_of_sample(30))));     // -8: white
            EXPECT_TRUE(mid_grey(figure.at(x_of_trace(trace), y_of_sample(20))));  // 0
        }
        // The frame around the section, left of it and below it.
        EXPECT_TRUE(dark(figure.at(s.x - 1, s.y + s.height / 2)));
        EXPECT_TRUE(dark(figure.at(s.x + s.width / 2, s.y + s.height)));
        // Record boundaries after traces 10, 20 and 30, through the strip
        // too, and none inside a record.
        for (const int after : {10, 20, 30}) {
            const double x = s.x + after * layout.column_width - 1;
            EXPECT_TRUE(boundary_blue(figure.at(x, y_of_sample(20)))) << after;
            EXPECT_TRUE(boundary_blue(figure.at(x, layout.strip.y + 2))) << after;
        }
        EXPECT_TRUE(mid_grey(figure.at(s.x + 15 * layout.column_width - 1, y_of_sample(20))));
        // The colour bar: black at its top, white at its bottom.
        const rectangle& bar = layout.colour_bar;
        EXPECT_TRUE(dark(figure.at(bar.x + bar.width / 2, bar.y + 3)));
        EXPECT_TRUE(light(figure.at(bar.x + bar.width / 2, bar.y + bar.height - 3)));
    }
}

// Wiggles fill the positive lobes right of each trace's baseline and leave
// the negative ones empty; red-white-blue density draws positive red.
TEST(InspectFigure, WiggleLobesAndColouredDensity) {
    scratch_dir dir;
    const shot_file shots = make_shot_file();
    write_file(dir / "shots.varn", shots.file);
    {
        const figure_options automatic;  // 40 traces: wiggles
        const figure_layout layout = layout_of(shots, automatic);
        ASSERT_TRUE(layout.wiggle);
        EXPECT_EQ(layout.colour_bar.width, 0);
        const program_result run = inspect(dir, {"--image", "wiggle.png", "shots.varn"});
        EXPECT_EQ(run.status, 0) << run.err;
        const decoded_figure figure = read_png(dir / "wiggle.png");
        const rectangle& s = layout.section;
        for (const int trace : {2, 17, 39}) {
            const double base = s.x + (trace - 0.5) * layout.column_width;
            EXPECT_TRUE(dark(figure.at(base + 3, s.y + 10.5 * layout.row_height))) << trace;
            EXPECT_TRUE(light(figure.at(base + 3, s.y + 30.5 * layout.row_height))) << trace;
        }
    }
    {
        figure_options red_white_blue;
        red_white_blue.style = figure_style::density;
        red_white_blue.colors = figure_colors::red_white_blue;
        const figure_layout layout = layout_of(shots, red_white_blue);
        const program_result run =
            inspect(dir, {"--image", "rwb.png", "--style=density", "--colors=rwb", "shots.varn"});
        EXPECT_EQ(run.status, 0) << run.err;
        const decoded_figure figure = read_png(dir / "rwb.png");
        const double x = layout.section.x + 4.5 * layout.column_width;
        auto at_sample = [&](int sample) {
            return figure.at(x, layout.section.y + (sample + 0.5) * layout.row_height);
        };
        const colour_bytes positive = at_sample(10);
        const colour_bytes negative = at_sample(30);
        EXPECT_TRUE(positive.red > 200 && positive.green < 60 && positive.blue < 60);
        EXPECT_TRUE(negative.blue > 200 && negative.red < 60 && negative.green < 60);
        EXPECT_TRUE(light(at_sample(20)));
    }
}

// A figure of a damaged file is drawn, with status 1; a range of traces is
// drawn alone; through a symbolic link the figure goes onto the file it
// leads to.
TEST(InspectFigure, DamageRangesAndLinks) {
    scratch_dir dir;
    shot_file shots = make_shot_file();
    shots.file[118] = 0;  // trace 1's header marker
    write_file(dir / "shots.varn", shots.file);
    const program_result damaged = inspect(dir, {"--image", "all.png", "shots.varn"});
    EXPECT_EQ(damaged.status, 1);
    EXPECT_NE(damaged.err.find("1 problem in shots.varn"), std::string::npos) << damaged.err;
    EXPECT_GE(read_png(dir / "all.png").width, 800U);

    fs::create_symlink("part.png", dir / "link.png");
    write_file(dir / "part.png", {1, 2, 3});
    const program_result part =
        inspect(dir, {"--image", "link.png", "--traces", "11:20", "shots.varn"});
    EXPECT_EQ(part.status, 1) << part.err;
    EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
    shot_file ten;
    ten.samples.assign(shots.samples.begin() + 10, shots.samples.begin() + 20);
    ten.notes.assign(shots.notes.begin() + 10, shots.notes.begin() + 20);
    const figure_layout layout = layout_of(ten, {});
    const decoded_figure figure = read_png(dir / "part.png");
    EXPECT_EQ(figure.width, static_cast<std::size_t>(layout.width));
    EXPECT_TRUE(dark(figure.at(layout.section.x + 0.5 * layout.column_width + 3,
                               layout.section.y + 10.5 * layout.row_height)));
    EXPECT_EQ(files_in(dir.path()),
              (std::vector<std::string>{"all.png", "link.png", "part.png", "shots.varn"}));
}

// Shots of any shape: `traces` traces of `samples` samples at 2 ms with
// a delay, in records of `per_record` traces; each record either has an
// SSN of its own (from 1001) or all share SSN 7 while their field record
// numbers (from 501) tell them apart. Every trace has a positive event at
// its tenth sample.
struct shots_shape {
    int traces = 40;
    int samples = 50;
    int per_record = 10;
    std::int16_t delay_ms = 0;
    bool ssn_per_record = true;
};

shot_file make_shots(const shots_shape& shape) {
    shot_file shots;
    std::vector<bytes> traces;
    for (int t = 1; t <= shape.traces; ++t) {
        std::vector<float> samples(static_cast<std::size_t>(shape.samples), 0.0F);
        samples[std::min<std::size_t>(10, samples.size() - 1)] = 8;
        const int record = (t - 1) / shape.per_record;
        const int ssn = shape.ssn_per_record ? 1001 + record : 7;
        const bool ends = shape.ssn_per_record && t % shape.per_record == 0;
        varn_words w = well_formed_words(t, shape.samples, ssn, ends);
        w[5] = static_cast<std::uint16_t>(501 + record);
        w[34] = 0;  // no distances
        w[54] = static_cast<std::uint16_t>(shape.delay_ms);
        w[58] = 2000;
        traces.push_back(varn_trace(w, samples));
        trace_notes notes;
        notes.ends_record = ends;
        notes.ssn = ssn;
        notes.field_record = 501 + record;
        notes.delay_ms = shape.delay_ms;
        shots.samples.push_back(samples);
        shots.notes.push_back(notes);
    }
    shots.file = concat(traces);
    return shots;
}

// The words of a figure: its PDF's text, as pdftotext reads it.
std::string figure_words(const scratch_dir& dir, const std::vector<std::string>& arguments) {
    std::vector<std::string> with_pdf = {"--image", "words.pdf"};
    with_pdf.insert(with_pdf.end(), arguments.begin(), arguments.end());
    const program_result run = inspect(dir, with_pdf);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string command = "pdftotext -raw '" + (dir / "words.pdf").string() + "' '" +
                                (dir / "words.txt").string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    const bytes text = read_file(dir / "words.txt");
    fs::remove(dir / "words.pdf");
    fs::remove(dir / "words.txt");
    return {text.begin(), text.end()};
}

// A tick of the time axis, left of the section at a time of `ms`, drawn
// in the layout's own units; `first_ms` is the time of the first sample.
bool time_tick_at(const decoded_figure& figure, const figure_layout& layout, double ms,
                  double first_ms) {
    const double rows_down = (ms - first_ms) / 2.0 + 0.5;  // 2 ms a sample, one a row
    return dark(figure.at(layout.section.x - 4, layout.section.y + rows_down * layout.row_height));
}

// Time runs from the traces' delay: a delay of -15 ms puts the ticks at
// -10, 0, ... 80 ms, where a section drawn from 0 would put them 7.5 ms
// lower; the last tick is that of the last sample's time or before it.
TEST(InspectFigure, TimeRunsFromTheDelayToTheLastSample) {
    scratch_dir dir;
    shots_shape shape;
    shape.delay_ms = -15;
    const shot_file shots = make_shots(shape);
    write_file(dir / "delayed.varn", shots.file);
    const figure_layout layout = layout_of(shots, {});
    ASSERT_EQ(layout.row_height, 12);
    ASSERT_EQ(inspect(dir, {"--image", "delayed.png", "delayed.varn"}).status, 0);
    const decoded_figure figure = read_png(dir / "delayed.png");
    for (const double ms : {-10.0, 0.0, 30.0, 80.0}) {
        EXPECT_TRUE(time_tick_at(figure, layout, ms, -15)) << ms;
    }
    for (const double ms :
         {-15.0, -12.5, -5.0, 90.0}) {  // where a tick from 0 or past the end falls
        EXPECT_FALSE(time_tick_at(figure, layout, ms, -15)) << ms;
    }
    // The event at sample 10 is drawn at its row, not moved.
    const double x = layout.section.x + 0.5 * layout.column_width + 3;
    EXPECT_TRUE(dark(figure.at(x, layout.section.y + 10.5 * layout.row_height)));
    EXPECT_NE(inspect(dir, {"delayed.varn"}).out.find("\nDelay:              -15 ms\n"),
              std::string::npos);

    // From 0, the 50 samples end at 98 ms: the last tick is 90, none at
    // 100 (past the last sample, under the frame).
    write_file(dir / "shots.varn", make_shot_file().file);
    ASSERT_EQ(inspect(dir, {"--image", "plain.png", "shots.varn"}).status, 0);
    const decoded_figure plain = read_png(dir / "plain.png");
    EXPECT_TRUE(time_tick_at(plain, layout_of(make_shot_file(), {}), 90, 0));
    EXPECT_FALSE(time_tick_at(plain, layout_of(make_shot_file(), {}), 100, 0));

    // Traces 1 to 39 of 40: the last trace tick is 35, none at 40.
    ASSERT_EQ(inspect(dir, {"--image", "part.png", "--traces", "1:39", "shots.varn"}).status, 0);
    shot_file part = make_shot_file();
    part.samples.pop_back();
    part.notes.pop_back();
    const figure_layout part_layout = layout_of(part, {});
    const decoded_figure traces = read_png(dir / "part.png");
    auto trace_tick = [&](int trace) {
        return dark(traces.at(part_layout.section.x + (trace - 0.5) * part_layout.column_width,
                              part_layout.section.y - 4));
    };
    EXPECT_TRUE(trace_tick(35));
    EXPECT_TRUE(trace_tick(5));
    EXPECT_FALSE(trace_tick(40));

    // Delays that differ are said under the section.
    const std::string words = figure_words(dir, {"delayed.varn", "--traces", "1:2"});
    EXPECT_EQ(words.find("Delays differ"), std::string::npos) << words;
    shot_file mixed = make_shots(shape);
    bytes file = mixed.file;
    file[2 * 54] = static_cast<std::uint8_t>(-40);  // trace 1's delay: -40 ms
    file[2 * 54 + 1] = 0xFF;
    write_file(dir / "mixed.varn", file);
    EXPECT_NE(figure_words(dir, {"mixed.varn"})
                  .find("Delays differ (-40 to -15 ms): time is drawn from the first trace's -40 "
                        "ms."),
              std::string::npos);
    // A lower delay after the first trace moves neither the time axis nor
    // the note off the first trace's.
    bytes lower_later = shots.file;
    const std::size_t trace_size = 240 + 4 * shots.samples.front().size();
    lower_later[trace_size + 2 * 54] = static_cast<std::uint8_t>(-40);  // trace 2's delay
    lower_later[trace_size + 2 * 54 + 1] = 0xFF;
    write_file(dir / "lower.varn", lower_later);
    ASSERT_EQ(inspect(dir, {"--image", "lower.png", "lower.varn"}).status, 0);
    const decoded_figure lower = read_png(dir / "lower.png");
    for (const double ms : {-10.0, 0.0, 30.0, 80.0}) {
        EXPECT_TRUE(time_tick_at(lower, layout, ms, -15)) << ms;
    }
    EXPECT_NE(figure_words(dir, {"lower.varn"})
                  .find("Delays differ (-40 to -15 ms): time is drawn from the first trace's -15 "
                        "ms."),
              std::string::npos);
}

// Record labels where the records are: one trace of one record gets its
// SSN; 23 records of 18 traces get each of theirs under it; records whose
// SSN does not vary are told apart by their field record numbers.
TEST(InspectFigure, RecordsAreMarkedAndLabelledWhereTheyAre) {
    scratch_dir dir;
    auto labels_in = [](const decoded_figure& figure, const figure_layout& layout, double from,
                        double to) {
        const double y = layout.section.y + layout.section.height + 12;
        for (double x = from; x < to; x += 1) {
            for (double dy = -4; dy <= 4; dy += 1) {
                if (boundary_blue(figure.at(x, y + dy))) {
                    return true;
                }
            }
        }
        return false;
    };
    {
        shots_shape one;
        one.traces = 1;
        one.per_record = 1;
        const shot_file shots = make_shots(one);
        write_file(dir / "one.varn", shots.file);
        ASSERT_EQ(inspect(dir, {"--image", "one.png", "one.varn"}).status, 0);
        const figure_layout layout = layout_of(shots, {});
        const decoded_figure figure = read_png(dir / "one.png");
        const rectangle& s = layout.section;
        EXPECT_TRUE(labels_in(figure, layout, s.x, s.x + s.width));  // 1001
        EXPECT_TRUE(labels_in(figure, layout, s.x - 40, s.x - 8));   // SSN
        const std::string words = figure_words(dir, {"one.varn"});
        EXPECT_EQ(words.find("too many"), std::string::npos) << words;
        EXPECT_NE(words.find("1 trace, 50 samples per trace, sample interval 2 ms"),
                  std::string::npos)
            << words;
    }
    for (const bool ssn_per_record : {true, false}) {
        SCOPED_TRACE(ssn_per_record);
        shots_shape many;
        many.traces = 23 * 18;
        many.per_record = 18;
        many.ssn_per_record = ssn_per_record;
        const shot_file shots = make_shots(many);
        write_file(dir / "many.varn", shots.file);
        ASSERT_EQ(inspect(dir, {"--image", "many.png", "many.varn"}).status, 0);
        const figure_layout layout = layout_of(shots, {});
        ASSERT_EQ(layout.column_width, 2);
        const decoded_figure figure = read_png(dir / "many.png");
        const rectangle& s = layout.section;
        const double record_width = 18 * layout.column_width;
        for (int record = 0; record < 23; ++record) {
            SCOPED_TRACE(record);
            const double left = s.x + record * record_width;
            EXPECT_TRUE(labels_in(figure, layout, left + 2, left + record_width - 2));
            if (record > 0) {
                EXPECT_TRUE(boundary_blue(figure.at(left - 1, s.y + s.height / 2)));
            }
            EXPECT_FALSE(boundary_blue(figure.at(left + record_width / 2, s.y + s.height / 2)));
        }
        const std::string words = figure_words(dir, {"many.varn"});
        EXPECT_EQ(words.find("1001 1002 1003 ") != std::string::npos, ssn_per_record) << words;
        EXPECT_EQ(words.find("501 502 503 ") != std::string::npos, !ssn_per_record) << words;
        EXPECT_EQ(
            words.find("Lines mark field records (FFID, word 5), as the SSN does not vary.") !=
                std::string::npos,
            !ssn_per_record)
            << words;
    }
    // Records of 2 traces over 414 columns are too many to mark; of 9
    // their lines are drawn, but their labels have no room. The figure
    // says so.
    shots_shape narrow;
    narrow.traces = 414;
    narrow.per_record = 2;
    write_file(dir / "narrow.varn", make_shots(narrow).file);
    const std::string words = figure_words(dir, {"narrow.varn"});
    EXPECT_NE(words.find("Records too many to mark."), std::string::npos) << words;
    shots_shape tight;
    tight.traces = 414;
    tight.per_record = 9;  // 18 pixels, narrower than a number
    write_file(dir / "tight.varn", make_shots(tight).file);
    EXPECT_NE(figure_words(dir, {"tight.varn"}).find("Records too narrow for their SSN labels."),
              std::string::npos);
}

// What the notes say of the gain, and a title whose name is too long for
// it: the name is shortened at its start, the facts kept whole.
TEST(InspectFigure, NotesAndTitleKeepTheFacts) {
    scratch_dir dir;
    write_file(dir / "shots.varn", make_shot_file().file);
    // The 50 samples span 98 ms: a window of 250 ms is longer.
    EXPECT_NE(figure_words(dir, {"--gain", "agc", "shots.varn"})
                  .find("Gain: automatic gain control over 250 ms, longer than the traces: each "
                        "is normalised by its own RMS alone."),
              std::string::npos);
    EXPECT_NE(figure_words(dir, {"--gain", "agc=20", "shots.varn"})
                  .find("Gain: automatic gain control over 20 ms."),
              std::string::npos);

    // A window far longer than a trace whose first 5 samples are loud (100)
    // and the rest quiet (1) divides all of it by the RMS of the whole: the
    // quiet part stays near zero, mid grey, down to its last sample (a
    // window of the quiet part alone would draw it dark).
    {
        shot_file loud_then_quiet = make_shot_file();
        std::vector<float> samples(50, 1.0F);
        std::fill(samples.begin(), samples.begin() + 5, 100.0F);
        varn_words w = well_formed_words(1, 50, 1, true);
        w[58] = 2000;
        write_file(dir / "halves.varn", varn_trace(w, samples));
        loud_then_quiet.samples = {samples};
        loud_then_quiet.notes = {trace_notes{}};
        figure_options density;
        density.style = figure_style::density;
        const figure_layout layout = layout_of(loud_then_quiet, density);
        ASSERT_EQ(inspect(dir, {"--image", "halves.png", "--style", "density", "--gain",
                                "agc=10000", "halves.varn"})
                      .status,
                  0);
        const decoded_figure figure = read_png(dir / "halves.png");
        const double x = layout.section.x + layout.section.width / 2;
        EXPECT_TRUE(dark(figure.at(x, layout.section.y + 0.5 * layout.row_height)));
        for (const double row : {10.5, 30.5, 49.5}) {
            EXPECT_TRUE(mid_grey(figure.at(x, layout.section.y + row * layout.row_height))) << row;
        }
    }

    const std::string folder(120, 'd');
    fs::create_directories(dir / folder / folder);
    const std::string long_name = folder + "/" + folder + "/the-end-of-the-name.varn";
    write_file(dir / long_name, make_shot_file().file);
    const std::string words = figure_words(dir, {long_name});
    EXPECT_NE(words.find("...d"), std::string::npos) << words;
    EXPECT_NE(words.find("/the-end-of-the-name.varn: 40 traces, 50 samples per trace, sample "
                         "interval 2 ms"),
              std::string::npos)
        << words;

    // One sample that is not finite leaves the rest of its trace drawn
    // under AGC.
    shot_file shots = make_shot_file();
    bytes file = shots.file;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(file.data() + 240 + 4 * 5, &nan, 4);  // trace 1, sample 5
    write_file(dir / "nan.varn", file);
    figure_options density;
    density.style = figure_style::density;
    density.agc_window_ms = 20;
    const figure_layout layout = layout_of(shots, density);
    ASSERT_EQ(
        inspect(dir, {"--image", "nan.png", "--style=density", "--gain=agc=20", "nan.varn"}).status,
        1);  // the sample is a problem
    const decoded_figure figure = read_png(dir / "nan.png");
    const double x = layout.section.x + 0.5 * layout.column_width;
    EXPECT_TRUE(dark(figure.at(x, layout.section.y + 10.5 * layout.row_height)));
    EXPECT_TRUE(mid_grey(figure.at(x, layout.section.y + 20.5 * layout.row_height)));
}

// The title says which traces of how many are drawn, and that the time it
// gives is the sample interval; the clip says what it is a percentile of:
// the samples, or the averages drawn where a cell stands for several; the
// distances above are said to be in the data's own unit.
TEST(InspectFigure, TitleAndNotesSayWhatTheirNumbersAre) {
    scratch_dir dir;
    shots_shape shape;
    shape.traces = 25;
    write_file(dir / "shots.varn", make_shots(shape).file);
    const std::string part = figure_words(dir, {"--traces", "3:7", "shots.varn"});
    EXPECT_NE(part.find("shots.varn: traces 3 to 7 of 25, 50 samples per trace, sample interval "
                        "2 ms\n"),
              std::string::npos)
        << part;
    EXPECT_NE(figure_words(dir, {"--traces", "25", "shots.varn"})
                  .find("shots.varn: traces 25 to 25 of 25,"),
              std::string::npos);
    EXPECT_NE(part.find("a trace spacing is 8 (the 99th percentile of the samples' magnitudes)."),
              std::string::npos)
        << part;
    EXPECT_EQ(part.find("Distances above"), std::string::npos) << part;  // none drawn

    write_file(dir / "distances.varn", make_shot_file().file);
    EXPECT_NE(figure_words(dir, {"distances.varn"})
                  .find("Distances above in the survey's unit, which VARN does not name."),
              std::string::npos);

    struct averaged_case {
        int traces;
        int samples;
        const char* over;
    };
    const averaged_case cases[] = {
        {1, 8000,
         "(the 99th percentile of the magnitudes of the averages drawn, each of 8 "
         "samples)."},
        {1100, 4,
         "(the 99th percentile of the magnitudes of the averages drawn, each of 2 "
         "traces)."},
        {1100, 1100,
         "(the 99th percentile of the magnitudes of the averages drawn, each of 2 "
         "traces by 2 samples)."},
    };
    for (const averaged_case& c : cases) {
        SCOPED_TRACE(c.over);
        shots_shape big;
        big.traces = c.traces;
        big.samples = c.samples;
        write_file(dir / "big.varn", make_shots(big).file);
        const std::string words = figure_words(dir, {"--style", "density", "big.varn"});
        EXPECT_NE(words.find(c.over), std::string::npos) << words;
    }
}

// Samples that are not finite in the traces drawn are problems, with or
// without gain; those of traces not drawn are not read.
TEST(InspectFigure, SamplesThatAreNotFiniteAreProblems) {
    scratch_dir dir;
    bytes file = make_shot_file().file;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    std::memcpy(file.data() + 440 + 240 + 4 * 2, &nan, 4);  // trace 2, sample 3
    std::memcpy(file.data() + 440 + 240 + 4 * 40, &infinity, 4);
    write_file(dir / "nan.varn", file);
    const std::string problem =
        "tarnvik-inspect: 1 problem in nan.varn:\n"
        "  trace 2 at byte 440: 2 samples are not finite, the first is sample 3\n";
    struct drawing_case {
        std::vector<std::string> arguments;
        std::string err;
    };
    const drawing_case cases[] = {
        {{"--image", "x.png", "nan.varn"}, problem},
        {{"--image", "x.png", "--gain", "agc=20", "nan.varn"}, problem},
        {{"--image", "x.png", "--traces", "2:2", "nan.varn"}, problem},
        {{"--image", "x.png", "--traces", "3:", "nan.varn"}, ""},
    };
    for (const drawing_case& c : cases) {
        SCOPED_TRACE(c.arguments[c.arguments.size() - 2]);
        const program_result run = inspect(dir, c.arguments);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.status, c.err.empty() ? 0 : 1);
    }
}

// Where a figure goes when its name is reached by a link: never onto the
// file inspected or what is not a regular file, whichever link leads
// there; through a symbolic link to a regular file onto that file; and
// beside a target whose name is near the longest a directory entry can
// be, with a temporary name of its own, and the permissions of a new
// file.
TEST(InspectFigure, FigureTargetsReachedByLinks) {
    scratch_dir dir;
    const bytes inspected = make_shot_file().file;
    write_file(dir / "shots.varn", inspected);
    fs::create_directory(dir / "folder");
    fs::create_symlink("shots.varn", dir / "symbolic.png");
    fs::create_symlink("symbolic.png", dir / "chain.png");
    fs::create_hard_link(dir / "shots.varn", dir / "hard.png");
    fs::create_symlink("missing.png", dir / "dangling.png");
    fs::create_symlink("folder", dir / "to-folder.png");
    // The same places under names of their own: a directory, a named pipe.
    fs::create_directory(dir / "folder.svg");
    ASSERT_EQ(mkfifo((dir / "pipe.pdf").c_str(), 0644), 0);
    struct link_case {
        const char* name;
        std::string err;
    };
    const link_case cases[] = {
        {"symbolic.png", "it is the file inspected"},
        {"chain.png", "it is the file inspected"},
        {"hard.png", "it is the file inspected"},
        {"dangling.png", "it is a symbolic link that leads to no file: No such file or directory"},
        {"to-folder.png", "it is not a regular file"},
        {"folder.svg", "it is not a regular file"},
        {"pipe.pdf", "it is not a regular file"},
    };
    for (const link_case& c : cases) {
        SCOPED_TRACE(c.name);
        const program_result run = inspect(dir, {"--image", c.name, "shots.varn"});
        EXPECT_EQ(run.err, std::string("tarnvik-inspect: will not write the figure to ") + c.name +
                               ": " + c.err + "\n");
        EXPECT_EQ(run.status, 2);
    }
    EXPECT_EQ(read_file(dir / "shots.varn"), inspected);
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.png"));
    EXPECT_FALSE(fs::exists(dir / "missing.png"));
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
    EXPECT_TRUE(fs::is_fifo(dir / "pipe.pdf"));
    // A figure of no traces is no figure, and leaves nothing behind.
    const program_result none = inspect(dir, {"--image", "x.png", "--traces", "41:", "shots.varn"});
    EXPECT_EQ(none.err, "tarnvik-inspect: shots.varn holds no traces in the range given to draw\n");
    EXPECT_EQ(none.status, 2);

    // The longest name gets the permissions the user's mask allows, as any
    // new file, not those of the temporary file it was written as (0600).
    const std::string longest = std::string(251, 'n') + ".png";  // 255 bytes
    const mode_t mask = umask(027);
    const program_result run = inspect(dir, {"--image", longest, "shots.varn"});
    umask(mask);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_GE(read_png(dir / longest).width, 800U);
    struct stat made {};
    ASSERT_EQ(stat((dir / longest).c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, 0640U);
    EXPECT_EQ(files_in(dir.path()),
              (std::vector<std::string>{"chain.png", "dangling.png", "folder", "folder.svg",
                                        "hard.png", longest, "pipe.pdf", "shots.varn",
                                        "symbolic.png", "to-folder.png"}));
}

}  // namespace
}  // namespace tarnvik::testing
