// tarnvik-inspect: shows what a SEG-Y file holds before converting it (a
// report, and the answers to give the converter) and what a VARN trace
// file holds after (a summary, the trace headers as a table, or a picture
// of the traces). The command line is parsed with CLI11.
//
// Of a folder of a survey's outputs, it summarises the manifests.
//
// Exit status: 0 when there is nothing to warn about, 1 when problems or
// warnings were found (or no answer converts a SEG-Y file as it stands, or
// an input of a survey failed or its output is missing), 2 when the command
// line is wrong or a file cannot be read or written.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/figure.hpp"
#include "inspect/figure_file.hpp"
#include "inspect/figure_scale.hpp"
#include "inspect/file_kind.hpp"
#include "inspect/header_table.hpp"
#include "inspect/json_report.hpp"
#include "inspect/section_grid.hpp"
#include "inspect/segy_report.hpp"
#include "inspect/summary.hpp"
#include "inspect/survey_summary.hpp"
#include "inspect/varn_reader.hpp"
#include "platform/digest.hpp"
#include "platform/progress.hpp"
#include "platform/system.hpp"
#include "segy/scan.hpp"
#include "segy/ssn_range.hpp"
#include "segy/suggestions.hpp"

namespace {

using namespace tarnvik;

constexpr int status_well_formed = 0;
constexpr int status_problems = 1;
constexpr int status_trouble = 2;

// The window of automatic gain control when none is given.
constexpr double agc_window_default_ms = 250;

// The longest trace a VARN header can describe: 32767 samples of 65535
// microseconds. A gain window longer than that is no window.
constexpr double agc_window_most_ms = 32767.0 * 65535.0 / 1000.0;

struct options {
    std::string file;
    bool headers = false;
    bool json = false;  // the report as one JSON object
    std::string image;  // empty: no figure
    figure_format format = figure_format::png;
    figure_options figure;
    bool figure_given = false;   // a figure option was given
    std::string answers_output;  // --answers: the converter's output name
    bool answers_given = false;
    answer_choices choices;
    bool choices_given = false;
    std::int64_t first_trace = 1;
    std::int64_t last_trace = INT64_MAX;
    bool traces_given = false;
};

// A positive trace number; false when the text is not one.
bool parse_trace_number(std::string_view text, std::int64_t& number) {
    if (text.empty()) {
        return false;
    }
    number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9' || number > (INT64_MAX - 9) / 10) {
            return false;
        }
        number = number * 10 + (c - '0');
    }
    return number >= 1;
}

// "A:B", "A:", ":B" or "A".
bool parse_trace_range(std::string_view text, options& chosen) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        if (!parse_trace_number(text, chosen.first_trace)) {
            return false;
        }
        chosen.last_trace = chosen.first_trace;
        return true;
    }
    const std::string_view first = text.substr(0, colon);
    const std::string_view last = text.substr(colon + 1);
    if (!first.empty() && !parse_trace_number(first, chosen.first_trace)) {
        return false;
    }
    if (!last.empty() && !parse_trace_number(last, chosen.last_trace)) {
        return false;
    }
    return chosen.first_trace <= chosen.last_trace && (!first.empty() || !last.empty());
}

// A decimal number, the whole text.
bool parse_number(const std::string& text, double& number) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    number = std::strtod(text.c_str(), &end);
    return *end == '\0' && std::isfinite(number);
}

// "none", "agc" or "agc=MS".
std::string parse_gain(const std::string& gain, double& window_ms) {
    if (gain == "none") {
        window_ms = 0;
    } else if (gain == "agc") {
        window_ms = agc_window_default_ms;
    } else if (!gain.starts_with("agc=") || !parse_number(gain.substr(4), window_ms) ||
               window_ms <= 0) {
        return "none, agc or agc=MS (a window in milliseconds)";
    } else if (window_ms > agc_window_most_ms) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "agc=MS: a window of at most %.0f ms, the longest a trace can be "
                      "(32767 samples of 65535 microseconds)",
                      std::floor(agc_window_most_ms));
        return text;
    }
    return "";
}

void usage_error(const std::string& message) {
    std::fprintf(stderr, "tarnvik-inspect: %s\nTry 'tarnvik-inspect --help'.\n", message.c_str());
}

// A validator whose check is `test`, which returns an empty text or what
// is wrong.
template <typename check>
CLI::Validator validator(const char* what, check test) {
    return CLI::Validator([test](std::string& value) -> std::string { return test(value); }, what);
}

// 0 to go on, otherwise the exit status with which to end; `help` when
// the help was asked for (and printed).
int parse_options(int argc, char** argv, options& chosen, bool& help) {
    CLI::App app{"", "tarnvik-inspect"};
    // A name that starts with '/' is a file, on Windows too.
    app.allow_windows_style_options(false);
    app.description(
        "Shows what a SEG-Y file or a VARN trace file holds, told apart by their content.\n"
        "\n"
        "A SEG-Y file, before converting it: its textual and binary reel headers, its\n"
        "traces as the converter reads them, the readings of SEG-Y bytes 37-40, the\n"
        "warnings to heed, the answers to give the converter's dialogue, and the\n"
        "command line that converts it, its defaults written out.\n"
        "A VARN file, after converting: a summary of its traces, records, delays,\n"
        "distances and amplitudes, and any problems found; its trace headers as a\n"
        "table; or a figure of its traces.\n"
        "A folder of a survey's outputs (tarnvik INPUT... DIR/): a summary of its\n"
        "manifests, every input converted once and every output as recorded.\n");
    app.footer(
        "Exit status: 0 when there is nothing to warn about, 1 when problems or warnings\n"
        "were found (or no answer converts a SEG-Y file as it stands, or an input of a\n"
        "survey failed or its output is missing), 2 when the command line is wrong or a\n"
        "file cannot be read or written.");
    app.get_formatter()->column_width(24);
    app.add_option("FILE", chosen.file,
                   "the SEG-Y or VARN file, or the folder of a survey's outputs")
        ->required()
        ->type_name("");
    app.add_flag("--json", chosen.json,
                 "the report, the summary or the survey's summary as one\n"
                 "JSON object (its members are listed in the manual)");

    const char* segy_group = "Options for a SEG-Y file";
    app.add_option("--answers", chosen.answers_output,
                   "print instead a complete answers file converting FILE\n"
                   "into OUTPUT: tarnvik-inspect --answers out.varn in.sgy\n"
                   "| tarnvik converts in one line")
        ->option_text("OUTPUT")
        ->group(segy_group)
        ->check(validator("OUTPUT", [](const std::string& name) -> std::string {
            return name.empty() ? "needs the name of the converter's output file" : "";
        }));
    app.add_option("--data-type", chosen.choices.data_type,
                   "the VARN data type code to answer (0, 1, 2 or 4;\n"
                   "default: from the trace sorting code, else 0)")
        ->option_text("N")
        ->group(segy_group)
        ->check(CLI::IsMember({0, 1, 2, 4}));
    app.add_option("--ssn", chosen.choices.ssn,
                   "the starting SSN to answer, -32768 to 32767 (default:\n"
                   "the first field record number)")
        ->option_text("N")
        ->group(segy_group)
        ->check(CLI::Range(ssn_least, ssn_most));

    const char* varn_group = "Options for a VARN file";
    app.add_flag("--headers", chosen.headers,
                 std::string("one line per trace with the header "
                             "words, as CSV"))
        ->group(varn_group);
    app.add_option("--image", chosen.image,
                   "a figure of the traces as a section, written to OUT:\n"
                   "PNG, SVG or PDF, as the name ends in .png, .svg or\n"
                   ".pdf; time down in milliseconds from the traces'\n"
                   "delay, trace numbers across, record boundaries with\n"
                   "their SSN, and the source-receiver distances above\n"
                   "when they vary")
        ->option_text("OUT")
        ->group(varn_group)
        ->check(validator("OUT", [&chosen](const std::string& name) -> std::string {
            if (name.empty()) {
                return "needs the name of the figure to write";
            }
            return figure_format_of(name.c_str(), chosen.format)
                       ? ""
                       : name + ": the figure's name ends in .png, .svg or .pdf";
        }));
    std::string traces;
    app.add_option("--traces", traces,
                   "only traces A to B (counted from 1) in the table or\n"
                   "figure; A: runs to the last trace, :B from the first")
        ->option_text("A:B")
        ->group(varn_group)
        ->check(validator("A:B", [&chosen](const std::string& range) -> std::string {
            return parse_trace_range(range, chosen)
                       ? ""
                       : "not a range of traces: " + range + " (such as 1:100, 50: or :100)";
        }));
    std::string style;
    app.add_option("--style", style,
                   "density (variable density with a colour bar) or\n"
                   "wiggle (wiggle traces, positive lobes filled); by\n"
                   "default wiggles for up to 120 columns, else density")
        ->option_text("S")
        ->group(varn_group)
        ->check(CLI::IsMember({"density", "wiggle"}));
    std::string colors;
    app.add_option("--colors", colors,
                   "grey (positive black; the default) or rwb\n"
                   "(red-white-blue, positive red) for density")
        ->option_text("C")
        ->group(varn_group)
        ->check(CLI::IsMember({"grey", "gray", "rwb"}));
    app.add_option("--clip", chosen.figure.clip_percentile,
                   "clip at the P-th percentile of the magnitudes\n"
                   "(0 < P <= 100; default 99)")
        ->option_text("P")
        ->group(varn_group)
        ->check(validator("P", [](const std::string& text) -> std::string {
            double p = 0;
            return parse_number(text, p) && p > 0 && p <= 100
                       ? ""
                       : "needs a percentile above 0 and up to 100";
        }));
    std::string gain;
    app.add_option("--gain", gain,
                   "none (the default), or agc[=MS]: automatic gain\n"
                   "control over a window of MS milliseconds (250)")
        ->option_text("G")
        ->group(varn_group)
        ->check(validator("G", [](const std::string& text) -> std::string {
            double window = 0;
            return parse_gain(text, window);
        }));

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        help = true;
        std::fputs(app.help().c_str(), stdout);
        return std::fflush(stdout) == 0 ? status_well_formed : status_trouble;
    } catch (const CLI::ParseError& error) {
        usage_error(error.what());
        return status_trouble;
    }
    chosen.answers_given = app.count("--answers") > 0;
    chosen.choices.ssn_given = app.count("--ssn") > 0;
    chosen.choices.data_type_given = app.count("--data-type") > 0;
    chosen.choices_given = chosen.choices.ssn_given || app.count("--data-type") > 0;
    chosen.traces_given = app.count("--traces") > 0;
    if (!style.empty()) {
        chosen.figure.style = style == "density" ? figure_style::density : figure_style::wiggle;
    }
    if (!colors.empty()) {
        chosen.figure.colors =
            colors == "rwb" ? figure_colors::red_white_blue : figure_colors::grey;
    }
    if (!gain.empty()) {
        (void)parse_gain(gain, chosen.figure.agc_window_ms);
    }
    chosen.figure_given =
        !style.empty() || !colors.empty() || !gain.empty() || app.count("--clip") > 0;
    const bool image = app.count("--image") > 0;
    if (chosen.traces_given && !chosen.headers && !image) {
        usage_error("--traces chooses traces for --headers or --image");
        return status_trouble;
    }
    if (chosen.figure_given && !image) {
        usage_error("--style, --colors, --clip and --gain choose how --image draws");
        return status_trouble;
    }
    if (chosen.json && (chosen.headers || image || chosen.answers_given)) {
        usage_error(
            "--json writes a report or a summary; --headers, --image and --answers "
            "their own output");
        return status_trouble;
    }
    if (chosen.answers_given && (chosen.headers || image)) {
        usage_error("--answers reads a SEG-Y file; --headers and --image a VARN file");
        return status_trouble;
    }
    return 0;
}

// All storage of an inspection; nothing is allocated per trace.
struct inspection {
    varn_reader reader;
    varn_trace trace;
    problem_log problems;
    varn_summary summary;
    section_grid section;
    picture_file picture;
    figure_subject subject;
    // A trace's samples with gain applied, and the gain's own room.
    std::array<float, sample_buffer_capacity> gained{};
    std::array<float, sample_buffer_capacity> gain_scratch{};
    segy_scan segy;
    // The file scanned in the other byte order, where its byte order
    // constant and its reel header disagree: as --byte-order would read it,
    // and, where the constant reads little-endian, as the dialogue reads it.
    segy_scan segy_turned;
    progress_line progress;
};

// Where a walk over the file shows its progress: standard error, when it
// is a terminal; but not while the table's rows go to a terminal, where
// they show how far the walk has come.
std::FILE* progress_terminal(const options& chosen) {
    const bool table_shown = chosen.headers && is_terminal(stdout);
    return is_terminal(stderr) && !table_shown ? stderr : nullptr;
}

// Every answer is one line of at most 4095 bytes, read by the converter
// up to its newline; a carriage return before the newline is dropped, so
// a name that ends in one would name another file.
bool answerable_name(const std::string& name) {
    return name.find('\n') == std::string::npos && !name.ends_with('\r') && name.size() <= 4095;
}

// A SEG-Y file: the report, or the answers file for the converter.
int inspect_segy(const options& chosen, inspection& run) {
    const char* file = chosen.file.c_str();
    if (chosen.headers || !chosen.image.empty()) {
        std::fprintf(stderr,
                     "tarnvik-inspect: %s is a SEG-Y file: --headers and --image show VARN files; "
                     "convert it first\n",
                     file);
        return status_trouble;
    }
    start_progress(run.progress, progress_terminal(chosen), 2 * run.reader.size);
    const int error = scan_segy(run.reader.fd, run.reader.size, run.segy, {}, &run.progress);
    end_progress(run.progress);
    if (error != 0) {
        std::fprintf(stderr, "tarnvik-inspect: cannot read %s: %s\n", file, std::strerror(error));
        return status_trouble;
    }
    // The dialogue's answers, and what it makes of the file, follow the
    // file as it reads it; the command line's follow the file's own order.
    const segy_scan* as_dialogue = &run.segy;
    const segy_scan* turned = nullptr;
    if (order_contradicted(run.segy)) {
        scan_request other;
        other.order_given = true;
        other.order = run.segy.order == byte_order::big_endian ? byte_order::little_endian
                                                               : byte_order::big_endian;
        const int again =
            scan_segy(run.reader.fd, run.reader.size, run.segy_turned, other, nullptr);
        if (again != 0) {
            std::fprintf(stderr, "tarnvik-inspect: cannot read %s: %s\n", file,
                         std::strerror(again));
            return status_trouble;
        }
        turned = &run.segy_turned;
        if (dialogue_reads_against_constant(run.segy)) {
            as_dialogue = turned;
        }
    }
    const suggested_answers answers = suggest_answers(*as_dialogue, chosen.choices);
    command_line_reading command_line{run.segy, turned, {}, {}};
    command_line.given.answers = chosen.choices;
    command_line.answers = command_line_answers(run.segy, chosen.choices);
    const std::vector<std::string> warnings = segy_warnings(*as_dialogue, command_line, answers);
    const bool refused = answers.refused != refusal::none;
    if (chosen.json) {
        std::fputs(
            segy_report_json(chosen.file, *as_dialogue, command_line, answers, warnings).c_str(),
            stdout);
    } else if (!chosen.answers_given) {
        print_segy_report(stdout, file, *as_dialogue, command_line, answers, warnings);
    } else if (refused) {
        // Nothing on standard output: a converter fed from it ends at once,
        // and a script sees the failure.
        std::fprintf(stderr,
                     "tarnvik-inspect: %s cannot be converted by the dialogue as it stands: %s\n",
                     file, refusal_text(*as_dialogue, answers).c_str());
        if (command_refusal_text(command_line).empty()) {
            std::fprintf(stderr, "tarnvik-inspect: %s: the command line converts it: %s\n", file,
                         command_line_text(run.segy, command_line.answers, chosen.file,
                                           chosen.answers_output)
                             .c_str());
        }
        return status_problems;
    } else {
        for (const std::string& name : {chosen.file, chosen.answers_output}) {
            if (!answerable_name(name)) {
                std::fprintf(stderr,
                             "tarnvik-inspect: %s cannot be answered to the converter: a name is "
                             "one line of at most 4095 bytes, not ending in a carriage return\n",
                             name.c_str());
                return status_trouble;
            }
        }
        // The converter takes an output that is the input, by any name, for
        // a conversion in place, and asks to confirm it.
        const bool in_place = same_file(identity_of_descriptor(run.reader.fd),
                                        identity_of_name(chosen.answers_output.c_str()));
        print_answers(stdout, file, chosen.answers_output.c_str(), in_place, answers);
        for (const std::string& warning : warnings) {
            std::fprintf(stderr, "tarnvik-inspect: %s: %s\n", file, warning.c_str());
        }
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "tarnvik-inspect: cannot write the output: %s\n",
                     std::strerror(errno));
        return status_trouble;
    }
    return warnings.empty() && !refused ? status_well_formed : status_problems;
}

// Adds a trace to the figure's section, with gain when asked for, and
// notes its samples that are not finite.
void add_to_figure(const options& chosen, inspection& run) {
    const varn_trace& trace = run.trace;
    const output_trace_header& h = trace.header;
    if (run.section.traces == 0) {
        run.subject.sample_interval = h.sample_interval;
    }
    trace_notes notes;
    notes.ends_record = h.end_of_record_flag == 1;
    notes.ssn = as_signed(h.ssn);
    notes.field_record = as_signed(h.field_record_number);
    notes.delay_ms = as_signed(h.delay_time);
    // The distance is word 18 over its decimal multiplier, word 34.
    notes.has_distance = h.distance_multiplier != 0;
    if (notes.has_distance) {
        notes.distance =
            static_cast<double>(as_signed(h.source_receiver_distance)) / h.distance_multiplier;
    }
    const std::span<const std::uint8_t> samples = trace.sample_bytes;
    const std::size_t count = samples.size() / output_sample_size;
    if (chosen.figure.agc_window_ms > 0 && count > 0) {
        const std::span<float> gained = std::span(run.gained).first(count);
        decode_trace_samples(samples, gained);
        // The window in samples, by the trace's own interval (microseconds).
        // Twice the trace's length centres a window holding all of it on
        // every sample: a longer one changes nothing, and normalises the
        // trace by its own RMS.
        const double interval_ms = h.sample_interval > 0 ? h.sample_interval / 1000.0 : 1.0;
        const double wanted = std::max(1.0, std::round(chosen.figure.agc_window_ms / interval_ms));
        const auto whole = static_cast<double>(count);
        if (wanted > whole) {
            run.subject.agc_beyond_traces = true;
        }
        apply_agc(gained, static_cast<std::size_t>(std::min(wanted, 2 * whole)), run.gain_scratch);
        add_to_section(run.section, std::span<const float>(gained), notes);
        // Counted as read, whatever the gain made of them.
        note_samples_not_finite(run.trace, chosen_loops().amplitudes(samples.data(), count).finite,
                                run.problems);
        return;
    }
    note_samples_not_finite(run.trace, add_to_section(run.section, samples, notes), run.problems);
}

// Writes the figure into its new file and puts it in place.
std::string write_picture(const options& chosen, inspection& run) {
    run.subject.name = chosen.file;
    run.subject.traces_in_file = run.reader.traces_seen;
    run.subject.first_trace = chosen.first_trace;
    return end_figure(run.picture, chosen.format, run.section, run.subject, chosen.figure);
}

int finish(const options& chosen, inspection& run, bool stopped_for_output) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "tarnvik-inspect: cannot write the output: %s\n",
                     std::strerror(errno));
        return status_trouble;
    }
    if (stopped_for_output) {
        return status_trouble;
    }
    const bool summary_mode = !chosen.headers && chosen.image.empty();
    if (!summary_mode && run.problems.count > 0) {
        std::fprintf(stderr, "tarnvik-inspect: %lld problem%s in %s:\n",
                     static_cast<long long>(run.problems.count), run.problems.count == 1 ? "" : "s",
                     chosen.file.c_str());
        print_problems(stderr, "  ", run.problems);
    }
    return run.problems.count > 0 ? status_problems : status_well_formed;
}

// The manifests of a survey in a folder, by their file names; none where
// the folder is no survey's or cannot be read.
std::vector<std::string> manifests_in(const char* dir) {
    std::vector<std::string> names;
    std::error_code error;
    for (const std::filesystem::directory_entry& entry :
         std::filesystem::directory_iterator(dir, error)) {
        if (is_manifest_file_name(entry.path().filename().string())) {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}

// The temporary files in a survey's folder: the folders of runs (live
// while their locks are held), and the hidden .NAME.varn.part files of
// earlier versions' runs.
survey_temporaries temporaries_in(const char* dir) {
    namespace fs = std::filesystem;
    survey_temporaries found;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with('.') && name.ends_with(".varn.part") && entry.is_regular_file(error)) {
            ++found.files_left;
            found.bytes_left += static_cast<std::int64_t>(entry.file_size(error));
            continue;
        }
        if (!is_run_folder_name(name) || entry.is_symlink(error) || !entry.is_directory(error)) {
            continue;
        }
        const std::string lock = (entry.path() / std::string(run_folder_lock)).string();
        const io_result opened = open_existing_for_reading(lock.c_str());
        if (opened.count >= 0) {
            const int fd = static_cast<int>(opened.count);
            const bool going = lock_exclusively(fd) == lock_outcome::in_use;
            if (!going) {
                release_lock(fd);
            }
            close_descriptor(fd);
            if (going) {
                ++found.runs_going;
                continue;
            }
        }
        for (const fs::directory_entry& file : fs::directory_iterator(entry.path(), error)) {
            if (file.path().filename().string() != run_folder_lock) {
                ++found.files_left;
                found.bytes_left += static_cast<std::int64_t>(file.file_size(error));
            }
        }
    }
    return found;
}

// A folder of a survey's outputs: the summary of its manifests.
int inspect_survey(const options& chosen, std::vector<std::string> names) {
    namespace fs = std::filesystem;
    const char* dir = chosen.file.c_str();
    if (chosen.headers || !chosen.image.empty() || chosen.figure_given || chosen.traces_given ||
        chosen.answers_given || chosen.choices_given) {
        std::fprintf(stderr,
                     "tarnvik-inspect: %s is a folder: its survey is summarised; the other "
                     "options read one file\n",
                     dir);
        return status_trouble;
    }
    std::sort(names.begin(), names.end());
    std::vector<manifest_file> manifests;
    for (const std::string& name : names) {
        std::ifstream in(fs::path(dir) / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (!in) {
            std::fprintf(stderr, "tarnvik-inspect: cannot read %s\n",
                         (fs::path(dir) / name).string().c_str());
            return status_trouble;
        }
        manifest_file file;
        file.name = name;
        file.entries = read_manifest_text(text.str(), &file.unreadable);
        manifests.push_back(std::move(file));
    }
    const auto state_of = [&](const std::string& name) {
        const std::string path = (fs::path(dir) / name).string();
        const file_identity found = identity_of_name(path.c_str());
        file_state state;
        state.exists = found.exists || is_symbolic_link(path.c_str());
        state.regular = found.exists && found.regular && !is_symbolic_link(path.c_str());
        state.size = found.size;
        state.mtime_ns = found.modified_ns;
        state.device = found.device;
        state.inode = found.inode;
        return state;
    };
    std::vector<std::uint8_t> block;
    const auto sum_of = [&](const std::string& name, checksum_kind by, std::int64_t size,
                            std::uint64_t& sum) {
        return digest_of_file(
            (fs::path(dir) / name).string().c_str(), 0, size,
            by == checksum_kind::xxh3_64 ? digest_kind::xxh3_64 : digest_kind::fnv1a64, sum, block);
    };
    survey_summary summary = summarise_survey(manifests, state_of, sum_of);
    summary.temporaries = temporaries_in(dir);
    if (chosen.json) {
        std::fputs(survey_summary_json(chosen.file, summary).c_str(), stdout);
    } else {
        print_survey_summary(stdout, dir, summary);
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "tarnvik-inspect: cannot write the output: %s\n",
                     std::strerror(errno));
        return status_trouble;
    }
    return survey_whole(summary) ? status_well_formed : status_problems;
}

int inspect(const options& chosen, inspection& run) {
    const char* file = chosen.file.c_str();
    // A folder that holds no manifest is read as a file, and refused so.
    if (identity_of_name(file).directory) {
        if (std::vector<std::string> names = manifests_in(file); !names.empty()) {
            return inspect_survey(chosen, std::move(names));
        }
    }
    const char* image = chosen.image.empty() ? nullptr : chosen.image.c_str();
    const bool summary_mode = !chosen.headers && image == nullptr;
    const int error = open_varn(run.reader, file);
    if (error != 0) {
        std::fprintf(stderr, "tarnvik-inspect: cannot read %s: %s\n", file,
                     error == ENODEV ? "not a regular file" : std::strerror(error));
        return status_trouble;
    }
    if (tell_file_kind(weigh_segy(run.reader.fd, run.reader.size),
                       weigh_varn(run.reader.fd, run.reader.size)) == file_kind::segy) {
        const int status = inspect_segy(chosen, run);
        close_varn(run.reader);
        return status;
    }
    if (chosen.answers_given || chosen.choices_given) {
        close_varn(run.reader);
        std::fprintf(stderr,
                     "tarnvik-inspect: %s is a VARN file: --answers, --data-type and --ssn read "
                     "SEG-Y files\n",
                     file);
        return status_trouble;
    }
    if (image != nullptr) {
        const std::string refused = begin_figure(image, run.reader.fd, run.picture);
        if (!refused.empty()) {
            close_varn(run.reader);
            std::fprintf(stderr, "tarnvik-inspect: will not write the figure to %s: %s\n", image,
                         refused.c_str());
            return status_trouble;
        }
        start_section(run.section);
    }
    if (chosen.headers) {
        print_header_table_columns(stdout);
    }
    // The figure goes through its samples itself; the summary has the walk
    // measure them.
    run.reader.measure_samples = summary_mode;
    run.summary.checks_channels = summary_mode;
    start_progress(run.progress, progress_terminal(chosen), run.reader.size);
    walk_step step;
    for (;;) {
        // The summary needs every sample and the picture those of its
        // traces; the table and the traces outside the picture need only
        // the headers, so the walk passes over their samples.
        const std::int64_t next = run.reader.traces_seen + 1;
        run.reader.read_samples = summary_mode || (image != nullptr && next >= chosen.first_trace &&
                                                   next <= chosen.last_trace);
        step = next_trace(run.reader, run.trace, run.problems);
        if (step != walk_step::trace) {
            break;
        }
        add_to_summary(run.trace, run.summary, run.problems);
        const bool chosen_trace =
            run.trace.number >= chosen.first_trace && run.trace.number <= chosen.last_trace;
        if (chosen_trace && chosen.headers) {
            print_header_table_row(stdout, run.trace);
        }
        if (chosen_trace && image != nullptr) {
            add_to_figure(chosen, run);
        }
        show_progress(run.progress, run.reader.position);
    }
    const int read_error = errno;  // before the line is cleared, which may change it
    end_progress(run.progress);
    if (step == walk_step::failed) {
        close_varn(run.reader);
        abandon_figure(run.picture);
        std::fprintf(stderr, "tarnvik-inspect: cannot read %s: %s\n", file,
                     std::strerror(read_error));
        return finish(chosen, run, true);
    }
    close_varn(run.reader);
    end_summary(run.summary, run.problems);
    if (summary_mode && chosen.json) {
        std::fputs(
            varn_summary_json(chosen.file, run.reader.size, run.summary, run.problems).c_str(),
            stdout);
    } else if (summary_mode) {
        print_summary(stdout, file, run.reader.size, run.summary, run.problems);
    }
    if (image != nullptr) {
        if (run.section.traces == 0) {
            abandon_figure(run.picture);
            std::fprintf(stderr, "tarnvik-inspect: %s holds no traces%s to draw\n", file,
                         chosen.traces_given ? " in the range given" : "");
            return finish(chosen, run, true);
        }
        const std::string failure = write_picture(chosen, run);
        if (!failure.empty()) {
            std::fprintf(stderr, "tarnvik-inspect: cannot write %s: %s\n", image, failure.c_str());
            return finish(chosen, run, true);
        }
    }
    return finish(chosen, run, false);
}

}  // namespace

int main(int argc, char** argv) {
    // Text passes as bytes, unchanged, on every system.
    prepare_console(stdin, stdout);
    static options chosen;
    bool help = false;
    const int status = parse_options(argc, argv, chosen, help);
    if (help || status != 0) {
        return status;
    }
    static inspection run;
    return inspect(chosen, run);
}
