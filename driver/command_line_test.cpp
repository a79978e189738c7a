/*
 * Drives parse_command_line through one helper that puts the program name before the arguments and
 * collects what a fresh test console was told on standard error. Each parse starts from a new
 * command_line, so no state carries from one call to the next. The tests cover several things:
 * options landing in the matching fields, the order of operands, the single written form
 * shaping_options gives, the exact error text for a wrong line, and the reading options that
 * --to-segy refuses.
 */
#include "driver/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_console.hpp"

namespace tarnvik {
namespace {

// One parse's result. `errors` holds everything said on standard error, so a failed ASSERT can
// stream it next to the outcome.
struct parsed {
    command_line_outcome outcome;
    command_line line;
    std::string errors;
};

// Callers list only what a user would type, and "tarnvik" is put in front as argv[0]. The vector
// is taken by value and stays alive until the call returns, so the pointers that data() gives
// remain valid for the whole parse.
parsed parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "tarnvik");
    // A new console for each parse means `errors` holds this call's text and nothing from an
    // earlier case.
    testing::test_console console;
    parsed result{};
    // argc is the vector's size after the insert, so it counts the program name, for example 2 for
    // {"tarnvik", "-h"}.
    result.outcome = parse_command_line(console.con(), static_cast<int>(arguments.size()),
                                        arguments.data(), result.line);
    result.errors = console.errors();
    return result;
}

// Every answer has its option, in either form, and the operands may come
// anywhere; what is not given stays to be suggested.
TEST(CommandLine, OptionsGiveTheAnswers) {
    // The values come in both forms, "--data-type 2" and "--channels=48". The operands in.sgy and
    // out.varn sit between options, and -q alone sets quiet verbosity.
    const parsed all = parse({"--data-type", "2", "--channels=48", "in.sgy", "--distances", "ibm",
                              "--trace-sample-counts", "--fixed-length", "1500", "--ssn=-5",
                              "--byte-order", "little", "out.varn", "--in-place", "-q"});
    ASSERT_EQ(all.outcome, command_line_outcome::convert) << all.errors;
    EXPECT_EQ(all.line.input, "in.sgy");
    EXPECT_EQ(all.line.output, "out.varn");
    EXPECT_TRUE(all.line.data_type_given);
    EXPECT_EQ(all.line.data_type, 2);
    EXPECT_TRUE(all.line.channels_given);
    EXPECT_EQ(all.line.channels, 48);
    EXPECT_EQ(all.line.distances, distance_form::ibm_float);
    EXPECT_EQ(all.line.sample_counts, sample_count_source::trace);
    EXPECT_TRUE(all.line.fixed_length_given);
    EXPECT_EQ(all.line.fixed_length, 1500);
    EXPECT_TRUE(all.line.ssn_given);
    EXPECT_EQ(all.line.ssn, -5);
    EXPECT_EQ(all.line.byte_order, byte_order_choice::little);
    EXPECT_TRUE(all.line.in_place);
    EXPECT_EQ(all.line.say, verbosity::quiet);
    EXPECT_EQ(all.errors, "");

    // After "--", arguments that start with dashes are operands. Since no option is given, every
    // field checked below keeps its default.
    const parsed none = parse({"--", "-in.sgy", "--out.varn"});
    ASSERT_EQ(none.outcome, command_line_outcome::convert) << none.errors;
    EXPECT_EQ(none.line.input, "-in.sgy");
    EXPECT_EQ(none.line.output, "--out.varn");
    EXPECT_FALSE(none.line.data_type_given || none.line.channels_given ||
                 none.line.fixed_length_given || none.line.ssn_given || none.line.in_place);
    EXPECT_EQ(none.line.distances, distance_form::suggested);
    EXPECT_EQ(none.line.sample_counts, sample_count_source::suggested);
    EXPECT_EQ(none.line.byte_order, byte_order_choice::found);
    EXPECT_EQ(none.line.say, verbosity::normal);

    // The dialogue's question names the channels those to report.
    const parsed reported = parse({"--report-channels", "12", "in.sgy", "out.varn"});
    ASSERT_EQ(reported.outcome, command_line_outcome::convert) << reported.errors;
    // --report-channels fills the same two fields as --channels; the wrong cases show that giving
    // both is refused.
    EXPECT_TRUE(reported.line.channels_given);
    EXPECT_EQ(reported.line.channels, 12);

    // A number may carry a plus or leading zeros; a negative value may
    // follow its option as the next argument; "-" is an operand.
    struct number_case {
        std::vector<const char*> arguments;
        std::int32_t data_type;
        std::int32_t ssn;
    };
    // A plus sign and leading zeros are dropped ("+2" and "02" both give 2), and "-5" right after
    // --ssn is read as its value. -32768 is the lowest SSN accepted, while -32769 appears among
    // the wrong cases.
    const number_case numbers[] = {
        {{"--data-type", "+2", "--ssn", "-5", "-", "out"}, 2, -5},
        {{"--data-type=02", "--ssn=+007", "-", "out"}, 2, 7},
        {{"--data-type", "4", "--ssn", "-32768", "-", "out"}, 4, -32768},
    };
    for (const number_case& c : numbers) {
        // The second argument is "+2", "--ssn=+007" and "4" in the three rows, so each failure is
        // labelled with a different text.
        SCOPED_TRACE(c.arguments[1]);
        const parsed result = parse(c.arguments);
        ASSERT_EQ(result.outcome, command_line_outcome::convert) << result.errors;
        EXPECT_EQ(result.line.data_type, c.data_type);
        EXPECT_EQ(result.line.ssn, c.ssn);
        EXPECT_EQ(result.line.input, "-");
        EXPECT_EQ(result.errors, "");
    }

    // --help gives `help` even after operands, and "-h" alone gives it instead of the "no INPUT
    // and OUTPUT" error.
    EXPECT_EQ(parse({"in", "out", "--help"}).outcome, command_line_outcome::help);
    EXPECT_EQ(parse({"-h"}).outcome, command_line_outcome::help);
    EXPECT_EQ(parse({"--version"}).outcome, command_line_outcome::version);
}

// Several operands are kept in order, for the forms that take several
// INPUTs (into a folder, or joined into one OUTPUT); the options stand
// anywhere among them.
TEST(CommandLine, SeveralOperandsAreKeptInOrder) {
    // --shard and --verify may stand between operands, and the shard is kept as the text "2/3"
    // exactly as given.
    const parsed three = parse({"a.sgy", "--shard", "2/3", "b.sgy", "--verify", "out/"});
    ASSERT_EQ(three.outcome, command_line_outcome::convert) << three.errors;
    EXPECT_EQ(three.line.operands, (std::vector<std::string>{"a.sgy", "b.sgy", "out/"}));
    EXPECT_TRUE(three.line.shard_given);
    EXPECT_EQ(three.line.shard, "2/3");
    EXPECT_TRUE(three.line.verify);
    // Three operands, none of them ending in '/', are still kept in order, and the scheduling
    // options stay unset.
    const parsed joined = parse({"a", "b", "c"});
    ASSERT_EQ(joined.outcome, command_line_outcome::convert) << joined.errors;
    EXPECT_EQ(joined.line.operands, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(joined.line.shard_given);
    EXPECT_FALSE(joined.line.verify);
    // The limits stated, at them.
    for (const auto& [given, jobs] :
         {std::pair{"1", 1}, std::pair{"64", 64}, std::pair{"+02", 2}}) {
        SCOPED_TRACE(given);
        const parsed at_limit = parse({"-j", given, "a", "b", "out/"});
        ASSERT_EQ(at_limit.outcome, command_line_outcome::convert) << at_limit.errors;
        EXPECT_TRUE(at_limit.line.jobs_given);
        EXPECT_EQ(at_limit.line.jobs, jobs);
    }
    // 32767 is the largest value accepted for both --channels and --fixed-length; one more appears
    // among the wrong cases.
    const parsed widest = parse({"--channels", "32767", "--fixed-length", "32767", "a", "b"});
    ASSERT_EQ(widest.outcome, command_line_outcome::convert) << widest.errors;
    EXPECT_EQ(widest.line.channels, 32767);
    EXPECT_EQ(widest.line.fixed_length, 32767);
    // "field-records" is a word value of --ssn. It sets only ssn_from_field_records, so ssn_given
    // stays false and the two remain apart.
    const parsed numbered = parse({"--ssn", "field-records", "a", "b"});
    ASSERT_EQ(numbered.outcome, command_line_outcome::convert) << numbered.errors;
    EXPECT_TRUE(numbered.line.ssn_from_field_records);
    EXPECT_FALSE(numbered.line.ssn_given);
    // "out/" counts as a folder because of its trailing '/', and "." because the current directory
    // exists. "out.varn" has no slash and, in the test's directory, names no folder.
    EXPECT_TRUE(names_folder("out/"));
    EXPECT_FALSE(names_folder("out.varn"));
    EXPECT_TRUE(names_folder("."));
}

// The options that shape the bytes read back in one form, whatever their
// order, spelling or number of '='; the options that only say or
// schedule are not among them.
TEST(CommandLine, ShapingOptionsHaveOneForm) {
    // Every option here only says or schedules, so the shaping form is empty even though the
    // options are given.
    const parsed none = parse({"-q", "-j", "2", "--shard", "1/2", "--verify", "a.sgy", "out/"});
    ASSERT_EQ(none.outcome, command_line_outcome::convert) << none.errors;
    EXPECT_EQ(shaping_options(none.line), "");
    // `one` and `other` ask for the same settings in different order and spelling:
    // --report-channels against --channels, "02" against "2", "+70" against "70", and '=' against
    // a separate value.
    const parsed one = parse({"--ssn=500", "a.sgy", "--report-channels", "24", "--data-type", "02",
                              "--reel-sample-count", "--distances=int", "--limit-distances",
                              "--fixed-length", "+70", "--delay-scalar", "ignore", "--byte-order",
                              "little", "--ignore-trailing-bytes", "out/"});
    const parsed other = parse({"--ignore-trailing-bytes", "--byte-order=little",
                                "--delay-scalar=ignore", "--fixed-length=70", "--limit-distances",
                                "--distances", "int", "--reel-sample-count", "--data-type=2",
                                "--channels=24", "--ssn", "500", "a.sgy", "out/"});
    ASSERT_EQ(one.outcome, command_line_outcome::convert) << one.errors;
    ASSERT_EQ(other.outcome, command_line_outcome::convert) << other.errors;
    // The order here is fixed by shaping_options, not by the command line. Channels are always
    // written as --channels, and numbers appear without sign or leading zeros.
    const std::string canonical =
        "--data-type 2 --channels 24 --distances int --limit-distances --delay-scalar ignore "
        "--reel-sample-count --fixed-length 70 --ssn 500 --byte-order little "
        "--ignore-trailing-bytes";
    EXPECT_EQ(shaping_options(one.line), canonical);
    EXPECT_EQ(shaping_options(other.line), canonical);
    // The other value of each choice (ibm, apply, trace counts, big) is written under the same
    // option names.
    EXPECT_EQ(shaping_options(parse({"--trace-sample-counts", "--distances", "ibm",
                                     "--delay-scalar", "apply", "--byte-order", "big", "a", "b"})
                                  .line),
              "--distances ibm --delay-scalar apply --trace-sample-counts --byte-order big");
    // The field-records form is written as a value of --ssn.
    EXPECT_EQ(shaping_options(parse({"--ssn=field-records", "a", "b"}).line),
              "--ssn field-records");
}

// A wrong command line is said, with a pointer to --help.
TEST(CommandLine, WrongOptionsAndValuesAreSaid) {
    // `said` is the message alone; the loop below adds the line that points to --help.
    struct wrong_case {
        std::vector<const char*> arguments;
        const char* said;
    };
    // --data-type 3 lies within 0 to 4 but is not one of the codes allowed, and it gets the list
    // message; 5 lies outside and gets the range message. "--data" shows that a prefix of an
    // option is not taken for it. "-vq" shows that grouped short flags are checked like separate
    // ones.
    const wrong_case cases[] = {
        {{}, "tarnvik: no INPUT and OUTPUT given\n"},
        {{"in.sgy"}, "tarnvik: no OUTPUT given\n"},
        {{"--colour", "a", "b"}, "tarnvik: unknown option '--colour'\n"},
        {{"--in-place=yes", "a", "b"}, "tarnvik: unknown option '--in-place=yes'\n"},
        {{"--data", "1", "a", "b"}, "tarnvik: unknown option '--data'\n"},
        {{"a", "b", "--ssn"}, "tarnvik: --ssn needs a value\n"},
        {{"--data-type", "3", "a", "b"}, "tarnvik: --data-type takes 0, 1, 2 or 4, not '3'\n"},
        {{"--data-type=5", "a", "b"},
         "tarnvik: --data-type takes a whole number from 0 to 4, not '5'\n"},
        {{"--channels", "0", "a", "b"},
         "tarnvik: --channels takes a whole number from 1 to 32767, not '0'\n"},
        {{"--channels", "12x", "a", "b"},
         "tarnvik: --channels takes a whole number from 1 to 32767, not '12x'\n"},
        {{"--channels", " 12", "a", "b"},
         "tarnvik: --channels takes a whole number from 1 to 32767, not ' 12'\n"},
        {{"--report-channels=40000", "a", "b"},
         "tarnvik: --report-channels takes a whole number from 1 to 32767, not '40000'\n"},
        {{"--fixed-length=", "a", "b"},
         "tarnvik: --fixed-length takes a whole number from 1 to 32767, not ''\n"},
        {{"--fixed-length", "32768", "a", "b"},
         "tarnvik: --fixed-length takes a whole number from 1 to 32767, not '32768'\n"},
        {{"--ssn", "99999999999", "a", "b"},
         "tarnvik: --ssn takes a whole number from -32768 to 32767 or field-records, not "
         "'99999999999'\n"},
        {{"--distances", "float", "a", "b"},
         "tarnvik: --distances takes none, int or ibm, not 'float'\n"},
        {{"--byte-order=middle", "a", "b"},
         "tarnvik: --byte-order takes big or little, not 'middle'\n"},
        {{"--trace-sample-counts", "--reel-sample-count", "a", "b"},
         "tarnvik: --trace-sample-counts and --reel-sample-count exclude each other\n"},
        {{"-v", "--quiet", "a", "b"}, "tarnvik: --verbose and --quiet exclude each other\n"},
        {{"-vq", "a", "b"}, "tarnvik: --verbose and --quiet exclude each other\n"},
        // The SSN word is signed: 32767 is the most it holds.
        {{"--ssn", "32768", "a", "b"},
         "tarnvik: --ssn takes a whole number from -32768 to 32767 or field-records, not "
         "'32768'\n"},
        {{"--ssn=-32769", "a", "b"},
         "tarnvik: --ssn takes a whole number from -32768 to 32767 or field-records, not "
         "'-32769'\n"},
        // One sign only: +-5 is not a number.
        {{"--ssn", "+-5", "a", "b"},
         "tarnvik: --ssn takes a whole number from -32768 to 32767 or field-records, not '+-5'\n"},
        {{"--ssn=-+5", "a", "b"},
         "tarnvik: --ssn takes a whole number from -32768 to 32767 or field-records, not '-+5'\n"},
        // What was typed is what is shown.
        {{"--data-type", "+3", "a", "b"}, "tarnvik: --data-type takes 0, 1, 2 or 4, not '+3'\n"},
        {{"--data-type", "03", "a", "b"}, "tarnvik: --data-type takes 0, 1, 2 or 4, not '03'\n"},
        // A value given twice is an error, as conflicting flags are: the
        // second does not silently win.
        {{"--ssn", "1", "a", "b", "--ssn=2"}, "tarnvik: --ssn is given more than once\n"},
        {{"--data-type", "1", "--data-type", "1", "a", "b"},
         "tarnvik: --data-type is given more than once\n"},
        {{"--channels", "2", "--report-channels", "3", "a", "b"},
         "tarnvik: --channels and --report-channels are one option, given twice\n"},
        {{"--fixed-length=5", "--fixed-length=6", "a", "b"},
         "tarnvik: --fixed-length is given more than once\n"},
        {{"--quiet=no", "a", "b"}, "tarnvik: unknown option '--quiet=no'\n"},
        // The limits stated, just past them.
        {{"-j", "0", "a", "b", "out/"},
         "tarnvik: --jobs takes a whole number from 1 to 64, not '0'\n"},
        {{"--jobs=65", "a", "b", "out/"},
         "tarnvik: --jobs takes a whole number from 1 to 64, not '65'\n"},
        {{"--channels", "32768", "a", "b"},
         "tarnvik: --channels takes a whole number from 1 to 32767, not '32768'\n"},
        {{"--fixed-length", "0", "a", "b"},
         "tarnvik: --fixed-length takes a whole number from 1 to 32767, not '0'\n"},
        {{"--ssn", "field-records", "--channels", "24", "a", "b"},
         "tarnvik: --ssn field-records and --channels exclude each other\n"},
        {{"--ssn", "field-record", "a", "b"},
         "tarnvik: --ssn takes a whole number from -32768 to 32767 or field-records, not "
         "'field-record'\n"},
    };
    // Every case must give `wrong`, and the error text must match exactly: the message, then the
    // pointer to --help, and nothing else.
    for (const wrong_case& c : cases) {
        SCOPED_TRACE(c.said);
        const parsed result = parse(c.arguments);
        EXPECT_EQ(result.outcome, command_line_outcome::wrong);
        EXPECT_EQ(result.errors,
                  std::string(c.said) + "Try 'tarnvik --help' for more information.\n");
    }
}

// With --to-segy nothing is read as SEG-Y: every option that answers how
// SEG-Y is read, or where its conversion goes, is a wrong command line.
TEST(CommandLine, OptionsThatReadSegyAreWrongWithToSegy) {
    // Besides the options that answer how SEG-Y is read, --in-place and --append are here because
    // they decide where a SEG-Y conversion goes.
    const std::vector<std::vector<const char*>> reading = {{"--data-type", "1"},
                                                           {"--channels", "2"},
                                                           {"--report-channels", "2"},
                                                           {"--distances", "int"},
                                                           {"--limit-distances"},
                                                           {"--trace-sample-counts"},
                                                           {"--reel-sample-count"},
                                                           {"--fixed-length", "5"},
                                                           {"--delay-scalar", "apply"},
                                                           {"--ssn", "1"},
                                                           {"--byte-order", "big"},
                                                           {"--ignore-trailing-bytes"},
                                                           {"--in-place"},
                                                           {"--append"}};
    for (const std::vector<const char*>& option : reading) {
        SCOPED_TRACE(option[0]);
        // The option goes in after --to-segy and before the operands, so only the option under
        // test can be the one refused.
        std::vector<const char*> arguments = {"--to-segy", "a.varn", "b.sgy"};
        arguments.insert(arguments.begin() + 1, option.begin(), option.end());
        const parsed result = parse(arguments);
        EXPECT_EQ(result.outcome, command_line_outcome::wrong);
        // The message names the option as it was typed, so --report-channels appears under its own
        // name.
        EXPECT_EQ(result.errors, std::string("tarnvik: ") + option[0] +
                                     " reads SEG-Y: not with --to-segy\n"
                                     "Try 'tarnvik --help' for more information.\n");
    }
    // --format is the option that belongs to --to-segy, and it is accepted with it.
    EXPECT_EQ(parse({"--to-segy", "--format", "1", "a.varn", "b.sgy"}).outcome,
              command_line_outcome::convert);
}

}  // namespace
}  // namespace tarnvik
