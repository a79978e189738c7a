#include "driver/command_line.hpp"

#include <charconv>
#include <cstring>
#include <string_view>

#include "driver/settings.hpp"
#include "platform/console.hpp"

#ifndef TARNVIK_VERSION
#define TARNVIK_VERSION "unknown"
#endif

namespace tarnvik {

namespace {

// An option's value: the text after '=' in --name=value, or the next
// argument.
struct option_value {
    bool present = false;
    const char* text = nullptr;
};

// The arguments, walked once.
struct argument_walk {
    int count = 0;
    const char* const* arguments = nullptr;
    int next = 1;
};

void point_to_help(console& con) {
    report(con, "Try 'tarnvik --help' for more information.\n");
}

// Says what is wrong with the command line, and where to look.
void wrong(console& con, const char* what, const char* argument = nullptr) {
    if (argument != nullptr) {
        report(con, "tarnvik: %s '%s'\n", what, argument);
    } else {
        report(con, "tarnvik: %s\n", what);
    }
    point_to_help(con);
}

// A whole decimal number in [low, high]; no blanks, no other characters.
bool read_number(console& con, const char* option, const char* text, std::int32_t low,
                 std::int32_t high, std::int32_t& number) {
    const std::string_view digits(text);
    std::int32_t value = 0;
    const char* first = digits.data() + (digits.starts_with('+') ? 1 : 0);
    const auto [end, error] = std::from_chars(first, digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        value < low || value > high) {
        report(con, "tarnvik: %s takes a whole number from %d to %d, not '%s'\n", option, low, high,
               text);
        point_to_help(con);
        return false;
    }
    number = value;
    return true;
}

// One of `words` (ending in nullptr), as its index.
bool read_word(console& con, const char* option, const char* text, const char* const* words,
               int& index) {
    for (int i = 0; words[i] != nullptr; ++i) {
        if (std::strcmp(text, words[i]) == 0) {
            index = i;
            return true;
        }
    }
    report(con, "tarnvik: %s takes ", option);
    for (int i = 0; words[i] != nullptr; ++i) {
        report(con, "%s%s", i == 0 ? "" : words[i + 1] == nullptr ? " or " : ", ", words[i]);
    }
    report(con, ", not '%s'\n", text);
    point_to_help(con);
    return false;
}

// Matches `argument` against the option `name`; takes its value when it
// has one (`takes_value`), from after '=' or from the next argument.
bool matches(console& con, argument_walk& walk, std::string_view argument, const char* name,
             bool takes_value, option_value& value, bool& failed) {
    const std::string_view option(name);
    if (!argument.starts_with(option)) {
        return false;
    }
    const std::string_view rest = argument.substr(option.size());
    if (!rest.empty() && !(takes_value && rest.starts_with('='))) {
        return false;
    }
    value = {};
    if (!takes_value) {
        return true;
    }
    if (!rest.empty()) {
        value = {true, walk.arguments[walk.next - 1] + option.size() + 1};
    } else if (walk.next < walk.count) {
        value = {true, walk.arguments[walk.next++]};
    } else {
        report(con, "tarnvik: %s needs a value\n", name);
        point_to_help(con);
        failed = true;
    }
    return true;
}

}  // namespace

command_line_outcome parse_command_line(console& con, int argc, const char* const* argv,
                                        command_line& line) {
    argument_walk walk{argc, argv, 1};
    bool options_ended = false;
    int operands = 0;
    bool sample_counts_given = false;
    bool verbosity_given = false;
    while (walk.next < walk.count) {
        const char* argument = walk.arguments[walk.next++];
        const std::string_view text(argument);
        if (options_ended || !text.starts_with('-') || text == "-") {
            if (operands == 0) {
                line.input = argument;
            } else if (operands == 1) {
                line.output = argument;
            } else {
                wrong(con, "one INPUT and one OUTPUT are given, and then", argument);
                return command_line_outcome::wrong;
            }
            ++operands;
            continue;
        }
        if (text == "--") {
            options_ended = true;
            continue;
        }
        option_value value;
        bool failed = false;
        static constexpr const char* distance_words[] = {"none", "int", "ibm", nullptr};
        static constexpr const char* order_words[] = {"big", "little", nullptr};
        int word = 0;
        if (matches(con, walk, text, "--help", false, value, failed) || text == "-h") {
            return command_line_outcome::help;
        }
        if (matches(con, walk, text, "--version", false, value, failed)) {
            return command_line_outcome::version;
        }
        if (matches(con, walk, text, "--data-type", true, value, failed)) {
            if (failed || !read_number(con, "--data-type", value.text, 0, 4, line.data_type) ||
                line.data_type == 3) {
                if (!failed && line.data_type == 3) {
                    wrong(con, "--data-type takes 0, 1, 2 or 4, not", "3");
                }
                return command_line_outcome::wrong;
            }
            line.data_type_given = true;
        } else if (matches(con, walk, text, "--channels", true, value, failed) ||
                   matches(con, walk, text, "--report-channels", true, value, failed)) {
            // The dialogue asks for the channels to report in the output
            // header; the same number counts the traces of a record.
            const char* name = text.starts_with("--channels") ? "--channels" : "--report-channels";
            if (failed || !read_number(con, name, value.text, 1, 32767, line.channels)) {
                return command_line_outcome::wrong;
            }
            line.channels_given = true;
        } else if (matches(con, walk, text, "--distances", true, value, failed)) {
            if (failed || !read_word(con, "--distances", value.text, distance_words, word)) {
                return command_line_outcome::wrong;
            }
            line.distances = static_cast<distance_form>(word + 1);
        } else if (matches(con, walk, text, "--trace-sample-counts", false, value, failed) ||
                   matches(con, walk, text, "--reel-sample-count", false, value, failed)) {
            const sample_count_source source = text == "--trace-sample-counts"
                                                   ? sample_count_source::trace
                                                   : sample_count_source::reel;
            if (sample_counts_given && line.sample_counts != source) {
                wrong(con, "--trace-sample-counts and --reel-sample-count exclude each other");
                return command_line_outcome::wrong;
            }
            sample_counts_given = true;
            line.sample_counts = source;
        } else if (matches(con, walk, text, "--fixed-length", true, value, failed)) {
            if (failed || !read_number(con, "--fixed-length", value.text, 1, fixed_length_limit,
                                       line.fixed_length)) {
                return command_line_outcome::wrong;
            }
            line.fixed_length_given = true;
        } else if (matches(con, walk, text, "--ssn", true, value, failed)) {
            if (failed || !read_number(con, "--ssn", value.text, -32768, 65535, line.ssn)) {
                return command_line_outcome::wrong;
            }
            line.ssn_given = true;
        } else if (matches(con, walk, text, "--byte-order", true, value, failed)) {
            if (failed || !read_word(con, "--byte-order", value.text, order_words, word)) {
                return command_line_outcome::wrong;
            }
            line.byte_order = word == 0 ? byte_order_choice::big : byte_order_choice::little;
        } else if (matches(con, walk, text, "--in-place", false, value, failed)) {
            line.in_place = true;
        } else if (matches(con, walk, text, "--verbose", false, value, failed) || text == "-v" ||
                   matches(con, walk, text, "--quiet", false, value, failed) || text == "-q") {
            const verbosity say =
                text == "--verbose" || text == "-v" ? verbosity::verbose : verbosity::quiet;
            if (verbosity_given && line.say != say) {
                wrong(con, "--verbose and --quiet exclude each other");
                return command_line_outcome::wrong;
            }
            verbosity_given = true;
            line.say = say;
        } else {
            wrong(con, "unknown option", argument);
            return command_line_outcome::wrong;
        }
    }
    if (operands < 2) {
        wrong(con, operands == 0 ? "no INPUT and OUTPUT given" : "no OUTPUT given");
        return command_line_outcome::wrong;
    }
    return command_line_outcome::convert;
}

void print_usage(console& con) {
    print_text(con,
               "Usage: tarnvik [OPTIONS] INPUT OUTPUT\n"
               "       tarnvik                          (the dialogue, answered on the console)\n"
               "\n"
               "Converts the SEG-Y file INPUT into the VARN trace file OUTPUT, appending to\n"
               "OUTPUT when it exists. Each option gives an answer of the dialogue; an answer\n"
               "not given is the one tarnvik-inspect suggests for INPUT. Reads SEG-Y files of\n"
               "either byte order, with extended textual headers, and sample formats 1 (IBM\n"
               "float), 2, 3, 7, 8, 9 (signed integers of 4, 2, 3, 1, 8 bytes), 5, 6 (IEEE\n"
               "floats of 4, 8 bytes), 10, 11, 12, 15, 16 (unsigned integers of 4, 2, 8, 3, 1\n"
               "bytes).\n"
               "\n"
               "  --data-type N           VARN data type code: 0 raw field data, 1 CDP\n"
               "                          gathered, 2 CDP stacked, 4 velocity scan (default:\n"
               "                          by the trace sorting code, else 0)\n"
               "  --channels N            traces per record, 1 to 32767 (default: the reel\n"
               "                          header's, or counted from the field record numbers)\n"
               "  --report-channels N     another name of --channels\n"
               "  --distances FORM        how SEG-Y bytes 37-40 hold the source-receiver\n"
               "                          distance: int (32-bit integers), ibm (IBM floats) or\n"
               "                          none (then bytes 39-40 are read as 16-bit integers)\n"
               "  --trace-sample-counts   read each trace with its own sample count (SEG-Y\n"
               "                          bytes 115-116)\n"
               "  --reel-sample-count     read every trace with the reel header's sample count\n"
               "  --fixed-length N        write every trace with N samples, 1 to 32767, cut or\n"
               "                          padded with zeros\n"
               "  --ssn N                 the first record's SSN, -32768 to 65535 (default: the\n"
               "                          first field record number)\n"
               "  --byte-order ORDER      big or little (default: as found in the file)\n"
               "  --in-place              OUTPUT is INPUT: replace the file by its conversion\n"
               "  -v, --verbose           a line for every trace, as the dialogue prints\n"
               "  -q, --quiet             nothing but errors\n"
               "  -h, --help              this text\n"
               "      --version           the version\n"
               "\n"
               "Exit status: 0 converted; 1 failed (an output keeps the whole traces converted\n"
               "before the failure, a file converted in place stays as it was); 2 a wrong\n"
               "command line. An interrupt ends the program by its signal, the files in\n"
               "order.\n");
}

void print_version(console& con) {
    print_text(con, "tarnvik " TARNVIK_VERSION "\n");
}

}  // namespace tarnvik
