/*
 * Reads the command line of tarnvik-inspect into an inspect_options, using CLI11 for the options
 * and small parsers here for trace ranges, decimal numbers and gain. Validators run inside
 * app.parse and some of them already write into the chosen options (the trace range, the figure
 * format). After parsing, option counts become the *_given flags and the texts of style, colours
 * and gain become typed figure settings. Combinations that do not belong together are then refused
 * with a usage message and status_trouble. progress_terminal later picks where progress may be
 * written, from the parsed options.
 */
#include "inspect/options.hpp"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/system.hpp"
#include "segy/ssn_range.hpp"

namespace tarnvik {

namespace {

// The window of automatic gain control when none is given.
constexpr double agc_window_default_ms = 250;

// The longest trace a VARN header can describe: 32767 samples of 65535
// microseconds. A gain window longer than that is no window.
constexpr double agc_window_most_ms = 32767.0 * 65535.0 / 1000.0;

// A positive trace number; false when the text is not one.
bool parse_trace_number(std::string_view text, std::int64_t& number) {
    if (text.empty()) {
        return false;
    }
    number = 0;
    for (const char c : text) {
        // The bound is tested before each digit is added, so number * 10 + 9 always fits in
        // int64_t; a sign, a space or any other non-digit fails. For "120" number runs 1, 12, 120.
        if (c < '0' || c > '9' || number > (INT64_MAX - 9) / 10) {
            return false;
        }
        number = number * 10 + (c - '0');
    }
    // Zero, written with any count of zeros, is refused; other leading zeros pass, so "007" gives
    // 7.
    return number >= 1;
}

// "A:B", "A:", ":B" or "A".
bool parse_trace_range(std::string_view text, inspect_options& chosen) {
    const std::size_t colon = text.find(':');
    // Text without a colon names one trace: "7" sets both ends to 7.
    if (colon == std::string_view::npos) {
        if (!parse_trace_number(text, chosen.first_trace)) {
            return false;
        }
        chosen.last_trace = chosen.first_trace;
        return true;
    }
    const std::string_view first = text.substr(0, colon);
    const std::string_view last = text.substr(colon + 1);
    // An empty side leaves that end of chosen as it already was, so "50:" sets only first_trace
    // and ":100" only last_trace.
    if (!first.empty() && !parse_trace_number(first, chosen.first_trace)) {
        return false;
    }
    if (!last.empty() && !parse_trace_number(last, chosen.last_trace)) {
        return false;
    }
    // The order test also covers an end that was left unchanged, and ":" alone, with both sides
    // empty, is refused.
    return chosen.first_trace <= chosen.last_trace && (!first.empty() || !last.empty());
}

// A decimal number, the whole text.
bool parse_number(const std::string& text, double& number) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    // end points past the last character read, so "12ms" leaves it on 'm' and fails; isfinite
    // refuses infinity or NaN written out and any value that overflows to infinity.
    number = std::strtod(text.c_str(), &end);
    return *end == '\0' && std::isfinite(number);
}

// "none", "agc" or "agc=MS".
std::string parse_gain(const std::string& gain, double& window_ms) {
    // Returns an empty text when gain is well formed and a message otherwise; window_ms becomes 0
    // for no gain, 250 for plain "agc" and 100 for "agc=100".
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
        // The local char array is copied into the returned std::string here.
        return text;
    }
    return "";
}

void usage_error(const std::string& message) {
    // Every usage message goes to standard error with the program name and a pointer to --help.
    std::fprintf(stderr, "tarnvik-inspect: %s\nTry 'tarnvik-inspect --help'.\n", message.c_str());
}

// A validator whose check is `test`, which returns an empty text or what
// is wrong.
template <typename check>
CLI::Validator validator(const char* what, check test) {
    // The lambda keeps its own copy of test; CLI11 takes an empty returned text as acceptance and
    // any other text as the error to report.
    return CLI::Validator([test](std::string& value) -> std::string { return test(value); }, what);
}

}  // namespace

// 0 to go on, otherwise the exit status with which to end; `help` when
// the help was asked for (and printed).
int parse_inspect_options(int argc, char** argv, inspect_options& chosen, bool& help) {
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
    // Widens the help's first column so option names and their value names line up before the
    // descriptions.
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
            // Parsing the range writes first_trace and last_trace during app.parse; the string
            // traces is not read again afterwards.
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
            // Only checks the text; CLI11 itself stores the value in clip_percentile.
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
            // This window is thrown away; the gain is parsed again after app.parse, into the
            // figure options.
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
    // count tells whether an option appeared at all, which a default value cannot show.
    chosen.answers_given = app.count("--answers") > 0;
    chosen.choices.ssn_given = app.count("--ssn") > 0;
    chosen.choices.data_type_given = app.count("--data-type") > 0;
    chosen.choices_given = chosen.choices.ssn_given || app.count("--data-type") > 0;
    chosen.traces_given = app.count("--traces") > 0;
    // An empty text means --style was not given, so the figure keeps its default style.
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
    // Any of these figure options sets figure_given, which the check below allows only with
    // --image.
    chosen.figure_given =
        !style.empty() || !colors.empty() || !gain.empty() || app.count("--clip") > 0;
    const bool image = app.count("--image") > 0;
    // These checks run in this order and only the first that fails is reported: "--json --answers
    // X --headers" is reported as the --json clash.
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
    // 0 means no exit status yet; the caller goes on to inspect FILE.
    return 0;
}

// Progress goes to stderr only when it is a terminal and a --headers table is not being printed to
// a terminal; nullptr means no progress is written, so progress lines never mix with the table on
// screen.
std::FILE* progress_terminal(const inspect_options& chosen) {
    const bool table_shown = chosen.headers && is_terminal(stdout);
    return is_terminal(stderr) && !table_shown ? stderr : nullptr;
}

}  // namespace tarnvik
