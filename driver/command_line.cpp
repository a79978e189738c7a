/*
 * Reads tarnvik's command line with CLI11 into a command_line record, and writes the answers back
 * out as option text. describe_options registers every option and binds each value option's raw
 * text to a given_options record. parse_command_line passes argv through arguments_of, which
 * reverses it, splits an empty "--name=" value off its option and sets aside a flag written with a
 * value. CLI11 then parses, and anything left over is refused. read_values next checks each
 * value's range or word, and the options that exclude each other. Every fault is said on the
 * console with a pointer to --help, and the caller gets an outcome: convert, help, version or
 * wrong.
 */
#include "driver/command_line.hpp"

#include <CLI/CLI.hpp>
#include <charconv>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/console.hpp"
#include "platform/system.hpp"
#include "segy/ssn_range.hpp"
#include "varn/conversion_settings.hpp"

#ifndef TARNVIK_VERSION
// A build that defines no version still prints one; print_version pastes this literal into its own
// by string concatenation.
#define TARNVIK_VERSION "unknown"
#endif

namespace tarnvik {

namespace {

// The operands and each value option's text, as given, before they are
// read; the flags are counted by the parser itself.
struct given_options {
    // Every positional argument, in the order given; parse_command_line needs at least two of
    // them.
    std::vector<std::string> operands;
    // Each text stays empty unless its option is given; read_values looks at app.count first, so
    // an empty text given as "--name=" is still read and refused, because no number and no word is
    // empty.
    std::string data_type;
    std::string channels;
    std::string report_channels;
    std::string distances;
    std::string fixed_length;
    std::string delay_scalar;
    std::string ssn;
    std::string byte_order;
    std::string shard;
    std::string jobs;
    std::string format;
};

// The help text's layout is CLI11's, as tarnvik-inspect's; its head is
// the two ways to run the program and what the options are for.
class usage_formatter : public CLI::Formatter {
public:
    // Both arguments are ignored: the usage head is this fixed text, whatever the app holds.
    std::string make_usage(const CLI::App*, std::string) const override {
        return "Usage: tarnvik [OPTIONS] INPUT OUTPUT\n"
               "       tarnvik [OPTIONS] INPUT... DIR/\n"
               "       tarnvik [OPTIONS] INPUT1 INPUT2... OUTPUT\n"
               "       tarnvik                          (the dialogue, answered on the console)\n"
               "\n"
               "Converts the SEG-Y file INPUT into the VARN trace file OUTPUT, which must be\n"
               "new or empty unless --append is given; or each INPUT into DIR/NAME.varn (NAME:\n"
               "its file name without the last extension), with a manifest in DIR that a rerun\n"
               "reads to convert only what is not done; or several INPUTs joined, in order,\n"
               "into OUTPUT, resumed after the last one joined when run again. Each option\n"
               "gives an answer of the dialogue; an answer not given is the one\n"
               "tarnvik-inspect suggests for INPUT. Reads SEG-Y files of either byte order,\n"
               "with extended textual headers, and sample formats 1 (IBM float), 2, 3, 7, 8, 9\n"
               "(signed integers of 4, 2, 3, 1, 8 bytes), 5, 6 (IEEE floats of 4, 8 bytes),\n"
               "10, 11, 12, 15, 16 (unsigned integers of 4, 2, 8, 3, 1 bytes).\n";
    }
};

// A flag and its line in --help.
CLI::Option* add_flag(CLI::App& app, const char* name, const char* description) {
    const std::string text(description);
    // CLI11 counts each time the flag is given; read_values reads that count through app.count and
    // never a bound variable.
    return app.add_flag(name, text);
}

// The options of the command line, each read into `given`; the same
// description gives --help its text.
void describe_options(CLI::App& app, given_options& given) {
    app.formatter(std::make_shared<usage_formatter>());
    // The left column holds an option's names and its value text; the descriptions below carry
    // their own line breaks.
    app.get_formatter()->column_width(24);
    app.footer(
        "Exit status: 0 converted; 1 failed (an output keeps the whole traces converted\n"
        "before the failure, a file converted in place stays as it was); 2 a wrong\n"
        "command line. An interrupt ends the program by its signal, the files in\n"
        "order.");
    // Unknown options are kept aside and said in the program's own words.
    app.allow_extras();
    // A name that starts with '/' is a file, on Windows too, never an
    // option written the Windows way.
    app.allow_windows_style_options(false);
    // The operands, in the order given; how many there must be is checked
    // after the options, so that more forms may take more of them. They are
    // named in the usage line.
    app.add_option("operands", given.operands)->group("");
    // The range 0 to 4 is checked in read_values, which refuses 3 on its own.
    app.add_option("--data-type", given.data_type,
                   "VARN data type code: 0 raw field data, 1 CDP\n"
                   "gathered, 2 CDP stacked, 4 velocity scan (default:\n"
                   "by the trace sorting code, else 0)")
        ->option_text("N");
    // read_values keeps 1 to 32767 and refuses --channels together with --report-channels, since
    // both fill line.channels.
    app.add_option("--channels", given.channels,
                   "traces per record, 1 to 32767 (default: the reel\n"
                   "header's, or those of each field record, SEG-Y bytes\n"
                   "9-12, one record each where they differ)")
        ->option_text("N");
    app.add_option("--report-channels", given.report_channels, "another name of --channels")
        ->option_text("N");
    // The words' order matters: read_values maps "none", "int" and "ibm" to distance_form values
    // 1, 2 and 3, and shaping_options maps them back by the same index.
    app.add_option("--distances", given.distances,
                   "how SEG-Y bytes 37-40 hold the source-receiver\n"
                   "distance: int (32-bit integers), ibm (IBM floats) or\n"
                   "none (then bytes 39-40 are read as 16-bit integers)")
        ->option_text("FORM");
    add_flag(app, "--limit-distances",
             "write distances larger than 32000 in magnitude as\n"
             "32000, their sign lost (without it, such an input is\n"
             "refused)");
    add_flag(app, "--trace-sample-counts",
             "read each trace with its own sample count (SEG-Y\n"
             "bytes 115-116)");
    add_flag(app, "--reel-sample-count", "read every trace with the reel header's sample count");
    app.add_option("--fixed-length", given.fixed_length,
                   "write every trace with N samples, 1 to 32767, cut or\n"
                   "padded with zeros")
        ->option_text("N");
    app.add_option("--delay-scalar", given.delay_scalar,
                   "apply (the delay is scaled by the time scalar, SEG-Y\n"
                   "bytes 215-216) or ignore (the delay word is copied);\n"
                   "default: apply, refused for a revision 0 file")
        ->option_text("HOW");
    // The word field-records is tested before any number is read, so it never meets read_number.
    app.add_option("--ssn", given.ssn,
                   "the first record's SSN, -32768 to 32767 (default: the\n"
                   "first field record number); the last record's must\n"
                   "fit too. --ssn field-records: each record's SSN is\n"
                   "its field record number, a record for each")
        ->option_text("N");
    app.add_option("--byte-order", given.byte_order,
                   "big or little (default: as found in the file)")
        ->option_text("ORDER");
    add_flag(app, "--ignore-trailing-bytes",
             "convert an input that ends in bytes too few for a\n"
             "trace, leaving them out (without it, such an input\n"
             "ends the run with status 1 after its whole traces)");
    add_flag(app, "--append",
             "OUTPUT may hold data already: add the conversion\n"
             "after it (without it, such an OUTPUT is refused)");
    add_flag(app, "--in-place", "OUTPUT is INPUT: replace the file by its conversion");
    app.add_option("--shard", given.shard,
                   "with DIR/: convert only the inputs at positions K,\n"
                   "K+N, K+2N ... of the list, 1 <= K <= N, with a\n"
                   "manifest of their own")
        ->option_text("K/N");
    app.add_option("-j,--jobs", given.jobs,
                   "with DIR/: convert N inputs at once, 1 to 64\n"
                   "(default: 2; 1 where this process may run on one\n"
                   "processor)")
        ->option_text("N");
    add_flag(app, "--verify",
             "with DIR/: read the outputs a rerun would skip and\n"
             "redo those whose checksum differs");
    add_flag(app, "--to-segy",
             "the other way: INPUT is a VARN file, written as SEG-Y\n"
             "revision 2.0, big-endian; the options above read SEG-Y\n"
             "and are not given with it");
    app.add_option("--format", given.format,
                   "with --to-segy: 5 (IEEE floats, every value kept; the\n"
                   "default) or 1 (IBM floats, rounded to the nearest)")
        ->option_text("N");
    add_flag(app, "-v,--verbose", "a line for every trace, as the dialogue prints");
    add_flag(app, "-q,--quiet", "nothing but errors");
    add_flag(app, "--version", "the version");
    // Every option that expects no value is a flag, CLI11's own --help with them, so this catches
    // each flag and no value option.
    for (CLI::Option* flag :
         app.get_options([](const CLI::Option* o) { return o->get_expected_max() == 0; })) {
        // A flag takes no value: --in-place=yes is no way to say it.
        flag->disable_flag_override();
    }
}

void point_to_help(console& con) {
    report(con, "Try 'tarnvik --help' for more information.\n");
}

// Says what is wrong with the command line, and where to look.
void wrong(console& con, const char* what, const char* argument = nullptr) {
    if (argument != nullptr) {
        // For example, wrong(con, "unknown option", "--foo") prints "tarnvik: unknown option
        // '--foo'" and then the line pointing to --help.
        report(con, "tarnvik: %s '%s'\n", what, argument);
    } else {
        report(con, "tarnvik: %s\n", what);
    }
    point_to_help(con);
}

// A whole decimal number in [low, high]: an optional sign, then digits
// only (leading zeros are digits too: 03 is 3); no blanks.
// `or_word` names a word the option takes besides, where it takes one.
bool read_number(console& con, const char* option, const std::string& text, std::int32_t low,
                 std::int32_t high, std::int32_t& number, const char* or_word = nullptr) {
    const std::string_view digits(text);
    // A leading plus is skipped by hand because from_chars refuses it; "+7" reads as 7.
    const bool plus = digits.starts_with('+');
    const char* first = digits.data() + (plus ? 1 : 0);
    const char* last = digits.data() + digits.size();
    std::int32_t value = 0;
    // from_chars takes a minus itself, so a minus after the plus is no digit.
    const bool signed_twice = plus && first != last && *first == '-';
    // from_chars stops at the first non-digit and reports digits beyond the int32 range as out of
    // range; "5x" leaves end before last, and " 5" or "+" alone fail outright.
    const auto [end, error] = std::from_chars(first, last, value);
    if (digits.empty() || signed_twice || error != std::errc() || end != last || value < low ||
        value > high) {
        // With or_word the message reads "... from LOW to HIGH or field-records, not 'x'"; without
        // it, nothing is added after HIGH.
        report(con, "tarnvik: %s takes a whole number from %d to %d%s%s, not '%s'\n", option, low,
               high, or_word != nullptr ? " or " : "", or_word != nullptr ? or_word : "",
               text.c_str());
        point_to_help(con);
        return false;
    }
    number = value;
    return true;
}

// One of `words` (ending in nullptr), as its index.
bool read_word(console& con, const char* option, const std::string& text, const char* const* words,
               int& index) {
    // The match is exact and case-sensitive: "Big" is no byte order.
    for (int i = 0; words[i] != nullptr; ++i) {
        if (text == words[i]) {
            index = i;
            return true;
        }
    }
    report(con, "tarnvik: %s takes ", option);
    for (int i = 0; words[i] != nullptr; ++i) {
        // No separator before the first word, " or " before the last, ", " otherwise:
        // distance_words gives "none, int or ibm" and order_words gives "big or little".
        report(con, "%s%s", i == 0 ? "" : words[i + 1] == nullptr ? " or " : ", ", words[i]);
    }
    report(con, ", not '%s'\n", text.c_str());
    point_to_help(con);
    return false;
}

// The arguments as CLI11 reads them, last first. "--name=" gives the
// option an empty value, as the text after '=' is (CLI11 alone would take
// the next argument); a flag with a value ("--quiet=no") is no option of
// this program, and is kept in `unknown`.
std::vector<std::string> arguments_of(const CLI::App& app, int argc, const char* const* argv,
                                      std::string& unknown) {
    std::vector<std::string> arguments;
    bool options_ended = false;
    // Reversed because CLI11's vector form of parse takes the arguments last first.
    for (int i = argc - 1; i > 0; --i) {
        arguments.emplace_back(argv[i]);
    }
    // Walking the index down visits the arguments in command-line order; options_ended stays true
    // from the first "--" on.
    for (std::size_t i = arguments.size(); i-- > 0;) {
        const std::string argument = arguments[i];
        options_ended = options_ended || argument == "--";
        const std::size_t equals = argument.find('=');
        if (options_ended || !argument.starts_with("--") || equals == std::string::npos) {
            continue;
        }
        // A name this program does not know is left alone, and CLI11 keeps it among the remaining
        // arguments.
        const CLI::Option* option = app.get_option_no_throw(argument.substr(0, equals));
        if (option == nullptr) {
            continue;
        }
        if (option->get_expected_max() == 0) {
            // Only the first flag given a value is kept, and it is the one said.
            if (unknown.empty()) {
                unknown = argument;
            }
        } else if (equals + 1 == argument.size()) {
            // "--ssn=" becomes "--ssn" followed by an empty argument: inserting at i places the
            // empty string just below it, which comes after it in command-line order. The insert
            // shifts only entries above i, which were already visited, so the walk is undisturbed.
            arguments[i] = argument.substr(0, equals);
            arguments.insert(arguments.begin() + static_cast<std::ptrdiff_t>(i), std::string());
        }
    }
    return arguments;
}

// What CLI11 found wrong, in the program's words: a value option without
// its value, or given more than once.
void say_parse_error(console& con, const CLI::ParseError& error) {
    // The option's name is the message up to its first colon or blank; the two tests match words
    // of CLI11's messages, and any other message is said as CLI11 words it.
    const std::string what = error.what();
    const std::string name = what.substr(0, what.find_first_of(": "));
    if (what.find("At Most") != std::string::npos) {
        report(con, "tarnvik: %s is given more than once\n", name.c_str());
        point_to_help(con);
    } else if (what.find("required") != std::string::npos && name.starts_with("--")) {
        report(con, "tarnvik: %s needs a value\n", name.c_str());
        point_to_help(con);
    } else {
        wrong(con, what.c_str());
    }
}

// Reads the values given into `line`; false (said) at the first wrong one.
bool read_values(console& con, const CLI::App& app, const given_options& given,
                 command_line& line) {
    // Each table's index is what the code below maps: distance index + 1, order 0 for big, scalar
    // 0 for apply.
    static constexpr const char* distance_words[] = {"none", "int", "ibm", nullptr};
    static constexpr const char* order_words[] = {"big", "little", nullptr};
    static constexpr const char* scalar_words[] = {"apply", "ignore", nullptr};
    int word = 0;
    if (app.count("--data-type") > 0) {
        if (!read_number(con, "--data-type", given.data_type, 0, 4, line.data_type)) {
            return false;
        }
        // 3 passes the range 0 to 4, so it is refused here: "--data-type takes 0, 1, 2 or 4, not
        // '3'".
        if (line.data_type == 3) {
            wrong(con, "--data-type takes 0, 1, 2 or 4, not", given.data_type.c_str());
            return false;
        }
        line.data_type_given = true;
    }
    // The dialogue asks for the channels to report in the output header;
    // the same number counts the traces of a record.
    const bool channels = app.count("--channels") > 0;
    const bool report_channels = app.count("--report-channels") > 0;
    if (channels && report_channels) {
        wrong(con, "--channels and --report-channels are one option, given twice");
        return false;
    }
    if (channels || report_channels) {
        // The message names whichever spelling was given.
        if (!read_number(con, channels ? "--channels" : "--report-channels",
                         channels ? given.channels : given.report_channels, 1, 32767,
                         line.channels)) {
            return false;
        }
        line.channels_given = true;
    }
    if (app.count("--distances") > 0) {
        if (!read_word(con, "--distances", given.distances, distance_words, word)) {
            return false;
        }
        // For example "int" is index 1, which becomes distance_form value 2; shaping_options'
        // forms[2] is "int" again.
        line.distances = static_cast<distance_form>(word + 1);
    }
    const bool trace_counts = app.count("--trace-sample-counts") > 0;
    const bool reel_count = app.count("--reel-sample-count") > 0;
    if (trace_counts && reel_count) {
        wrong(con, "--trace-sample-counts and --reel-sample-count exclude each other");
        return false;
    }
    if (trace_counts || reel_count) {
        line.sample_counts = trace_counts ? sample_count_source::trace : sample_count_source::reel;
    }
    if (app.count("--fixed-length") > 0) {
        if (!read_number(con, "--fixed-length", given.fixed_length, 1, fixed_length_limit,
                         line.fixed_length)) {
            return false;
        }
        line.fixed_length_given = true;
    }
    if (app.count("--delay-scalar") > 0) {
        if (!read_word(con, "--delay-scalar", given.delay_scalar, scalar_words, word)) {
            return false;
        }
        line.delay_scalar_given = true;
        line.apply_delay_scalar = word == 0;
    }
    // This test relies on the channels having been read above, which sets channels_given.
    if (app.count("--ssn") > 0 && given.ssn == "field-records") {
        if (line.channels_given) {
            wrong(con, "--ssn field-records and --channels exclude each other");
            return false;
        }
        line.ssn_from_field_records = true;
    } else if (app.count("--ssn") > 0) {
        if (!read_number(con, "--ssn", given.ssn, ssn_least, ssn_most, line.ssn, "field-records")) {
            return false;
        }
        line.ssn_given = true;
    }
    if (app.count("--byte-order") > 0) {
        if (!read_word(con, "--byte-order", given.byte_order, order_words, word)) {
            return false;
        }
        line.byte_order = word == 0 ? byte_order_choice::big : byte_order_choice::little;
    }
    // Flags need no checking: each becomes true when given at least once.
    line.ignore_trailing_bytes = app.count("--ignore-trailing-bytes") > 0;
    line.limit_distances = app.count("--limit-distances") > 0;
    line.append = app.count("--append") > 0;
    line.in_place = app.count("--in-place") > 0;
    line.shard_given = app.count("--shard") > 0;
    // The shard text is copied as given; its K/N form is not read here.
    line.shard = given.shard;
    line.verify = app.count("--verify") > 0;
    if (app.count("--jobs") > 0) {
        if (!read_number(con, "--jobs", given.jobs, 1, jobs_most, line.jobs)) {
            return false;
        }
        line.jobs_given = true;
    }
    const bool verbose = app.count("--verbose") > 0;
    const bool quiet = app.count("--quiet") > 0;
    if (verbose && quiet) {
        wrong(con, "--verbose and --quiet exclude each other");
        return false;
    }
    // Neither flag leaves the normal verbosity.
    line.say = verbose ? verbosity::verbose : quiet ? verbosity::quiet : verbosity::normal;
    line.to_segy = app.count("--to-segy") > 0;
    if (app.count("--format") > 0) {
        static constexpr const char* formats[] = {"1", "5", nullptr};
        int format = 0;
        // A wrong value is said before the test for --to-segy; "5" is index 1 and gives
        // segy_format 5.
        if (!read_word(con, "--format", given.format, formats, format)) {
            return false;
        }
        line.format_given = true;
        line.segy_format = format == 0 ? 1 : 5;
        if (!line.to_segy) {
            wrong(con, "--format writes SEG-Y: give it with --to-segy");
            return false;
        }
    }
    // Any of the reading options refused here ends the parse at the first one listed that was
    // given; --quiet is still allowed.
    if (line.to_segy) {
        // The options that answer how SEG-Y is read have nothing to answer.
        static constexpr const char* reading[] = {"--data-type",         "--channels",
                                                  "--report-channels",   "--distances",
                                                  "--limit-distances",   "--trace-sample-counts",
                                                  "--reel-sample-count", "--fixed-length",
                                                  "--delay-scalar",      "--ssn",
                                                  "--byte-order",        "--ignore-trailing-bytes",
                                                  "--in-place",          "--append"};
        for (const char* option : reading) {
            if (app.count(option) > 0) {
                report(con, "tarnvik: %s reads SEG-Y: not with --to-segy\n", option);
                point_to_help(con);
                return false;
            }
        }
        if (line.say == verbosity::verbose) {
            wrong(con, "--verbose prints the dialogue's running text: not with --to-segy");
            return false;
        }
    }
    return true;
}

}  // namespace

bool names_folder(const std::string& operand) {
    // Either a trailing slash or identity_of_name finding a directory by that name makes the
    // operand a folder, so "out" names a folder when one already exists.
    return operand.ends_with('/') || identity_of_name(operand.c_str()).directory;
}

command_line_outcome parse_command_line(console& con, int argc, const char* const* argv,
                                        command_line& line) {
    // The order of checks decides which fault is said: a flag given a value comes first, then
    // CLI11's own errors, then leftovers, then --version, then values, then the operand count. So
    // "--version --ssn x" returns version without reading --ssn.
    CLI::App app{"", "tarnvik"};
    given_options given;
    describe_options(app, given);
    std::string unknown;
    std::vector<std::string> arguments = arguments_of(app, argc, argv, unknown);
    if (!unknown.empty()) {
        wrong(con, "unknown option", unknown.c_str());
        return command_line_outcome::wrong;
    }
    try {
        app.parse(std::move(arguments));
    } catch (const CLI::CallForHelp&) {
        // CLI11 signals --help by this exception, caught before ParseError; it prints nothing
        // here, and the caller decides what follows.
        return command_line_outcome::help;
    } catch (const CLI::ParseError& error) {
        say_parse_error(con, error);
        return command_line_outcome::wrong;
    }
    // The mark `--` that ends the options is left over too.
    for (const std::string& left : app.remaining()) {
        // Only the first leftover other than "--" is said.
        if (unknown.empty() && left != "--") {
            unknown = left;
        }
    }
    if (!unknown.empty()) {
        wrong(con, "unknown option", unknown.c_str());
        return command_line_outcome::wrong;
    }
    if (app.count("--version") > 0) {
        return command_line_outcome::version;
    }
    if (!read_values(con, app, given, line)) {
        return command_line_outcome::wrong;
    }
    const std::size_t operands = given.operands.size();
    // One operand is an INPUT with no OUTPUT; none is neither.
    if (operands < 2) {
        wrong(con, operands == 0 ? "no INPUT and OUTPUT given" : "no OUTPUT given");
        return command_line_outcome::wrong;
    }
    // More than two operands are several INPUTs, and a folder for their
    // outputs or the one OUTPUT they are joined into.
    line.input = given.operands[0];
    line.output = given.operands[1];
    // All operands are kept; input and output hold the first two for the two-operand form.
    line.operands = given.operands;
    return command_line_outcome::convert;
}

std::string shaping_options(const command_line& line) {
    // Only answers given are written, in a fixed order and joined by single blanks: data type 1
    // with little byte order gives "--data-type 1 --byte-order little".
    std::string text;
    const auto add = [&text](const char* option, const std::string& value = {}) {
        if (!text.empty()) {
            text += ' ';
        }
        text += option;
        if (!value.empty()) {
            text.append(" ").append(value);
        }
    };
    if (line.data_type_given) {
        add("--data-type", std::to_string(line.data_type));
    }
    if (line.channels_given) {
        add("--channels", std::to_string(line.channels));
    }
    if (line.distances != distance_form::suggested) {
        static constexpr const char* forms[] = {"", "none", "int", "ibm"};
        // Index 0 is the suggested form, which the test above keeps from being written.
        add("--distances", forms[static_cast<int>(line.distances)]);
    }
    if (line.limit_distances) {
        add("--limit-distances");
    }
    if (line.delay_scalar_given) {
        add("--delay-scalar", line.apply_delay_scalar ? "apply" : "ignore");
    }
    if (line.sample_counts == sample_count_source::trace) {
        add("--trace-sample-counts");
    } else if (line.sample_counts == sample_count_source::reel) {
        add("--reel-sample-count");
    }
    if (line.fixed_length_given) {
        add("--fixed-length", std::to_string(line.fixed_length));
    }
    if (line.ssn_given) {
        add("--ssn", std::to_string(line.ssn));
    } else if (line.ssn_from_field_records) {
        add("--ssn", "field-records");
    }
    if (line.byte_order != byte_order_choice::found) {
        add("--byte-order", line.byte_order == byte_order_choice::big ? "big" : "little");
    }
    if (line.ignore_trailing_bytes) {
        add("--ignore-trailing-bytes");
    }
    if (line.to_segy) {
        // --format is always written after --to-segy, with line.segy_format whether or not it was
        // given.
        add("--to-segy");
        add("--format", std::to_string(line.segy_format));
    }
    return text;
}

void print_usage(console& con) {
    // The help text comes from a fresh app described the same way; given only receives bindings
    // and is then dropped.
    CLI::App app{"", "tarnvik"};
    given_options given;
    describe_options(app, given);
    print_text(con, app.help());
}

void print_version(console& con) {
    print_text(con, "tarnvik " TARNVIK_VERSION "\n");
}

}  // namespace tarnvik
