// The command line, the converter's second front end beside the dialogue:
//
//     tarnvik [OPTIONS] INPUT OUTPUT
//     tarnvik [OPTIONS] INPUT... DIR/    (each INPUT into DIR, by survey/)
//
// Each option gives one of the dialogue's answers; an answer not given is
// the one suggested for the file (segy/scan.hpp), as tarnvik-inspect
// suggests it. Given no arguments at all, the program runs the dialogue.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnvik {

struct console;

// How SEG-Y bytes 37-40 hold the source-receiver distance.
enum class distance_form { suggested, none, integer, ibm_float };
// Whose sample count each trace is read with.
enum class sample_count_source { suggested, reel, trace };
enum class byte_order_choice { found, big, little };
enum class verbosity { normal, verbose, quiet };

struct command_line {
    std::string input;
    std::string output;
    bool in_place = false;  // OUTPUT is INPUT, and the user said so
    bool append = false;    // OUTPUT may hold data: the conversion goes after it
    bool data_type_given = false;
    std::int32_t data_type = 0;
    bool channels_given = false;
    std::int32_t channels = 0;
    distance_form distances = distance_form::suggested;
    // Distances larger in magnitude than the VARN word holds are written
    // as its most (32000), their sign lost.
    bool limit_distances = false;
    // Whether the time scalar (SEG-Y bytes 215-216) scales the delay:
    // given, or as the file's revision says.
    bool delay_scalar_given = false;
    bool apply_delay_scalar = false;
    sample_count_source sample_counts = sample_count_source::suggested;
    bool fixed_length_given = false;
    std::int32_t fixed_length = 0;
    bool ssn_given = false;
    std::int32_t ssn = 0;
    // --ssn field-records: each record's SSN is its field record number
    // (SEG-Y bytes 9-12), a record made of each field record.
    bool ssn_from_field_records = false;
    byte_order_choice byte_order = byte_order_choice::found;
    // The input may end in bytes too few for a trace, left out.
    bool ignore_trailing_bytes = false;
    verbosity say = verbosity::normal;
    // --to-segy: the other way, a VARN file written as SEG-Y revision 2.0,
    // its samples in `segy_format` (5, IEEE singles; --format 1, IBM).
    bool to_segy = false;
    bool format_given = false;
    std::int32_t segy_format = 5;
    // Every operand in order. Two are INPUT and OUTPUT; more, or a last
    // that names a folder, are a survey's (INPUT... DIR/), which the
    // survey job takes with the two options that are its own.
    std::vector<std::string> operands;
    bool shard_given = false;
    std::string shard;    // --shard K/N, as given
    bool verify = false;  // --verify
    bool jobs_given = false;
    std::int32_t jobs = 1;  // -j, --jobs
};

// The most inputs a survey converts at once.
inline constexpr std::int32_t jobs_most = 64;

enum class command_line_outcome { convert, help, version, wrong };

// Reads the arguments into `line`, with CLI11 as tarnvik-inspect reads
// its own: an option's value follows it or its '=' (--ssn -5, --ssn=-5),
// `--` ends the options, and a value option given twice is an error. A
// wrong option, value or operand is said on standard error (with a
// pointer to --help) and gives `wrong`; nothing is opened here.
command_line_outcome parse_command_line(console& con, int argc, const char* const* argv,
                                        command_line& line);

// Whether an operand names a folder: one that exists, or a name ending in
// '/'. As the last of several operands, it receives their outputs.
bool names_folder(const std::string& operand);

// The options given that shape the bytes a conversion writes, in one form
// whatever their order and spelling ("--data-type 2 --ssn 500"; "" for
// none): a survey records it with each output, and redoes an output made
// with other options. What only says or schedules (-q, -v, -j, --shard,
// --verify) is left out.
std::string shaping_options(const command_line& line);

// The texts of --help and --version, on the console.
void print_usage(console& con);
void print_version(console& con);

}  // namespace tarnvik
