// tarnvik-inspect: shows what a VARN trace file holds, so that a
// conversion can be checked: a summary, the trace headers as a table, or a
// picture of the traces.
//
// Exit status: 0 for a well-formed file, 1 when problems were found in it,
// 2 when the command line is wrong or a file cannot be read or written.

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "inspect/figure.hpp"
#include "inspect/figure_file.hpp"
#include "inspect/figure_scale.hpp"
#include "inspect/file_kind.hpp"
#include "inspect/header_table.hpp"
#include "inspect/section_grid.hpp"
#include "inspect/segy_report.hpp"
#include "inspect/summary.hpp"
#include "inspect/varn_reader.hpp"
#include "platform/system.hpp"
#include "segy/suggestions.hpp"
#include "segy/survey.hpp"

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

constexpr const char* usage_text =
    "Usage: tarnvik-inspect [OPTIONS] FILE\n"
    "\n"
    "Shows what a SEG-Y file or a VARN trace file holds, told apart by their\n"
    "content.\n"
    "\n"
    "A SEG-Y file, before converting it: its textual and binary reel headers,\n"
    "its traces as the converter reads them, the readings of SEG-Y bytes 37-40,\n"
    "the warnings to heed, and the answers to give the converter's dialogue.\n"
    "  --answers OUTPUT  print instead a complete answers file converting FILE\n"
    "                    into OUTPUT: tarnvik-inspect --answers out.varn in.sgy\n"
    "                    | tarnvik converts in one line\n"
    "  --data-type N     the VARN data type code to answer (0, 1, 2 or 4;\n"
    "                    default 0, raw field data)\n"
    "  --ssn N           the starting SSN to answer, -32768 to 32767 (default:\n"
    "                    the first field record number)\n"
    "\n"
    "A VARN file, after converting: a summary of its traces, records,\n"
    "distances and amplitudes, and any problems found.\n"
    "  --headers         one line per trace with the header words, as CSV\n"
    "  --image OUT       a figure of the traces as a section, written to OUT:\n"
    "                    PNG, SVG or PDF, as the name ends in .png, .svg or\n"
    "                    .pdf; time down in milliseconds from the traces'\n"
    "                    delay, trace numbers across, record boundaries with\n"
    "                    their SSN, and the source-receiver distances above\n"
    "                    when they vary\n"
    "  --traces A:B      only traces A to B (counted from 1) in the table or\n"
    "                    figure; A: runs to the last trace, :B from the first\n"
    "  --style S         density (variable density with a colour bar) or\n"
    "                    wiggle (wiggle traces, positive lobes filled); by\n"
    "                    default wiggles for up to 120 columns, else density\n"
    "  --colors C        grey (positive black; the default) or rwb\n"
    "                    (red-white-blue, positive red) for density\n"
    "  --clip P          clip at the P-th percentile of the magnitudes\n"
    "                    (0 < P <= 100; default 99)\n"
    "  --gain G          none (the default), or agc[=MS]: automatic gain\n"
    "                    control over a window of MS milliseconds (250)\n"
    "\n"
    "  --help            this text\n"
    "\n"
    "Exit status: 0 when there is nothing to warn about, 1 when problems or\n"
    "warnings were found, 2 when the command line is wrong or a file cannot\n"
    "be read or written.\n";

struct options {
    const char* file = nullptr;
    bool headers = false;
    const char* image = nullptr;
    figure_format format = figure_format::png;
    figure_options figure;
    bool figure_given = false;             // a figure option was given
    const char* answers_output = nullptr;  // --answers: the converter's output name
    answer_choices choices;
    bool choices_given = false;
    std::int64_t first_trace = 1;
    std::int64_t last_trace = INT64_MAX;
    bool traces_given = false;
};

// A positive trace number; false when the text is not one.
bool parse_trace_number(const char* begin, const char* end, std::int64_t& number) {
    if (begin == end) {
        return false;
    }
    number = 0;
    for (const char* c = begin; c != end; ++c) {
        if (*c < '0' || *c > '9' || number > (INT64_MAX - 9) / 10) {
            return false;
        }
        number = number * 10 + (*c - '0');
    }
    return number >= 1;
}

// "A:B", "A:", ":B" or "A".
bool parse_trace_range(const char* text, options& chosen) {
    const char* colon = std::strchr(text, ':');
    const char* end = text + std::strlen(text);
    if (colon == nullptr) {
        if (!parse_trace_number(text, end, chosen.first_trace)) {
            return false;
        }
        chosen.last_trace = chosen.first_trace;
        return true;
    }
    if (colon != text && !parse_trace_number(text, colon, chosen.first_trace)) {
        return false;
    }
    if (colon + 1 != end && !parse_trace_number(colon + 1, end, chosen.last_trace)) {
        return false;
    }
    return chosen.first_trace <= chosen.last_trace && (colon != text || colon + 1 != end);
}

__attribute__((format(printf, 1, 2))) int usage_error(const char* format, ...) {
    std::fprintf(stderr, "tarnvik-inspect: ");
    std::va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fprintf(stderr, "\nTry 'tarnvik-inspect --help'.\n");
    return status_trouble;
}

// The option is "--name" or "--name=...".
bool is_option(const char* arg, const char* name) {
    const std::size_t length = std::strlen(name);
    return std::strncmp(arg, name, length) == 0 && (arg[length] == '\0' || arg[length] == '=');
}

// A decimal number, the whole text.
bool parse_number(const char* text, double& number) {
    if (text == nullptr || *text == '\0') {
        return false;
    }
    char* end = nullptr;
    number = std::strtod(text, &end);
    return *end == '\0' && std::isfinite(number);
}

// The value of an option given as "--name VALUE" or "--name=VALUE".
const char* option_value(int argc, char** argv, int& i, const char* name) {
    const std::size_t length = std::strlen(name);
    if (std::strncmp(argv[i], name, length) != 0) {
        return nullptr;
    }
    if (argv[i][length] == '=') {
        return argv[i] + length + 1;
    }
    if (argv[i][length] == '\0' && i + 1 < argc) {
        return argv[++i];
    }
    return nullptr;
}

// 0 to go on, otherwise the exit status with which to end.
int parse_options(int argc, char** argv, options& chosen, bool& help) {
    bool only_files = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (only_files || arg[0] != '-' || arg[1] == '\0') {
            if (chosen.file != nullptr) {
                return usage_error("more than one file given: %s", arg);
            }
            chosen.file = arg;
        } else if (std::strcmp(arg, "--") == 0) {
            only_files = true;
        } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            help = true;
            return 0;
        } else if (std::strcmp(arg, "--headers") == 0) {
            chosen.headers = true;
        } else if (std::strncmp(arg, "--image", 7) == 0 && (arg[7] == '\0' || arg[7] == '=')) {
            chosen.image = option_value(argc, argv, i, "--image");
            if (chosen.image == nullptr || *chosen.image == '\0') {
                return usage_error("%s needs the name of the figure to write", "--image");
            }
            if (!figure_format_of(chosen.image, chosen.format)) {
                return usage_error("%s: the figure's name ends in .png, .svg or .pdf",
                                   chosen.image);
            }
        } else if (is_option(arg, "--answers")) {
            chosen.answers_output = option_value(argc, argv, i, "--answers");
            if (chosen.answers_output == nullptr || *chosen.answers_output == '\0') {
                return usage_error("--answers needs the name of the converter's output file");
            }
        } else if (is_option(arg, "--data-type")) {
            double code = -1;
            if (!parse_number(option_value(argc, argv, i, "--data-type"), code) ||
                (code != 0 && code != 1 && code != 2 && code != 4)) {
                return usage_error("--data-type is 0, 1, 2 or 4");
            }
            chosen.choices.data_type = static_cast<std::int32_t>(code);
            chosen.choices_given = true;
        } else if (is_option(arg, "--ssn")) {
            double ssn = 0;
            if (!parse_number(option_value(argc, argv, i, "--ssn"), ssn) ||
                ssn != std::trunc(ssn) || ssn < -32768 || ssn > ssn_most) {
                return usage_error("--ssn needs a whole number from -32768 to 32767");
            }
            chosen.choices.ssn = static_cast<std::int32_t>(ssn);
            chosen.choices.ssn_given = true;
            chosen.choices_given = true;
        } else if (is_option(arg, "--style")) {
            const char* style = option_value(argc, argv, i, "--style");
            if (style != nullptr && std::strcmp(style, "density") == 0) {
                chosen.figure.style = figure_style::density;
            } else if (style != nullptr && std::strcmp(style, "wiggle") == 0) {
                chosen.figure.style = figure_style::wiggle;
            } else {
                return usage_error("--style is density or wiggle");
            }
            chosen.figure_given = true;
        } else if (is_option(arg, "--colors")) {
            const char* colors = option_value(argc, argv, i, "--colors");
            if (colors != nullptr &&
                (std::strcmp(colors, "grey") == 0 || std::strcmp(colors, "gray") == 0)) {
                chosen.figure.colors = figure_colors::grey;
            } else if (colors != nullptr && std::strcmp(colors, "rwb") == 0) {
                chosen.figure.colors = figure_colors::red_white_blue;
            } else {
                return usage_error("--colors is grey or rwb");
            }
            chosen.figure_given = true;
        } else if (is_option(arg, "--clip")) {
            const char* clip = option_value(argc, argv, i, "--clip");
            if (!parse_number(clip, chosen.figure.clip_percentile) ||
                chosen.figure.clip_percentile <= 0 || chosen.figure.clip_percentile > 100) {
                return usage_error("--clip needs a percentile above 0 and up to 100");
            }
            chosen.figure_given = true;
        } else if (is_option(arg, "--gain")) {
            const char* gain = option_value(argc, argv, i, "--gain");
            if (gain != nullptr && std::strcmp(gain, "none") == 0) {
                chosen.figure.agc_window_ms = 0;
            } else if (gain != nullptr && std::strcmp(gain, "agc") == 0) {
                chosen.figure.agc_window_ms = agc_window_default_ms;
            } else if (gain == nullptr || std::strncmp(gain, "agc=", 4) != 0 ||
                       !parse_number(gain + 4, chosen.figure.agc_window_ms) ||
                       chosen.figure.agc_window_ms <= 0) {
                return usage_error("--gain is none, agc or agc=MS (a window in milliseconds)");
            } else if (chosen.figure.agc_window_ms > agc_window_most_ms) {
                return usage_error(
                    "--gain agc=MS: a window of at most %.0f ms, the longest a trace can be "
                    "(32767 samples of 65535 microseconds)",
                    std::floor(agc_window_most_ms));
            }
            chosen.figure_given = true;
        } else if (std::strncmp(arg, "--traces", 8) == 0 && (arg[8] == '\0' || arg[8] == '=')) {
            const char* range = option_value(argc, argv, i, "--traces");
            if (range == nullptr) {
                return usage_error("%s needs a range of traces, such as 1:100", "--traces");
            }
            if (!parse_trace_range(range, chosen)) {
                return usage_error("not a range of traces: %s (such as 1:100, 50: or :100)", range);
            }
            chosen.traces_given = true;
        } else {
            return usage_error("unknown option %s", arg);
        }
    }
    if (chosen.file == nullptr) {
        return usage_error("no file given");
    }
    if (chosen.traces_given && !chosen.headers && chosen.image == nullptr) {
        return usage_error("%s chooses traces for --headers or --image", "--traces");
    }
    if (chosen.figure_given && chosen.image == nullptr) {
        return usage_error("--style, --colors, --clip and --gain choose how --image draws");
    }
    if (chosen.answers_output != nullptr && (chosen.headers || chosen.image != nullptr)) {
        return usage_error("--answers reads a SEG-Y file; --headers and --image a VARN file");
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
    segy_survey segy;
};

// Every answer is one line of at most 4095 bytes, read by the converter
// up to its newline; a carriage return before the newline is dropped, so
// a name that ends in one would name another file.
bool answerable_name(const char* name) {
    const std::size_t length = std::strlen(name);
    return std::strchr(name, '\n') == nullptr && (length == 0 || name[length - 1] != '\r') &&
           length <= 4095;
}

// A SEG-Y file: the report, or the answers file for the converter.
int inspect_segy(const options& chosen, inspection& run) {
    if (chosen.headers || chosen.image != nullptr) {
        std::fprintf(stderr,
                     "tarnvik-inspect: %s is a SEG-Y file: --headers and --image show VARN files; "
                     "convert it first\n",
                     chosen.file);
        return status_trouble;
    }
    const int error = survey_segy(run.reader.fd, run.reader.size, run.segy);
    if (error != 0) {
        std::fprintf(stderr, "tarnvik-inspect: cannot read %s: %s\n", chosen.file,
                     std::strerror(error));
        return status_trouble;
    }
    const suggested_answers answers = suggest_answers(run.segy, chosen.choices);
    const std::vector<std::string> warnings = segy_warnings(run.segy, answers);
    const bool refused = answers.refused != refusal::none;
    if (chosen.answers_output == nullptr) {
        print_segy_report(stdout, chosen.file, run.segy, answers, warnings);
    } else if (refused) {
        // Nothing on standard output: a converter fed from it ends at once,
        // and a script sees the failure.
        std::fprintf(stderr, "tarnvik-inspect: %s cannot be converted as it stands: %s\n",
                     chosen.file, refusal_text(run.segy, answers).c_str());
        return status_problems;
    } else {
        for (const char* name : {chosen.file, chosen.answers_output}) {
            if (!answerable_name(name)) {
                std::fprintf(stderr,
                             "tarnvik-inspect: %s cannot be answered to the converter: a name is "
                             "one line of at most 4095 bytes, not ending in a carriage return\n",
                             name);
                return status_trouble;
            }
        }
        // The converter takes an output that is the input, by any name, for
        // a conversion in place, and asks to confirm it.
        const bool in_place = same_file(identity_of_descriptor(run.reader.fd),
                                        identity_of_name(chosen.answers_output));
        print_answers(stdout, chosen.file, chosen.answers_output, in_place, answers);
        for (const std::string& warning : warnings) {
            std::fprintf(stderr, "tarnvik-inspect: %s: %s\n", chosen.file, warning.c_str());
        }
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "tarnvik-inspect: cannot write the output: %s\n",
                     std::strerror(errno));
        return status_trouble;
    }
    return warnings.empty() && !refused ? status_well_formed : status_problems;
}

// Adds a trace to the figure's section, with gain when asked for.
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
    std::span<const float> samples = trace.samples;
    if (chosen.figure.agc_window_ms > 0 && !samples.empty()) {
        const std::span<float> gained = std::span(run.gained).first(samples.size());
        std::copy(samples.begin(), samples.end(), gained.begin());
        // The window in samples, by the trace's own interval (microseconds).
        // Twice the trace's length centres a window holding all of it on
        // every sample: a longer one changes nothing, and normalises the
        // trace by its own RMS.
        const double interval_ms = h.sample_interval > 0 ? h.sample_interval / 1000.0 : 1.0;
        const double wanted = std::max(1.0, std::round(chosen.figure.agc_window_ms / interval_ms));
        const auto whole = static_cast<double>(samples.size());
        if (wanted > whole) {
            run.subject.agc_beyond_traces = true;
        }
        apply_agc(gained, static_cast<std::size_t>(std::min(wanted, 2 * whole)), run.gain_scratch);
        samples = gained;
    }
    add_to_section(run.section, samples, notes);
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
    const bool summary_mode = !chosen.headers && chosen.image == nullptr;
    if (!summary_mode && run.problems.count > 0) {
        std::fprintf(stderr, "tarnvik-inspect: %lld problem%s in %s:\n",
                     static_cast<long long>(run.problems.count), run.problems.count == 1 ? "" : "s",
                     chosen.file);
        print_problems(stderr, "  ", run.problems);
    }
    return run.problems.count > 0 ? status_problems : status_well_formed;
}

int inspect(const options& chosen, inspection& run) {
    const bool summary_mode = !chosen.headers && chosen.image == nullptr;
    const int error = open_varn(run.reader, chosen.file);
    if (error != 0) {
        std::fprintf(stderr, "tarnvik-inspect: cannot read %s: %s\n", chosen.file,
                     error == ENODEV ? "not a regular file" : std::strerror(error));
        return status_trouble;
    }
    if (tell_file_kind(weigh_segy(run.reader.fd, run.reader.size),
                       weigh_varn(run.reader.fd, run.reader.size)) == file_kind::segy) {
        const int status = inspect_segy(chosen, run);
        close_varn(run.reader);
        return status;
    }
    if (chosen.answers_output != nullptr || chosen.choices_given) {
        close_varn(run.reader);
        std::fprintf(stderr,
                     "tarnvik-inspect: %s is a VARN file: --answers, --data-type and --ssn read "
                     "SEG-Y files\n",
                     chosen.file);
        return status_trouble;
    }
    if (chosen.image != nullptr) {
        const std::string refused = begin_figure(chosen.image, run.reader.fd, run.picture);
        if (!refused.empty()) {
            close_varn(run.reader);
            std::fprintf(stderr, "tarnvik-inspect: will not write the figure to %s: %s\n",
                         chosen.image, refused.c_str());
            return status_trouble;
        }
        start_section(run.section);
    }
    if (chosen.headers) {
        print_header_table_columns(stdout);
    }
    walk_step step;
    for (;;) {
        // The summary needs every sample and the picture those of its
        // traces; the table and the traces outside the picture need only
        // the headers, so the walk passes over their samples.
        const std::int64_t next = run.reader.traces_seen + 1;
        run.reader.read_samples =
            summary_mode ||
            (chosen.image != nullptr && next >= chosen.first_trace && next <= chosen.last_trace);
        step = next_trace(run.reader, run.trace, run.problems);
        if (step != walk_step::trace) {
            break;
        }
        add_to_summary(run.trace, run.summary);
        const bool chosen_trace =
            run.trace.number >= chosen.first_trace && run.trace.number <= chosen.last_trace;
        if (chosen_trace && chosen.headers) {
            print_header_table_row(stdout, run.trace);
        }
        if (chosen_trace && chosen.image != nullptr) {
            add_to_figure(chosen, run);
        }
    }
    if (step == walk_step::failed) {
        const int read_error = errno;
        close_varn(run.reader);
        abandon_figure(run.picture);
        std::fprintf(stderr, "tarnvik-inspect: cannot read %s: %s\n", chosen.file,
                     std::strerror(read_error));
        return finish(chosen, run, true);
    }
    close_varn(run.reader);
    if (summary_mode) {
        print_summary(stdout, chosen.file, run.reader.size, run.summary, run.problems);
    }
    if (chosen.image != nullptr) {
        if (run.section.traces == 0) {
            abandon_figure(run.picture);
            std::fprintf(stderr, "tarnvik-inspect: %s holds no traces%s to draw\n", chosen.file,
                         chosen.traces_given ? " in the range given" : "");
            return finish(chosen, run, true);
        }
        const std::string failure = write_picture(chosen, run);
        if (!failure.empty()) {
            std::fprintf(stderr, "tarnvik-inspect: cannot write %s: %s\n", chosen.image,
                         failure.c_str());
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
    if (help) {
        std::fputs(usage_text, stdout);
        return std::fflush(stdout) == 0 ? status_well_formed : status_trouble;
    }
    if (status != 0) {
        return status;
    }
    static inspection run;
    return inspect(chosen, run);
}
