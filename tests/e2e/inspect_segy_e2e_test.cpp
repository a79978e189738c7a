// tarnvik-inspect on SEG-Y files, before converting them: the report of
// the real fixtures and of made-up files with each thing a user must be
// warned of, and the suggested answers fed to the built converter.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/run_binary.hpp"
#include "support/segy_builder.hpp"

namespace tarnvik::testing {
namespace {

namespace fs = std::filesystem;

program_result inspect(const scratch_dir& dir, const std::vector<std::string>& arguments) {
    return run_inspect(dir.path(), arguments);
}

// The number of whole traces of a VARN file, walked by word 57.
std::int64_t varn_traces(const bytes& file) {
    std::int64_t traces = 0;
    std::size_t at = 0;
    while (at + 240 <= file.size()) {
        const auto count = static_cast<std::int16_t>(file[at + 114] | file[at + 115] << 8);
        at += 240 + 4 * static_cast<std::size_t>(count);
        ++traces;
    }
    EXPECT_EQ(at, file.size());
    return traces;
}

// The records of a VARN file: one begins at its first trace and after
// every trace whose end-of-record flag (word 87) is 1.
std::int64_t varn_records(const bytes& file) {
    std::int64_t records = 0;
    bool begins = true;
    for (std::size_t at = 0; at + 240 <= file.size();) {
        records += begins ? 1 : 0;
        begins = (file[at + 174] | file[at + 175] << 8) == 1;
        const auto count = static_cast<std::int16_t>(file[at + 114] | file[at + 115] << 8);
        at += 240 + 4 * static_cast<std::size_t>(count);
    }
    return records;
}

// The count the report promises under its suggested answers.
std::int64_t promised_traces(const std::string& report) {
    std::smatch match;
    EXPECT_TRUE(
        std::regex_search(report, match, std::regex("Converted with these answers: (\\d+)")))
        << report;
    return match.empty() ? -1 : std::stoll(match[1]);
}

// The words of the command shown on the report's line after `label`,
// OUTPUT replaced by `output`; empty when there is no such line.
std::vector<std::string> shown_command(const std::string& report, const std::string& label,
                                       const std::string& output) {
    const std::size_t at = report.find(label);
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t begin = at + label.size();
    std::istringstream line(report.substr(begin, report.find('\n', begin) - begin));
    std::vector<std::string> words;
    for (std::string word; line >> word;) {
        words.push_back(word == "OUTPUT" ? output : word);
    }
    return words;
}

// The value of the member `key` of the object `object` in a JSON report,
// as text: a string decoded, a number as written; empty when there is no
// such member.
std::string json_member(const std::string& json, const std::string& object,
                        const std::string& key) {
    const std::size_t in = json.find("\"" + object + "\":{");
    if (in == std::string::npos) {
        return "";
    }
    const std::size_t at = json.find("\"" + key + "\":", in);
    if (at == std::string::npos) {
        return "";
    }
    std::size_t i = at + key.size() + 3;
    std::string value;
    if (json[i] != '"') {
        while (i < json.size() && json[i] != ',' && json[i] != '}') {
            value += json[i++];
        }
        return value;
    }
    for (++i; i < json.size() && json[i] != '"'; ++i) {
        if (json[i] == '\\') {
            ++i;
            const char c = json[i];
            if (c == 'u') {
                value += static_cast<char>(std::stoi(json.substr(i + 1, 4), nullptr, 16));
                i += 4;
            } else {
                value += c == 'n' ? '\n' : c == 't' ? '\t' : c;
            }
        } else {
            value += json[i];
        }
    }
    return value;
}

// What the report says of the converter's command line, checked by running
// it: the command shown, its defaults written out, converts the file into
// the same bytes as the command line given no options, with the same
// status and the traces the report promised; or both refuse it with the
// reason the report gives. The JSON report says the same.
void check_command_line(const scratch_dir& dir, const std::string& name,
                        const std::string& report) {
    run_options no_options;
    no_options.arguments = {name, "by-default.varn"};
    const run_result by_default = run_tarnvik(dir.path(), "", no_options);
    const std::string json = inspect(dir, {"--json", name}).out;
    const std::string refused_words = "The command line cannot convert it as it stands: ";
    const std::size_t refused = report.find(refused_words);
    if (refused != std::string::npos) {
        const std::size_t begin = refused + refused_words.size();
        const std::string reason = report.substr(begin, report.find(".\n", begin) - begin);
        EXPECT_EQ(by_default.status, 1);
        EXPECT_EQ(by_default.err, "tarnvik: " + name + " cannot be converted: " + reason + "\n");
        EXPECT_FALSE(fs::exists(dir / "by-default.varn"));
        EXPECT_EQ(json_member(json, "command_line", "refused"), "true");
        EXPECT_EQ(json_member(json, "command_line", "refusal"), reason);
        return;
    }
    const std::string shown_words = "On the command line, its defaults written out:\n  ";
    const std::size_t shown_at = report.find(shown_words);
    ASSERT_NE(shown_at, std::string::npos) << report;
    const std::size_t shown_begin = shown_at + shown_words.size();
    EXPECT_EQ(json_member(json, "command_line", "text"),
              report.substr(shown_begin, report.find('\n', shown_begin) - shown_begin));
    std::vector<std::string> command =
        shown_command(report, "On the command line, its defaults written out:\n  ", "shown.varn");
    ASSERT_GE(command.size(), 3U) << report;
    EXPECT_EQ(command.front(), "tarnvik");
    EXPECT_EQ(command[command.size() - 2], name);
    run_options shown;
    shown.arguments.assign(command.begin() + 1, command.end());
    const run_result by_shown = run_tarnvik(dir.path(), "", shown);
    EXPECT_EQ(by_shown.status, by_default.status) << by_shown.err;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(
        report, match,
        std::regex("\nConverted so: (\\d+) traces? in (\\d+) records?[^\n]*?(, then the run "
                   "ends with status 1[^\n]*)?\n")))
        << report;
    EXPECT_EQ(by_default.status, match[3].matched ? 1 : 0) << by_default.err;
    EXPECT_EQ(varn_traces(read_file(dir / "shown.varn")), std::stoll(match[1]));
    EXPECT_EQ(varn_records(read_file(dir / "shown.varn")), std::stoll(match[2]));
    EXPECT_EQ(json_member(json, "command_line", "traces_converted"), match[1].str());
    EXPECT_EQ(json_member(json, "command_line", "records"), match[2].str());
    EXPECT_EQ(read_file(dir / "shown.varn"), read_file(dir / "by-default.varn"));
    fs::remove(dir / "shown.varn");
    fs::remove(dir / "by-default.varn");
}

// Inspects `name`, then feeds the suggested answers to the converter: the
// run ends with `status` and converts the traces the report promised. A
// file the report says the dialogue cannot convert gets no answers:
// nothing on standard output, the reason on standard error (with the
// command line that converts it, if one does), status 1; the converter fed
// from it ends with status 1 and makes no file. What the report says of
// the command line holds in either case.
void convert_as_suggested(const scratch_dir& dir, const std::string& name, int status = 0) {
    const program_result report = inspect(dir, {name});
    check_command_line(dir, name, report.out);
    const program_result answers = inspect(dir, {"--answers", "out.varn", name});
    EXPECT_EQ(answers.status, report.status) << answers.err;
    fs::remove(dir / "out.varn");
    const run_result run = run_tarnvik(dir.path(), answers.out);
    const std::string refused_words = "The dialogue cannot convert it as it stands: ";
    const std::size_t refused = report.out.find(refused_words);
    if (refused != std::string::npos) {
        const std::size_t begin = refused + refused_words.size();
        const std::string reason = report.out.substr(begin, report.out.find(".\n", begin) - begin);
        std::string err = "tarnvik-inspect: " + name +
                          " cannot be converted by the dialogue as it stands: " + reason + "\n";
        const std::vector<std::string> command = shown_command(
            report.out, "On the command line, its defaults written out:\n  ", "out.varn");
        if (!command.empty()) {
            std::string words;
            for (const std::string& word : command) {
                words += (words.empty() ? "" : " ") + word;
            }
            err += "tarnvik-inspect: " + name + ": the command line converts it: " + words + "\n";
        }
        EXPECT_EQ(answers.out, "");
        EXPECT_EQ(answers.err, err);
        EXPECT_EQ(answers.status, 1);
        EXPECT_EQ(run.status, 1);
        EXPECT_FALSE(fs::exists(dir / "out.varn"));
        if (!command.empty()) {
            // An output named like an option: the command named ends the
            // options first, and converts as the command line does.
            const std::string converts = ": the command line converts it: ";
            const program_result dashed = inspect(dir, {"--answers=-o.varn", name});
            const std::size_t at = dashed.err.find(converts);
            ASSERT_NE(at, std::string::npos) << dashed.err;
            std::istringstream line(dashed.err.substr(
                at + converts.size(), dashed.err.find('\n', at) - at - converts.size()));
            run_options named;
            for (std::string word; line >> word;) {
                named.arguments.push_back(word);
            }
            ASSERT_FALSE(named.arguments.empty());
            named.arguments.erase(named.arguments.begin());  // "tarnvik"
            run_options plain;
            plain.arguments = {name, "plain.varn"};
            const run_result by_plain = run_tarnvik(dir.path(), "", plain);
            const run_result by_named = run_tarnvik(dir.path(), "", named);
            EXPECT_EQ(by_named.status, by_plain.status) << by_named.err;
            EXPECT_EQ(read_file(dir / "-o.varn"), read_file(dir / "plain.varn"));
            fs::remove(dir / "-o.varn");
            fs::remove(dir / "plain.varn");
        }
        return;
    }
    EXPECT_EQ(run.status, status) << run.out.substr(run.out.size() -
                                                    std::min<std::size_t>(300, run.out.size()));
    const std::int64_t promised = promised_traces(report.out);
    if (promised > 0 || fs::exists(dir / "out.varn")) {
        EXPECT_EQ(varn_traces(read_file(dir / "out.varn")), promised);
    }
    // The converter's command line, given no answers, takes the same ones,
    // suggested by the same code: the same bytes, the same outcome. Field
    // records of unequal size it refuses unless --channels merges them;
    // bytes after the last whole trace, which the dialogue leaves as it
    // reads to the end, it leaves out only when told to.
    run_options no_answers;
    // A file the dialogue reads against its byte order constant the command
    // line refuses (the report says so, checked above); told the order the
    // dialogue reads, it writes what the dialogue does.
    std::vector<std::string> order_told;
    if (report.out.find("; for the command line --byte-order decides\n") != std::string::npos) {
        order_told = {"--byte-order", "big"};
    }
    if (report.out.find(" after the last whole trace are not converted") != std::string::npos) {
        order_told.push_back("--ignore-trailing-bytes");
    }
    no_answers.arguments = order_told;
    no_answers.arguments.insert(no_answers.arguments.end(), {name, "by-command-line.varn"});
    // Distances the dialogue writes limited or as nonsense the command line
    // refuses; told how to read and write them, it writes what the
    // dialogue does.
    if (report.out.find("the command line refuses the file: its "
                        "source-receiver distances") != std::string::npos) {
        const run_result refused = run_tarnvik(dir.path(), "", no_answers);
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find(" cannot be converted: its source-receiver distances"),
                  std::string::npos)
            << refused.err;
        EXPECT_FALSE(fs::exists(dir / "by-command-line.varn"));
        const bool shown =
            report.out.find("Bytes 37-40 hold distances?          y") != std::string::npos;
        const bool ibm =
            report.out.find("In floating point?                   y") != std::string::npos;
        no_answers.arguments = order_told;
        no_answers.arguments.insert(no_answers.arguments.end(),
                                    {"--distances",
                                     !shown ? "none"
                                     : ibm  ? "ibm"
                                            : "int",
                                     "--limit-distances", name, "by-command-line.varn"});
    } else if (report.out.find("; the command line refuses the file, as ") != std::string::npos) {
        const run_result refused = run_tarnvik(dir.path(), "", no_answers);
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find(" with the time scalar "), std::string::npos) << refused.err;
        EXPECT_FALSE(fs::exists(dir / "by-command-line.varn"));
        return;
    }
    // Field records the dialogue merges into records of its channel count
    // are records of their own on the command line, unless --channels
    // gives that count.
    std::smatch unequal;
    if (std::regex_search(report.out, unequal,
                          std::regex("with (\\d+) channels the converter makes"))) {
        no_answers.arguments = order_told;
        no_answers.arguments.insert(no_answers.arguments.end(),
                                    {"--channels", unequal[1].str(), name, "by-command-line.varn"});
    }
    const run_result by_command_line = run_tarnvik(dir.path(), "", no_answers);
    EXPECT_EQ(by_command_line.status, run.status == 0 ? 0 : 1) << by_command_line.err;
    bytes by_line = read_file(dir / "by-command-line.varn");
    const bytes by_dialogue = read_file(dir / "out.varn");
    // The command line writes a scaled delay in milliseconds where the
    // dialogue copies the word (every trace of these files has the same).
    std::smatch scaled;
    if (std::regex_search(report.out, scaled,
                          std::regex(", means (-?\\d+) ms; the dialogue copies")) &&
        by_line.size() == by_dialogue.size()) {
        const auto ms = static_cast<std::uint16_t>(std::stoi(scaled[1]));
        for (std::size_t at = 0; at + 240 <= by_line.size();) {
            EXPECT_EQ(by_line[at + 108] | by_line[at + 109] << 8, ms);
            by_line[at + 108] = by_dialogue[at + 108];
            by_line[at + 109] = by_dialogue[at + 109];
            at += 240 + 4 * static_cast<std::size_t>(by_line[at + 114] | by_line[at + 115] << 8);
        }
    }
    EXPECT_EQ(by_line, by_dialogue);
    fs::remove(dir / "by-command-line.varn");
}

bytes ibm_trace_samples(int count) {
    std::vector<std::uint32_t> words;
    for (int i = 0; i < count; ++i) {
        words.push_back(i % 2 == 0 ? 0x41100000u : 0xC1200000u);  // 1 and -2
    }
    return ibm_samples(words);
}

// The real files: their reports, and the suggested answers convert them.
TEST(InspectSegy, TheFixturesConvertWithTheSuggestedAnswers) {
    struct fixture_case {
        const char* name;
        std::vector<std::string> report_lines;
    };
    const fixture_case cases[] = {
        {"small.sgy",
         {"File:               small.sgy, 14600 bytes: SEG-Y\n",
          "Textual header:     EBCDIC\n  C 1 DATE: 2016-09-19\n",
          "  Format code:        1 (4-byte IBM floating point), SEG-Y bytes 3225-3226",
          "  Samples per trace:  50 (SEG-Y bytes 3221-3222)\n",
          "  with the reel's sample count:     25 whole traces, ending at byte 14600, the end of "
          "the file\n",
          "  Sample counts:                    25 traces state another count: 0\n",
          "  as 32-bit integers (bytes 37-40):  1, plausible\n",
          "  Bytes 37-40 hold distances?          y (as 32-bit integers they are all 1)\n",
          "Converted with these answers: 25 traces\n"}},
        {"small-ps.sgy", {"Converted with these answers: 24 traces\n"}},
        {"tiny.sgy", {"  Traces per record:  1 (SEG-Y bytes 3213-3214)\n"}},
    };
    for (const fixture_case& c : cases) {
        SCOPED_TRACE(c.name);
        scratch_dir dir;
        fs::copy_file(fs::path(TARNVIK_TEST_DATA) / c.name, dir / c.name);
        const program_result report = inspect(dir, {c.name});
        for (const std::string& line : c.report_lines) {
            EXPECT_NE(report.out.find(line), std::string::npos) << line << "\n" << report.out;
        }
        convert_as_suggested(dir, c.name, 0);
    }
}

// Made-up files with each condition a user must be warned of: the warning
// names the bytes it rests on, and the suggested answers do what the
// report says they do.
TEST(InspectSegy, WarningsOfEachKind) {
    struct warning_case {
        const char* what;
        bytes file;
        std::string warning;
        int status;  // of the conversion with the suggested answers
        std::string suggestion = "";
    };
    std::vector<warning_case> cases;
    // Delays of 10000 with the time scalar -10 (a divisor), and of 25 with
    // the scalar 10 (a multiplier): 1000 and 250 ms, which the dialogue's
    // VARN delay word does not say.
    for (const auto& [delay, scalar, ms] :
         {std::tuple{10000, -10, "1000"}, std::tuple{25, 10, "250"}}) {
        std::vector<segy_trace> traces;
        for (int t = 1; t <= 2; ++t) {
            traces.push_back(make_trace(t, 4, 2000, ibm_trace_samples(4)));
            put_be16(traces.back().header, 108, static_cast<std::uint16_t>(delay));
            put_be16(traces.back().header, 214, static_cast<std::uint16_t>(scalar));
        }
        bytes file = segy_file({4, 2000, 1}, traces);
        file[3500] = 1;  // revision 1, which assigns SEG-Y bytes 215-216
        cases.push_back({"a delay with a time scalar", file,
                         "2 trace headers give a delay (SEG-Y bytes 109-110) with a time scalar "
                         "other than 1 (SEG-Y bytes 215-216): the first, " +
                             std::to_string(delay) + " with the scalar " + std::to_string(scalar) +
                             ", means " + ms +
                             " ms; the dialogue copies the delay word as it stands, so its VARN "
                             "delay (word 54) will read " +
                             std::to_string(delay) + "; the command line writes the milliseconds",
                         0});
    }
    {
        // 10005 with the scalar -10: 1000.5 ms, which the command line
        // cannot write.
        std::vector<segy_trace> traces;
        for (int t = 1; t <= 2; ++t) {
            traces.push_back(make_trace(t, 4, 2000, ibm_trace_samples(4)));
            put_be16(traces.back().header, 108, 10005);
            put_be16(traces.back().header, 214, static_cast<std::uint16_t>(-10));
        }
        bytes file = segy_file({4, 2000, 1}, traces);
        file[3500] = 1;
        cases.push_back({"a delay scaled to no whole millisecond", file,
                         "the first, 10005 with the scalar -10, means 1000.5 ms; the dialogue "
                         "copies the delay word as it stands, so its VARN delay (word 54) will "
                         "read 10005; the command line refuses the file, as 2 delays, scaled, "
                         "are no whole millisecond or more than the word holds, unless "
                         "--delay-scalar ignore copies the delay words",
                         0});
        // The same in a file of revision 0, where bytes 215-216 are
        // unassigned: the command line refuses to guess.
        cases.push_back({"a delay with a time scalar in revision 0",
                         segy_file({4, 2000, 1}, traces),
                         "read 10005; the command line refuses the file, as its revision 0 "
                         "(SEG-Y bytes 3501-3502) leaves bytes 215-216 unassigned, unless "
                         "--delay-scalar decides",
                         0});
    }
    {
        // Field records of 10, 12, 13 and 26 traces; the reel says 61.
        std::vector<segy_trace> traces;
        const int runs[] = {10, 12, 13, 26};
        for (int record = 1; record <= 4; ++record) {
            for (int t = 1; t <= runs[record - 1]; ++t) {
                traces.push_back(make_trace(t, 4, 2000, ibm_trace_samples(4)));
                put_be32(traces.back().header, 8, static_cast<std::uint32_t>(400 + record));
            }
        }
        cases.push_back({"unequal field records, 61 channels", segy_file({4, 2000, 61}, traces),
                         "field records hold unequal numbers of traces (4 runs of 10 to 26 traces "
                         "under field record numbers 401 to 404, SEG-Y bytes 9-12): no fixed "
                         "channel count keeps them apart; with 61 channels the converter makes 1 "
                         "record (SSN 401) of their 61 traces",
                         0,
                         "  Channels to report:                  (empty: keep 61, as the reel "
                         "says)\n"});
    }
    {
        // The reel's 60000 samples, an unsigned word, run past the end; the
        // trace's own count (65533) does no better.
        segy_trace trace = make_trace(1, 4, 2000, ibm_trace_samples(4));
        put_be16(trace.header, 114, static_cast<std::uint16_t>(-3));
        cases.push_back(
            {"the reel's count read as unsigned", segy_file({60000, 2000, 1}, {trace}),
             "with these answers the converter stops at trace 1 (byte 3600): its 60000 "
             "samples, the reel's count (SEG-Y bytes 3221-3222), run past the end of the "
             "file, and the run ends with \"Error during data read\"",
             1,
             "The dialogue cannot convert it as it stands: trace 1 (byte 3600) is read with "
             "60000 samples (the reel's count, SEG-Y bytes 3221-3222), more than a "
             "VARN trace holds (32767): the converter reads no longer trace, so --fixed-length "
             "cannot cut it.\nNo answers are suggested"});
    }
    {
        // Three well-formed traces of 60000 samples, more than a VARN trace
        // holds: the reason is given, not answers that convert nothing.
        std::vector<segy_trace> traces;
        for (int t = 1; t <= 3; ++t) {
            traces.push_back(make_trace(t, 60000, 2000, ibm_trace_samples(60000)));
        }
        cases.push_back(
            {"traces longer than a VARN trace", segy_file({60000, 2000, 3}, traces),
             "the reel gives 60000 samples per trace (SEG-Y bytes 3221-3222), more "
             "than one output trace can hold (32767)",
             1,
             "The dialogue cannot convert it as it stands: trace 1 (byte 3600) is read with "
             "60000 samples (the reel's count, SEG-Y bytes 3221-3222), more than a "
             "VARN trace holds (32767): the converter reads no longer trace, so --fixed-length "
             "cannot cut it.\nNo answers are suggested"});
    }
    {
        // Revision 0 left SEG-Y bytes 3501-3600 unassigned: a count there
        // over a trace header is no count.
        bytes file = segy_file({4, 2000, 1}, {make_trace(1, 4, 2000, ibm_trace_samples(4))});
        file[3505] = 7;
        cases.push_back({"a count of extended headers over a trace", file,
                         "SEG-Y bytes 3505-3506 hold 7, a count of extended textual headers, but "
                         "what follows the reel header at byte 3600 is no text: the count is "
                         "taken for unassigned bytes, and the traces for starting there",
                         0, "Converted with these answers: 1 trace\n"});
    }
    {
        const bytes file =
            segy_file({40000, 2000, 1}, {make_trace(1, 4, 2000, ibm_trace_samples(4))});
        cases.push_back({"too many samples", file,
                         "the reel gives 40000 samples per trace (SEG-Y bytes 3221-3222)", 0});
    }
    {
        std::vector<segy_trace> traces;
        for (int t = 1; t <= 6; ++t) {
            traces.push_back(make_trace(t, 4, 2000, ibm_trace_samples(4)));
            put_be32(traces.back().header, 8, static_cast<std::uint32_t>(100 + (t - 1) / 3));
        }
        cases.push_back({"no traces per record", segy_file({4, 2000, 0}, traces),
                         "the reel gives 0 traces per record (SEG-Y bytes 3213-3214)", 0,
                         "  Number of channels:                  3 (the first field record "
                         "holds 3 traces)\n"});
    }
    {
        // The traces hold 6 samples each, as their headers say; the reel
        // says 4.
        std::vector<segy_trace> traces;
        for (int t = 1; t <= 5; ++t) {
            traces.push_back(make_trace(t, 6, 2000, ibm_trace_samples(6)));
        }
        cases.push_back({"trace counts other than the reel's", segy_file({4, 2000, 1}, traces),
                         "5 trace headers state a sample count (SEG-Y bytes 115-116) other than "
                         "the reel's 4: 6",
                         0,
                         "  Each trace's own sample count?       y (5 traces state counts other "
                         "than the reel's, and read by their own counts the traces fit the "
                         "file)\n"});
    }
    {
        // 96 traces of 120 samples, three stating 0 and carrying none: read
        // by the reel's count, samples would be taken for headers; by each
        // trace's own the file is read exactly to its end. With 100 bytes
        // more, each trace's own reads it but for that piece at the end,
        // and is taken over the reel's, which breaks: the dialogue converts
        // it; the command line ends with status 1 unless told to leave the
        // piece out.
        std::vector<segy_trace> traces;
        for (int t = 1; t <= 96; ++t) {
            const bool dead = t == 7 || t == 40 || t == 41;
            traces.push_back(
                make_trace(t, dead ? 0 : 120, 4000, dead ? bytes{} : ibm_trace_samples(120)));
            put_be32(traces.back().header, 8, static_cast<std::uint32_t>((t - 1) / 24 + 1));
        }
        bytes file = segy_file({120, 4000, 24}, traces);
        cases.push_back({"dead traces", file,
                         "3 traces are read with 0 samples and are skipped, not converted", 0,
                         "  Each trace's own sample count?       y (3 traces state counts other "
                         "than the reel's, and read by their own counts the traces fit the "
                         "file)\n  Fix the output length?               n\n  Starting SSN:     "
                         "                   1 (the first field record number; --ssn chooses "
                         "another)\nConverted with these answers: 93 traces\n"});
        file.insert(file.end(), 100, 0x5A);
        cases.push_back(
            {"dead traces and 100 bytes more", file,
             "100 bytes after the last whole trace are not converted", 0,
             "On the command line, its defaults written out:\n"
             "  tarnvik --data-type 0 --distances none --trace-sample-counts --ssn 1 --byte-order "
             "big in.sgy OUTPUT\n"
             "Converted so: 93 traces in 4 records of 22 to 24 traces, one per field record, then "
             "the run ends with status 1, as 100 bytes after them hold no whole trace "
             "(--ignore-trailing-bytes leaves them out: status 0)\n"});
    }
    {
        // Two extended textual header records announced, one present, then
        // 200 traces: the second record is no text.
        std::vector<segy_trace> traces;
        for (int t = 1; t <= 200; ++t) {
            traces.push_back(make_trace(t, 4, 2000, ibm_trace_samples(4)));
        }
        bytes file = segy_file({4, 2000, 1}, traces);
        file[3505] = 2;
        file.insert(file.begin() + 3600, 3200, 0x40);
        cases.push_back(
            {"an extended header count larger than the records", file,
             "the reel header announces 2 extended textual header records (SEG-Y "
             "bytes 3505-3506), but record 2 is no text: the count says more than the "
             "file holds, and where the traces start is not known",
             1,
             "The dialogue cannot convert it as it stands: SEG-Y bytes 3505-3506 announce 2 "
             "extended textual header records, but record 2 (bytes 6800 to 9999) is "
             "no text, EBCDIC or ASCII: where the traces start is not known.\n"});
    }
    {
        // The third trace is cut short: the converter stops there.
        bytes file = segy_file({4, 2000, 1}, {make_trace(1, 4, 2000, ibm_trace_samples(4)),
                                              make_trace(2, 4, 2000, ibm_trace_samples(4)),
                                              make_trace(3, 4, 2000, ibm_trace_samples(4))});
        file.resize(file.size() - 6);
        cases.push_back({"a cut trace", file,
                         "with these answers the converter stops at trace 3 (byte 4112): its 4 "
                         "samples run past the end of the file",
                         1});
    }
    for (const warning_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        write_file(dir / "in.sgy", c.file);
        const program_result report = inspect(dir, {"in.sgy"});
        EXPECT_EQ(report.status, 1);
        EXPECT_NE(report.out.find(c.warning), std::string::npos) << report.out;
        EXPECT_NE(report.out.find(c.suggestion), std::string::npos) << report.out;
        convert_as_suggested(dir, "in.sgy", c.status);
    }
}

// A starting SSN that carries the last record's past the signed 16-bit
// word is warned of, in the words the converter refuses it with; the
// options take the range the converter takes.
TEST(InspectSegy, SsnsPastTheWordAreWarnedOf) {
    // Four field records of one trace each.
    std::vector<segy_trace> traces;
    for (int t = 1; t <= 4; ++t) {
        traces.push_back(make_trace(t, 4, 2000, ibm_trace_samples(4)));
        put_be32(traces.back().header, 8, static_cast<std::uint32_t>(t));
    }
    const bytes file = segy_file({4, 2000, 1}, traces);
    const std::string past =
        "the command line refuses the file: its 4 records would take the SSNs 32765 to 32768, "
        "past 32767, the most the SSN word holds; --ssn 1 converts it";
    scratch_dir dir;
    write_file(dir / "in.sgy", file);
    const program_result fits = inspect(dir, {"--ssn", "32764", "in.sgy"});
    EXPECT_EQ(fits.status, 0);
    EXPECT_NE(fits.out.find("Warnings:           none\n"), std::string::npos) << fits.out;
    const program_result beyond = inspect(dir, {"--ssn=32765", "in.sgy"});
    EXPECT_EQ(beyond.status, 1);
    EXPECT_NE(beyond.out.find("Warnings:\n  - " + past + "\n"), std::string::npos) << beyond.out;
}

// Where the records' SSNs pass the word, the inspector shows no command
// line that converts the file, and says why in the words the command line
// refuses it with.
TEST(InspectSegy, SsnsPastTheWordShowNoCommandLine) {
    std::vector<segy_trace> traces;
    for (int t = 1; t <= 6; ++t) {
        traces.push_back(make_trace(t, 4, 2000, ibm_trace_samples(4)));
        put_be32(traces.back().header, 8, static_cast<std::uint32_t>(1 + (t - 1) / 3));
    }
    scratch_dir dir;
    write_file(dir / "in.sgy", segy_file({4, 2000, 3}, traces));
    const std::string past =
        "its 2 records would take the SSNs 32767 to 32768, past 32767, the most the SSN word "
        "holds; --ssn 1 converts it";
    const program_result beyond = inspect(dir, {"--ssn", "32767", "in.sgy"});
    EXPECT_NE(beyond.out.find("The command line cannot convert it as it stands: " + past + ".\n"),
              std::string::npos)
        << beyond.out;
    EXPECT_EQ(beyond.out.find("On the command line, its defaults written out:"), std::string::npos)
        << beyond.out;
    EXPECT_EQ(beyond.out.find("Converted so:"), std::string::npos) << beyond.out;
    run_options options;
    options.arguments = {"--ssn", "32767", "in.sgy", "out.varn"};
    const run_result refused = run_tarnvik(dir.path(), "", options);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "tarnvik: in.sgy cannot be converted: " + past + "\n");
    const program_result fits = inspect(dir, {"--ssn", "32766", "in.sgy"});
    EXPECT_NE(fits.out.find("Converted so: 6 traces in 2 records of 3 traces\n"), std::string::npos)
        << fits.out;
}

// Field records of unequal size whose traces are no multiple of the
// channels: the warning's record count and SSN range are what the converter
// writes, read back from the output's end-of-record flags (word 87) and
// SSNs (word 91).
TEST(InspectSegy, UnequalFieldRecordsSayWhatIsWritten) {
    for (const int channels : {25, 20, 61, 7}) {
        SCOPED_TRACE(channels);
        std::vector<segy_trace> traces;
        const int runs[] = {10, 12, 13, 26};
        for (int record = 1; record <= 4; ++record) {
            for (int t = 1; t <= runs[record - 1]; ++t) {
                traces.push_back(make_trace(t, 4, 2000, ibm_trace_samples(4)));
                put_be32(traces.back().header, 8, static_cast<std::uint32_t>(400 + record));
            }
        }
        scratch_dir dir;
        write_file(dir / "in.sgy", segy_file({4, 2000, channels}, traces));
        const program_result report = inspect(dir, {"in.sgy"});
        std::smatch said;
        ASSERT_TRUE(std::regex_search(
            report.out, said,
            std::regex("with (\\d+) channels the converter makes (\\d+) records? \\(SSN "
                       "(\\d+)(?: to (\\d+))?\\) of their 61 traces")))
            << report.out;
        EXPECT_EQ(std::stoi(said[1]), channels);
        const program_result answers = inspect(dir, {"--answers", "out.varn", "in.sgy"});
        ASSERT_EQ(run_tarnvik(dir.path(), answers.out).status, 0);
        const bytes out = read_file(dir / "out.varn");
        ASSERT_EQ(out.size(), 61u * (240 + 16));
        int records = 0;
        std::set<int> ssns;
        for (std::size_t at = 0; at < out.size(); at += 256) {
            records += (out[at + 174] | out[at + 175] << 8) != 0 ? 1 : 0;
            ssns.insert(static_cast<std::int16_t>(out[at + 182] | out[at + 183] << 8));
        }
        // The last record, cut short, has no end-of-record flag of its own.
        const int begun = static_cast<int>(ssns.size());
        EXPECT_EQ(records, 61 / channels);
        EXPECT_EQ(std::stoi(said[2]), begun);
        EXPECT_EQ(std::stoi(said[3]), *ssns.begin());
        EXPECT_EQ(said[4].matched ? std::stoi(said[4]) : std::stoi(said[3]), *ssns.rbegin());
    }
}

// SEG-Y bytes 37-40 read three ways; the plausible reading is suggested.
TEST(InspectSegy, DistancesAreReadThreeWays) {
    struct distance_case {
        const char* what;
        std::vector<std::uint32_t> fields;
        std::string suggestion;
        std::string reading;
        int status;  // 1 where the command line refuses the distances: a warning
    };
    const distance_case cases[] = {
        {"32-bit integers",
         {150, 0xFFFFF830, 70000},  // 150, -2000, 70000
         "Bytes 37-40 hold distances?          y (as 32-bit integers they run from -2000 to "
         "70000)\n  In floating point?                   n\n",
         "  as 16-bit integers (bytes 39-40):  -2000 to 4464\n",
         1},
        {"IBM floats",
         {0x41100000, 0x42640000, 0x434D2800},  // 1, 100, 1234.5
         "Bytes 37-40 hold distances?          y (as IBM floats they run from 1 to 1234.5",
         "  as IBM floats (bytes 37-40):       1 to 1234.5, plausible\n",
         0},
        {"none",
         {0, 0, 0},
         "Bytes 37-40 hold distances?          n (bytes 37-40 are zero",
         "Distances (SEG-Y bytes 37-40): 3 zero, 0 not\n",
         0},
        {"16-bit integers with other data above",
         {0x12340096, 0x7FFF0064, 0x00C80005},
         "Bytes 37-40 hold distances?          n (neither 32-bit integers nor IBM floats",
         "  as 16-bit integers (bytes 39-40):  5 to 150\n",
         1},
    };
    for (const distance_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        std::vector<segy_trace> traces;
        for (std::size_t t = 0; t < c.fields.size(); ++t) {
            traces.push_back(make_trace(static_cast<int>(t + 1), 4, 2000, ibm_trace_samples(4)));
            put_be32(traces.back().header, 36, c.fields[t]);
        }
        write_file(dir / "in.sgy", segy_file({4, 2000, 3}, traces));
        const program_result report = inspect(dir, {"in.sgy"});
        EXPECT_EQ(report.status, c.status) << report.out;
        EXPECT_NE(report.out.find(c.suggestion), std::string::npos) << report.out;
        EXPECT_NE(report.out.find(c.reading), std::string::npos) << report.out;
        EXPECT_EQ(report.out.find("the command line refuses the file: "
                                  "its source-receiver distances") != std::string::npos,
                  c.status == 1)
            << report.out;
        convert_as_suggested(dir, "in.sgy", 0);
    }
}

// Textual headers in EBCDIC and in ASCII are shown as text.
TEST(InspectSegy, TextualHeadersInEitherCode) {
    const std::string line = "C 1 CLIENT: NORTH SEA SURVEY 1987";
    for (const bool ebcdic : {true, false}) {
        SCOPED_TRACE(ebcdic);
        bytes file = segy_file({4, 2000, 1}, {make_trace(1, 4, 2000, ibm_trace_samples(4))});
        for (std::size_t i = 0; i < 3200; ++i) {
            file[i] = ebcdic ? 0x40 : ' ';
        }
        for (std::size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            // EBCDIC, code page 037, for the characters of the line.
            std::uint8_t code = 0x40;
            if (c >= 'A' && c <= 'I') {
                code = static_cast<std::uint8_t>(0xC1 + (c - 'A'));
            } else if (c >= 'J' && c <= 'R') {
                code = static_cast<std::uint8_t>(0xD1 + (c - 'J'));
            } else if (c >= 'S' && c <= 'Z') {
                code = static_cast<std::uint8_t>(0xE2 + (c - 'S'));
            } else if (c >= '0' && c <= '9') {
                code = static_cast<std::uint8_t>(0xF0 + (c - '0'));
            } else if (c == ':') {
                code = 0x7A;
            }
            file[i] = ebcdic ? code : static_cast<std::uint8_t>(c);
        }
        scratch_dir dir;
        write_file(dir / "in.sgy", file);
        const program_result report = inspect(dir, {"in.sgy"});
        EXPECT_NE(report.out.find(std::string("Textual header:     ") +
                                  (ebcdic ? "EBCDIC" : "ASCII") + "\n  " + line + "\n  \n"),
                  std::string::npos)
            << report.out;
    }
}

// The data type suggested from the reel's trace sorting code (SEG-Y bytes
// 3229-3230), as the converter's command line takes it; --data-type wins.
TEST(InspectSegy, TheDataTypeFollowsTheSortingCode) {
    struct sorting_case {
        std::uint8_t sorting;
        std::string line;
        std::string answer;
    };
    const sorting_case cases[] = {
        {4,
         "  VARN data type code:                 2 (CDP stacked data: the trace sorting code 4 "
         "(SEG-Y bytes 3229-3230) is horizontally stacked; --data-type chooses another)\n",
         "2"},
        {2,
         "  VARN data type code:                 1 (CDP gathered data: the trace sorting code 2 "
         "(SEG-Y bytes 3229-3230) is CDP ensemble; --data-type chooses another)\n",
         "1"},
        {1,
         "  VARN data type code:                 0 (raw field data: the trace sorting code 1 "
         "(SEG-Y bytes 3229-3230) is as recorded; --data-type chooses another)\n",
         "0"},
        {5,
         "  VARN data type code:                 0 (raw field data: the trace sorting code 5 "
         "(SEG-Y bytes 3229-3230) tells no other; --data-type chooses another)\n",
         "0"},
    };
    for (const sorting_case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.sorting));
        scratch_dir dir;
        bytes file = segy_file({4, 2000, 2}, {make_trace(1, 4, 2000, ibm_trace_samples(4)),
                                              make_trace(2, 4, 2000, ibm_trace_samples(4))});
        file[3229] = c.sorting;
        write_file(dir / "in.sgy", file);
        const program_result report = inspect(dir, {"in.sgy"});
        EXPECT_NE(report.out.find(c.line), std::string::npos) << report.out;
        const program_result answers = inspect(dir, {"--answers", "out.varn", "in.sgy"});
        EXPECT_EQ(answers.out, "\nin.sgy\n" + c.answer + "\n\nout.varn\nn\nn\nn\n1\n");
        const program_result given = inspect(dir, {"--data-type", "4", "in.sgy"});
        EXPECT_NE(given.out.find("  VARN data type code:                 4 (velocity scan data, "
                                 "as given)\n"),
                  std::string::npos)
            << given.out;
        convert_as_suggested(dir, "in.sgy", 0);
    }
}

TEST(InspectSegy, AnswersFileOptionsAndMisuse) {
    scratch_dir dir;
    std::vector<segy_trace> traces;
    for (int t = 1; t <= 4; ++t) {
        traces.push_back(make_trace(t, 4, 2000, ibm_trace_samples(4)));
        put_be32(traces.back().header, 8, 777);
    }
    write_file(dir / "in.sgy", segy_file({4, 2000, 2}, traces));
    const program_result chosen =
        inspect(dir, {"--answers", "out.varn", "--data-type", "2", "in.sgy"});
    EXPECT_EQ(chosen.out, "\nin.sgy\n2\n\nout.varn\nn\nn\nn\n777\n");
    EXPECT_EQ(chosen.status, 0);
    const program_result ssn = inspect(dir, {"--answers=out.varn", "--ssn=12", "in.sgy"});
    EXPECT_EQ(ssn.out, "\nin.sgy\n0\n\nout.varn\nn\nn\nn\n12\n");
    // The report's command line carries the answers chosen; a name a shell
    // would split, or take for an option, is quoted and follows "--".
    fs::copy_file(dir / "in.sgy", dir / "-a b's.sgy");
    const program_result odd_name =
        inspect(dir, {"--data-type", "2", "--ssn", "12", "--", "-a b's.sgy"});
    const std::string options =
        "  tarnvik --data-type 2 --channels 2 --distances none --reel-sample-count --ssn 12 "
        "--byte-order big -- ";
    const std::size_t shown = odd_name.out.find(options);
    ASSERT_NE(shown, std::string::npos) << odd_name.out;
    const std::size_t names = shown + options.size();
    const std::string operands = odd_name.out.substr(names, odd_name.out.find('\n', names) - names);
    EXPECT_EQ(run_program(dir.path(), "sh", {"-c", "printf '%s|' " + operands}).out,
              "-a b's.sgy|OUTPUT|");
    fs::remove(dir / "-a b's.sgy");
    // The input itself as the output: converted in place, after its
    // confirmation.
    const program_result in_place = inspect(dir, {"--answers", "in.sgy", "in.sgy"});
    EXPECT_EQ(in_place.out, "\nin.sgy\n0\n\nin.sgy\nY\nn\nn\nn\n777\n");
    const run_result run = run_tarnvik(dir.path(), in_place.out);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(varn_traces(read_file(dir / "in.sgy")), 4);

    const std::string hint = "\nTry 'tarnvik-inspect --help'.\n";
    write_file(dir / "in.sgy", segy_file({4, 2000, 2}, traces));
    ASSERT_EQ(run_tarnvik(dir.path(), "\nin.sgy\n0\n\nout.varn\nn\nn\nn\n0\n").status, 0);
    EXPECT_EQ(inspect(dir, {"--data-type", "3", "in.sgy"}).err,
              "tarnvik-inspect: --data-type: 3 not in {0,1,2,4}" + hint);
    EXPECT_EQ(inspect(dir, {"--ssn=40000", "in.sgy"}).err,
              "tarnvik-inspect: --ssn: Value 40000 not in range -32768 to 32767" + hint);
    // The converter drops a carriage return before the newline, and would
    // name another file.
    for (const std::string& name : {std::string("out.varn\r"), std::string("a\nb.varn")}) {
        const program_result crlf = inspect(dir, {"--answers", name, "in.sgy"});
        EXPECT_EQ(crlf.out, "");
        EXPECT_EQ(crlf.err, "tarnvik-inspect: " + name +
                                " cannot be answered to the converter: a name is one line of at "
                                "most 4095 bytes, not ending in a carriage return\n");
        EXPECT_EQ(crlf.status, 2);
    }
    EXPECT_EQ(inspect(dir, {"--headers", "in.sgy"}).err,
              "tarnvik-inspect: in.sgy is a SEG-Y file: --headers and --image show VARN files; "
              "convert it first\n");
    EXPECT_EQ(inspect(dir, {"--answers", "x.varn", "out.varn"}).err,
              "tarnvik-inspect: out.varn is a VARN file: --answers, --data-type and --ssn read "
              "SEG-Y files\n");
}

// A textual header of EBCDIC blanks shows as 40 empty lines.
std::string blank_text_lines() {
    std::string lines;
    for (int i = 0; i < 40; ++i) {
        lines += "  \n";
    }
    return lines;
}

// Files the dialogue cannot convert as they stand: the report says so
// plainly, with the reason, and suggests no answers; --answers prints
// nothing and fails. What only the command line reads, the report shows
// the command for, its defaults written out; what neither reads, the
// reason for both. The whole report of the three kinds a user meets most.
TEST(InspectSegy, FilesThatCannotBeConvertedAsTheyStand) {
    struct refused_case {
        const char* what;
        bytes file;
        std::string report;  // the whole report, or a part of it
        bool whole;
    };
    std::vector<refused_case> cases;
    {
        std::vector<segy_trace> traces;
        for (int t = 1; t <= 3; ++t) {
            traces.push_back(make_trace(t, 4, 2000, ibm_trace_samples(4)));
            put_be32(traces.back().header, 8, 1);
        }
        bytes file = segy_file({4, 2000, 2}, traces);
        std::fill(file.begin(), file.begin() + 3200, 0);  // a zeroed textual header
        cases.push_back(
            {"little-endian", little_endian(file, traces),
             "File:               in.sgy, 4368 bytes: SEG-Y, little-endian\nTextual header:     "
             "zeros only\nReel header (binary, read little-endian):\n  Format code:        1 "
             "(4-byte IBM floating point), SEG-Y bytes 3225-3226; the dialogue reads it "
             "big-endian, as 256, and refuses it; the command line reads it as 4-byte IBM floating "
             "point\n  Samples per trace:  4 (SEG-Y bytes 3221-3222)\n  Sample interval:    2000 "
             "microseconds (SEG-Y bytes 3217-3218)\n  Traces per record:  2 (SEG-Y bytes "
             "3213-3214)\n  Revision:           0.0; extended textual headers: 0\n  Byte order:    "
             "     little-endian (the reel header reads plausibly only so)\nTraces, read "
             "little-endian from byte 3600, as the command line reads them (the dialogue reads "
             "big-endian numbers from byte 3600):\n  with the reel's sample count:     3 whole "
             "traces, ending at byte 4368, the end of the file\n  with each trace's own count:     "
             " 3 whole traces, ending at byte 4368, the end of the file\n  Sample counts:          "
             "          every trace states the reel's 4\nTrace headers (read by the reel's "
             "count):\n  Identification:     3 of code 1 (SEG-Y bytes 29-30)\n  Field records:     "
             " 1, 1 run of traces (SEG-Y bytes 9-12)\n  Delay:              0 ms (SEG-Y bytes "
             "109-110)\n  Sample interval:    2000 microseconds (SEG-Y bytes 117-118)\nDistances "
             "(SEG-Y bytes 37-40): 3 zero, 0 not\nWarnings:\n  - the reel header is little-endian: "
             "read so, its format code is 1 (SEG-Y bytes 3225-3226), 4 samples per trace "
             "(3221-3222), 2000 microseconds (3217-3218), 2 traces per record (3213-3214); the "
             "converter's dialogue reads big-endian numbers only, and takes them for format code "
             "256, 1024 samples, 53255 microseconds and 512 traces per record; its command line "
             "reads them little-endian\nThe dialogue cannot convert it as it stands: the file is "
             "little-endian (read so its reel header is plausible: format code 1, 4 samples per "
             "trace, 2000 microseconds; SEG-Y bytes 3225-3226, 3221-3222, 3217-3218), and the "
             "converter's dialogue reads big-endian numbers only.\nNo answers are suggested: "
             "tarnvik-inspect --answers refuses the file.\nOn the command line, its defaults "
             "written out:\n  tarnvik --data-type 0 --channels 2 --distances none "
             "--reel-sample-count --ssn 1 --byte-order little in.sgy OUTPUT\nConverted so: 3 "
             "traces in 2 records of 2 traces, the last of 1\n",
             true});
    }
    {
        // Two extended textual header records, and field record numbers
        // far beyond a 16-bit SSN.
        std::vector<segy_trace> traces;
        for (int t = 1; t <= 3; ++t) {
            traces.push_back(make_trace(t, 4, 2000, ibm_trace_samples(4)));
            put_be32(traces.back().header, 8, 975205477);
        }
        bytes file = segy_file({4, 2000, 2}, traces);
        file[3505] = 2;
        bytes text(6400, ' ');
        const std::string line = "C 1 EXTENDED TEXTUAL HEADER";
        std::copy(line.begin(), line.end(), text.begin());
        file.insert(file.begin() + 3600, text.begin(), text.end());
        cases.push_back(
            {"extended textual headers", file,
             "File:               in.sgy, 10768 bytes: SEG-Y\n"
             "Textual header:     EBCDIC\n" +
                 blank_text_lines() +
                 "Reel header (binary):\n"
                 "  Format code:        1 (4-byte IBM floating point), SEG-Y bytes 3225-3226; the "
                 "converter reads it as 4-byte IBM floating point\n"
                 "  Samples per trace:  4 (SEG-Y bytes 3221-3222)\n"
                 "  Sample interval:    2000 microseconds (SEG-Y bytes 3217-3218)\n"
                 "  Traces per record:  2 (SEG-Y bytes 3213-3214)\n"
                 "  Revision:           0.0; extended textual headers: 2, the first trace at byte "
                 "10000\n"
                 "Traces, read big-endian from byte 10000, as the command line reads them (the "
                 "dialogue reads big-endian numbers from byte 3600):\n"
                 "  with the reel's sample count:     3 whole traces, ending at byte 10768, the "
                 "end of the file\n"
                 "  with each trace's own count:      3 whole traces, ending at byte 10768, the "
                 "end of the file\n"
                 "  Sample counts:                    every trace states the reel's 4\n"
                 "Trace headers (read by the reel's count):\n"
                 "  Identification:     3 of code 1 (SEG-Y bytes 29-30)\n"
                 "  Field records:      975205477, 1 run of traces (SEG-Y bytes 9-12)\n"
                 "  Delay:              0 ms (SEG-Y bytes 109-110)\n"
                 "  Sample interval:    2000 microseconds (SEG-Y bytes 117-118)\n"
                 "Distances (SEG-Y bytes 37-40): 3 zero, 0 not\n"
                 "Warnings:\n"
                 "  - the reel header announces 2 extended textual header records (SEG-Y bytes "
                 "3505-3506): the traces start after them, at byte 10000, where the converter's "
                 "command line reads the first trace; its dialogue reads it at byte 3600\n"
                 "  - field record numbers (SEG-Y bytes 9-12) are 975205477, past what the VARN "
                 "word holds (-32768 to 32767): word 5 takes their low 16 bits, 975205477 as "
                 "29797\n"
                 "The dialogue cannot convert it as it stands: 2 extended textual header records "
                 "(SEG-Y bytes 3505-3506: 2) stand between the reel header and the first trace, "
                 "which starts at byte 10000; the converter's dialogue reads the first trace at "
                 "byte 3600.\n"
                 "No answers are suggested: tarnvik-inspect --answers refuses the file.\n"
                 "On the command line, its defaults written out:\n"
                 "  tarnvik --data-type 0 --channels 2 --distances none --reel-sample-count --ssn "
                 "1 --byte-order big in.sgy OUTPUT\n"
                 "Converted so: 3 traces in 2 records of 2 traces, the last of 1\n",
             true});
    }
    cases.push_back(
        {"headers alone", reel_header({1000, 2000, 0}),
         "File:               in.sgy, 3600 bytes: SEG-Y\n"
         "Textual header:     EBCDIC\n" +
             blank_text_lines() +
             "Reel header (binary):\n"
             "  Format code:        1 (4-byte IBM floating point), SEG-Y bytes 3225-3226; the "
             "converter reads it as 4-byte IBM floating point\n"
             "  Samples per trace:  1000 (SEG-Y bytes 3221-3222)\n"
             "  Sample interval:    2000 microseconds (SEG-Y bytes 3217-3218)\n"
             "  Traces per record:  0 (SEG-Y bytes 3213-3214)\n"
             "  Revision:           0.0; extended textual headers: 0\n"
             "Traces, as the converter reads them from byte 3600:\n"
             "  with the reel's sample count:     0 whole traces, ending at byte 3600, the end "
             "of the file\n"
             "  with each trace's own count:      0 whole traces, ending at byte 3600, the end "
             "of the file\n"
             "  Sample counts:                    no whole trace was read\n"
             "Trace headers:      no whole trace was read\n"
             "Warnings:\n"
             "  - the reel gives 0 traces per record (SEG-Y bytes 3213-3214): the dialogue asks "
             "for the number of channels\n"
             "The dialogue cannot convert it as it stands: the file holds no traces: it ends with "
             "its headers, at byte 3600.\n"
             "No answers are suggested: tarnvik-inspect --answers refuses the file.\n"
             "The command line cannot convert it as it stands: the file holds no traces: it ends "
             "with its headers, at byte 3600; no option converts it.\n",
         true});
    cases.push_back({"IEEE floats",
                     segy_file({4, 2000, 1, 0, 5}, {make_trace(1, 4, 2000, ibm_trace_samples(4))}),
                     "The dialogue cannot convert it as it stands: its format code 5 (SEG-Y "
                     "bytes 3225-3226: 4-byte IEEE floating point) is not one the converter's "
                     "dialogue converts: it takes 1, 2 and 3 only.\n"
                     "No answers are suggested: tarnvik-inspect --answers refuses the file.\n"
                     "On the command line, its defaults written out:\n"
                     "  tarnvik --data-type 0 --channels 1 --distances none --reel-sample-count "
                     "--ssn 1 --byte-order big in.sgy OUTPUT\n"
                     "Converted so: 1 trace in 1 record of 1 trace\n",
                     false});
    {
        bytes file = segy_file({4, 2000, 1}, {make_trace(1, 4, 2000, ibm_trace_samples(4))});
        file[3504] = file[3505] = 0xFF;  // a variable number, never ended
        bytes text(3200, ' ');
        file.insert(file.begin() + 3600, text.begin(), text.end());
        cases.push_back({"a variable number of extended headers, never ended", file,
                         "The dialogue cannot convert it as it stands: SEG-Y bytes 3505-3506 "
                         "announce a variable number of extended textual header records (-1), "
                         "and no record ending them with ((SEG: EndText)) was found: where the "
                         "traces start is not known.\n"
                         "No answers are suggested: tarnvik-inspect --answers refuses the file.\n"
                         "The command line cannot convert it as it stands: SEG-Y bytes 3505-3506 "
                         "announce a variable number of extended textual header records (-1), "
                         "and no record ending them with ((SEG: EndText)) was found: where the "
                         "traces start is not known; no option converts it.\n",
                         false});
    }
    cases.push_back(
        {"every trace empty",
         segy_file({0, 2000, 1}, {make_trace(1, 0, 2000, {}), make_trace(2, 0, 2000, {})}),
         "  - 2 traces are read with 0 samples and are skipped, not converted\n"
         "The dialogue cannot convert it as it stands: every one of its 2 traces is read with 0 "
         "samples, and the converter skips such traces: it would write nothing.\n"
         "No answers are suggested: tarnvik-inspect --answers refuses the file.\n"
         "The command line cannot convert it as it stands: every one of its 2 traces is read "
         "with 0 samples, and the converter skips such traces: it would write nothing; no "
         "option converts it.\n",
         false});
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        write_file(dir / "in.sgy", c.file);
        const program_result report = inspect(dir, {"in.sgy"});
        if (c.whole) {
            EXPECT_EQ(report.out, c.report);
        } else {
            EXPECT_TRUE(report.out.ends_with(c.report)) << report.out;
        }
        EXPECT_EQ(report.status, 1);
        convert_as_suggested(dir, "in.sgy", 1);
    }
}

// The words of the report on what the earlier reports got wrong: text
// padded with NUL bytes, a revision that is none, IBM values beyond a
// single's range, one trace.
TEST(InspectSegy, ReportWordsOnEachKind) {
    segy_trace trace = make_trace(1, 4, 2000, ibm_trace_samples(4));
    put_be32(trace.header, 36, 0x7FFFFFFF);  // the largest IBM value
    bytes file = segy_file({4, 2000, 1}, {trace});
    std::fill(file.begin(), file.begin() + 3200, 0);
    const std::string lines[] = {"C 1 CLIENT: NORTH SEA", "C 2 LINE 7", "C 3 END"};
    for (std::size_t l = 0; l < 3; ++l) {
        std::copy(lines[l].begin(), lines[l].end(),
                  file.begin() + static_cast<std::ptrdiff_t>(80 * l));
    }
    file[3501] = 1;  // revision bytes 0x00 0x01
    scratch_dir dir;
    write_file(dir / "in.sgy", file);
    const program_result report = inspect(dir, {"in.sgy"});
    for (const std::string& words :
         {std::string("Textual header:     ASCII, with 3162 NUL bytes (shown as blanks)\n"
                      "  C 1 CLIENT: NORTH SEA\n  C 2 LINE 7\n  C 3 END\n  \n"),
          std::string("  Revision:           stored as 0x0001, not a SEG-Y revision; extended "
                      "textual headers: 0\n"),
          std::string("  as IBM floats (bytes 37-40):       7.237005e+75\n"),
          std::string("  with the reel's sample count:     1 whole trace, ending at byte 3856"),
          std::string("  Field records:      0, 1 run of traces (SEG-Y bytes 9-12)\n"),
          std::string("Converted with these answers: 1 trace\n")}) {
        EXPECT_NE(report.out.find(words), std::string::npos) << words << "\n" << report.out;
    }
    file[3500] = 2;  // 0x02 0x01: revision 2.1
    write_file(dir / "in.sgy", file);
    EXPECT_NE(inspect(dir, {"in.sgy"}).out.find("  Revision:           2.1;"), std::string::npos);
}

// Counts in the report's words agree with their nouns, "1 trace", and a
// text header's NUL bytes are counted, not taken for padding.
TEST(InspectSegy, CountedWordsAgreeWithTheirCounts) {
    struct words_case {
        const char* what;
        bytes file;
        std::vector<std::string> words;
    };
    std::vector<words_case> cases;
    {
        bytes file = segy_file({4, 2000, 1}, {make_trace(1, 4, 2000, ibm_trace_samples(4))});
        file[3197] = 0;  // byte 3198, the one NUL of an EBCDIC text
        cases.push_back({"one NUL byte",
                         file,
                         {"Textual header:     EBCDIC, with 1 NUL byte (shown as a blank)\n"}});
    }
    {
        bytes file = segy_file({4, 2000, 1}, {make_trace(1, 4, 2000, ibm_trace_samples(4))});
        file[0] = file[3199] = 0;  // bytes 1 and 3200, the text's first and last
        cases.push_back({"NUL bytes at both ends",
                         file,
                         {"Textual header:     EBCDIC, with 2 NUL bytes (shown as blanks)\n"}});
    }
    {
        const std::vector<segy_trace> traces = {make_trace(1, 1, 2000, ibm_trace_samples(1)),
                                                make_trace(2, 1, 2000, ibm_trace_samples(1))};
        cases.push_back({"one sample, one trace per record, little-endian",
                         little_endian(segy_file({1, 2000, 1}, traces), traces),
                         {"its format code is 1 (SEG-Y bytes 3225-3226), 1 sample per trace "
                          "(3221-3222), 2000 microseconds (3217-3218), 1 trace per record "
                          "(3213-3214); the converter's dialogue reads big-endian numbers only, "
                          "and takes them for format code 256, 256 samples, 53255 microseconds "
                          "and 256 traces per record;",
                          "format code 1, 1 sample per trace, 2000 microseconds;"}});
    }
    {
        std::vector<segy_trace> traces;
        for (int t = 1; t <= 3; ++t) {
            traces.push_back(make_trace(t, 4, 2000, ibm_trace_samples(4)));
            put_be32(traces.back().header, 8, static_cast<std::uint32_t>(t));
        }
        cases.push_back({"field records of one trace each",
                         segy_file({4, 2000, 4}, traces),
                         {"  Channels to report:                  1 (every field record holds 1 "
                          "trace, not the reel's 4)\n"}});
    }
    {
        std::vector<segy_trace> traces;
        for (const int record : {1, 2, 2, 3}) {
            traces.push_back(
                make_trace(static_cast<int>(traces.size()) + 1, 4, 2000, ibm_trace_samples(4)));
            put_be32(traces.back().header, 8, static_cast<std::uint32_t>(record));
        }
        cases.push_back({"unequal field records, one channel",
                         segy_file({4, 2000, 1}, traces),
                         {"no fixed channel count keeps them apart; with 1 channel the converter "
                          "makes 4 records (SSN 1 to 4) of their 4 traces; the command line makes "
                          "a record of each field record\n"}});
    }
    {
        // Little-endian, its byte order constant written big-endian: the
        // command line refuses it as the converter does, naming the option.
        const std::vector<segy_trace> traces = {make_trace(1, 4, 2000, ibm_trace_samples(4)),
                                                make_trace(2, 4, 2000, ibm_trace_samples(4))};
        bytes file = little_endian(segy_file({4, 2000, 1}, traces), traces);
        for (std::size_t i = 0; i < 4; ++i) {
            file[3296 + i] = static_cast<std::uint8_t>(1 + i);
        }
        cases.push_back({"little-endian, its byte order constant big-endian",
                         file,
                         {"The command line cannot convert it as it stands: its byte order "
                          "constant (SEG-Y bytes 3297-3300) reads big-endian, but its reel header "
                          "is plausible only read little-endian (format code 1, 4 samples per "
                          "trace, 2000 microseconds; SEG-Y bytes 3225-3226, 3221-3222, "
                          "3217-3218); --byte-order little converts it.\n",
                          "  Byte order:         big-endian by the constant of SEG-Y bytes "
                          "3297-3300, but the reel header reads plausibly only little-endian: "
                          "--byte-order decides\n"}});
    }
    {
        bytes file = segy_file({4, 2000, 1}, {make_trace(1, 4, 2000, ibm_trace_samples(4))});
        file[3505] = 1;
        const bytes text(3200, 0x40);  // an EBCDIC text of blanks
        file.insert(file.begin() + 3600, text.begin(), text.end());
        cases.push_back({"one extended textual header",
                         file,
                         {"  - the reel header announces 1 extended textual header record (SEG-Y "
                          "bytes 3505-3506): the traces start after it, at byte 6800,"}});
    }
    for (const words_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        write_file(dir / "in.sgy", c.file);
        const program_result report = inspect(dir, {"in.sgy"});
        for (const std::string& words : c.words) {
            EXPECT_NE(report.out.find(words), std::string::npos) << words << "\n" << report.out;
        }
    }
}

// A big-endian file whose byte order constant (SEG-Y bytes 3297-3300)
// reads little-endian: the dialogue reads no constant and takes the file
// big-endian, as it is written; the command line refuses it until
// --byte-order decides. The report shows the file as each reads it: the
// traces it promises the dialogue are those the dialogue writes from the
// suggested answers, and the command line told the order writes the same
// bytes (convert_as_suggested checks both against real runs).
TEST(InspectSegy, AReadingAgainstTheByteOrderConstantIsTheDialogues) {
    struct against_case {
        const char* what;
        std::uint8_t format;
        std::vector<std::string> lines;
        int status;  // of the dialogue fed the suggested answers
    };
    const std::string byte_order_line =
        "  Byte order:         little-endian by the constant of SEG-Y bytes 3297-3300, but the "
        "reel header reads plausibly only big-endian, as the dialogue reads every file; for the "
        "command line --byte-order decides\n";
    const std::string warning =
        "  - the byte order constant (SEG-Y bytes 3297-3300) reads little-endian, but the reel "
        "header is plausible only read big-endian: the converter's dialogue, which reads "
        "big-endian numbers only, converts the file so; its command line refuses it unless "
        "--byte-order decides\n";
    auto refusal_for = [](int format) {
        return "The command line cannot convert it as it stands: its byte order constant (SEG-Y "
               "bytes 3297-3300) reads little-endian, but its reel header is plausible only read "
               "big-endian (format code " +
               std::to_string(format) +
               ", 4 samples per trace, 2000 microseconds; SEG-Y bytes 3225-3226, 3221-3222, "
               "3217-3218); --byte-order big converts it.\n";
    };
    const against_case cases[] = {
        {"IBM floats, two field records",
         1,
         {"File:               in.sgy, 5136 bytes: SEG-Y\n",
          "Reel header (binary):\n"
          "  Format code:        1 (4-byte IBM floating point), SEG-Y bytes 3225-3226; the "
          "dialogue reads it as 4-byte IBM floating point; the command line refuses the file, its "
          "byte order constant reading little-endian\n",
          byte_order_line,
          "Traces, read big-endian from byte 3600, as the dialogue reads them (the command line "
          "reads them so given --byte-order big):\n"
          "  with the reel's sample count:     6 whole traces, ending at byte 5136, the end of "
          "the file\n",
          "  Field records:      7 to 8, 2 runs of traces (SEG-Y bytes 9-12)\n",
          "Warnings:\n" + warning,
          "  Starting SSN:                        7 (the first field record number; --ssn "
          "chooses another)\n"
          "Converted with these answers: 6 traces\n" +
              refusal_for(1)},
         0},
        {"IEEE floats, which the dialogue refuses for their format",
         5,
         {"  Format code:        5 (4-byte IEEE floating point), SEG-Y bytes 3225-3226; the "
          "dialogue refuses it; the command line refuses the file, its byte order constant "
          "reading little-endian\n",
          byte_order_line, "Warnings:\n" + warning,
          "The dialogue cannot convert it as it stands: its format code 5 (SEG-Y bytes "
          "3225-3226: 4-byte IEEE floating point) is not one the converter's dialogue converts: "
          "it takes 1, 2 and 3 only.\n"
          "No answers are suggested: tarnvik-inspect --answers refuses the file.\n" +
              refusal_for(5)},
         1},
    };
    for (const against_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<segy_trace> traces;
        for (int t = 1; t <= 6; ++t) {
            traces.push_back(make_trace(t, 4, 2000, ibm_trace_samples(4)));
            put_be32(traces.back().header, 8, t <= 3 ? 7U : 8U);
        }
        bytes file = segy_file({4, 2000, 3, 0, c.format}, traces);
        for (std::size_t i = 0; i < 4; ++i) {
            file[3296 + i] = static_cast<std::uint8_t>(4 - i);  // 0x01020304 reversed
        }
        scratch_dir dir;
        write_file(dir / "in.sgy", file);
        const program_result report = inspect(dir, {"in.sgy"});
        EXPECT_EQ(report.status, 1);
        for (const std::string& line : c.lines) {
            EXPECT_NE(report.out.find(line), std::string::npos) << line << "\n" << report.out;
        }
        // The JSON report describes the file as the dialogue reads it, and
        // its outcome, alike.
        const program_result json = inspect(dir, {"--json", "in.sgy"});
        for (const std::string& words :
             {std::string("\"byte_order\":\"big\",\"byte_order_from_constant\":false"),
              "\"format_code\":" + std::to_string(c.format) + ",",
              std::string("\"by_reel_count\":{\"whole_traces\":6,"),
              std::string(c.status == 0 ? "\"dialogue\":{\"refused\":false"
                                        : "\"dialogue\":{\"refused\":true"),
              std::string("\"command_line\":{\"refused\":true")}) {
            EXPECT_NE(json.out.find(words), std::string::npos) << words << "\n" << json.out;
        }
        convert_as_suggested(dir, "in.sgy", c.status);
    }
}

// Whether a file is SEG-Y or VARN rests on every byte order and header
// shape: text of either code or none, headers alone, and a SEG-Y file
// whose samples read 0xAA55 where a chain of VARN traces from its textual
// header would put the second marker.
TEST(InspectSegy, TellsSegyFromVarnByBothReadings) {
    std::vector<segy_trace> traces;
    for (int t = 1; t <= 3; ++t) {
        traces.push_back(make_trace(t, 4, 2000, ibm_trace_samples(4)));
    }
    const bytes big = segy_file({4, 2000, 3}, traces);
    auto with_text = [](bytes file, std::uint8_t fill) {
        std::fill(file.begin(), file.begin() + 3200, fill);
        return file;
    };
    std::vector<segy_trace> long_traces;
    for (int t = 1; t <= 16; ++t) {
        long_traces.push_back(make_trace(t, 1000, 2000, ibm_trace_samples(1000)));
    }
    bytes chance_marker = segy_file({1000, 2000, 16}, long_traces);
    // EBCDIC blanks give a VARN sample count of 0x4040 (16448): the second
    // header of that chain is at byte 66032, its marker at 66150-66151.
    chance_marker[66150] = 0xAA;
    chance_marker[66151] = 0x55;
    // The same written little-endian: its reel header is plausible only so.
    bytes little_chance = little_endian(segy_file({1000, 2000, 16}, long_traces), long_traces);
    little_chance[66150] = 0xAA;
    little_chance[66151] = 0x55;
    varn_words w{};
    w[57] = 1000;
    w[59] = 0x55AA;
    w[87] = 1;
    const bytes one_varn_trace = varn_trace(w, std::vector<float>(1000, 1.0F));
    bytes varn_damaged_first = concat({one_varn_trace, one_varn_trace, one_varn_trace});
    varn_damaged_first[118] = 0;
    // A VARN file whose samples read as a plausible big-endian reel header
    // (format 1, 1000 samples of 2000 microseconds) with a first trace
    // header that agrees: its chain of markers decides.
    bytes varn_like_segy = concat({one_varn_trace, one_varn_trace, one_varn_trace});
    for (const auto& [offset, value] :
         {std::pair<std::size_t, int>{3216, 2000}, {3220, 1000}, {3224, 1}, {3600 + 114, 1000}}) {
        varn_like_segy[offset] = static_cast<std::uint8_t>(value >> 8);
        varn_like_segy[offset + 1] = static_cast<std::uint8_t>(value);
    }
    struct kind_case {
        const char* what;
        bytes file;
        bool segy;
    };
    const kind_case cases[] = {
        {"big-endian, EBCDIC text", big, true},
        {"big-endian, ASCII text", with_text(big, ' '), true},
        {"big-endian, zeroed text", with_text(big, 0), true},
        {"little-endian, zeroed text", little_endian(with_text(big, 0), traces), true},
        {"little-endian, EBCDIC text", little_endian(big, traces), true},
        {"headers alone, zeroed text", with_text(reel_header({4, 2000, 3}), 0), true},
        {"a chance 0xAA55 in the samples", chance_marker, true},
        {"little-endian, a chance 0xAA55 in the samples", little_chance, true},
        {"one VARN trace", one_varn_trace, false},
        {"VARN, the first marker damaged", varn_damaged_first, false},
        {"VARN whose samples read as a reel header", varn_like_segy, false},
    };
    for (const kind_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        write_file(dir / "in.dat", c.file);
        const program_result report = inspect(dir, {"in.dat"});
        const std::string first_line = report.out.substr(0, report.out.find('\n'));
        EXPECT_EQ(first_line.ends_with(" bytes: SEG-Y") ||
                      first_line.ends_with(" bytes: SEG-Y, little-endian"),
                  c.segy)
            << report.out;
        EXPECT_EQ(report.out.find("\nTraces:             ") != std::string::npos, !c.segy);
    }
}

// The inspector gives the command line's reason for refusing a file whole,
// however long: here both readings of a file of dead traces, each with a
// header out of line and bytes left after it, run to over 600 characters.
TEST(InspectSegy, TheCommandLinesLongReasonIsGivenWhole) {
    std::vector<segy_trace> list;
    for (int t = 1; t <= 96; ++t) {
        const bool dead = t == 7 || t == 40 || t == 41;
        std::vector<std::uint32_t> words;
        for (int s = 0; !dead && s < 120; ++s) {
            words.push_back(0x42000000u | static_cast<std::uint32_t>((t * 7 + s) % 100 + 1));
        }
        list.push_back(make_trace(t, dead ? 0 : 120, 4000, ibm_samples(words)));
        put_be32(list.back().header, 8, static_cast<std::uint32_t>((t - 1) / 24 + 1));
    }
    bytes file = segy_file({120, 4000, 24}, list);
    // A header of no samples and no interval, out of line, and 60 bytes.
    bytes tail(300, 0);
    tail[0] = 1;
    file = concat({file, tail});
    scratch_dir dir;
    write_file(dir / "in.sgy", file);
    run_options options;
    options.arguments = {"in.sgy", "out.varn"};
    const run_result converter = run_tarnvik(dir.path(), "", options);
    ASSERT_EQ(converter.status, 1);
    const std::string opening = "tarnvik: in.sgy cannot be converted: ";
    ASSERT_EQ(converter.err.rfind(opening, 0), 0u) << converter.err;
    const std::string reason =
        converter.err.substr(opening.size(), converter.err.size() - opening.size() - 1);
    ASSERT_GT(reason.size(), 600u) << reason;
    const program_result report = inspect(dir, {"in.sgy"});
    EXPECT_NE(report.out.find("The command line cannot convert it as it stands: " + reason + ".\n"),
              std::string::npos)
        << report.out;
}

// Two whole traces of 33000 2-byte samples: the inspector walks them as
// the file holds them, the counts unsigned, and gives the converter's
// reason for refusing them.
TEST(InspectSegy, LongTracesAreWalkedWithUnsignedCounts) {
    std::vector<segy_trace> traces;
    for (int t = 1; t <= 2; ++t) {
        traces.push_back(make_trace(t, 33000, 2000, bytes(66000, 0x01)));
    }
    scratch_dir dir;
    write_file(dir / "in.sgy", segy_file({33000, 2000, 2, 0, 3}, traces));
    const program_result report = inspect(dir, {"in.sgy"});
    EXPECT_NE(report.out.find(" 2 whole traces, ending at byte 136080, the end of the file"),
              std::string::npos)
        << report.out;
    EXPECT_EQ(report.out.find("-32536"), std::string::npos) << report.out;
    EXPECT_NE(
        report.out.find("The command line cannot convert it as it stands: trace 1 (byte "
                        "3600) is read with 33000 samples (the reel's count, SEG-Y bytes "
                        "3221-3222), more than a VARN trace holds (32767): the converter reads no "
                        "longer trace, so --fixed-length cannot cut it; no option converts it.\n"),
        std::string::npos)
        << report.out;
}

// The delay word is milliseconds only where no time scalar scales it: the
// report gives the word and, scaled, the milliseconds the converter's
// command line writes; the JSON report's delay_ms holds milliseconds, and
// delay_word the word.
TEST(InspectSegy, TheDelayIsGivenInMillisecondsAsItsScalarSays) {
    std::vector<segy_trace> traces;
    for (int t = 1; t <= 2; ++t) {
        traces.push_back(make_trace(t, 4, 2000, ibm_trace_samples(4)));
        put_be16(traces.back().header, 108, 10000);
        put_be16(traces.back().header, 214, static_cast<std::uint16_t>(-10));
    }
    bytes file = segy_file({4, 2000, 2}, traces);
    file[3500] = 1;  // revision 1: bytes 215-216 the time scalar
    scratch_dir dir;
    write_file(dir / "in.sgy", file);
    const program_result report = inspect(dir, {"in.sgy"});
    EXPECT_NE(report.out.find("  Delay:              10000 (SEG-Y bytes 109-110); with the time "
                              "scalar of bytes 215-216 applied, 1000 ms\n"),
              std::string::npos)
        << report.out;
    const program_result json = inspect(dir, {"--json", "in.sgy"});
    EXPECT_NE(json.out.find("\"delay_word\":{\"low\":10000,\"high\":10000},\"delay_ms\":{\"low\":"
                            "1000,\"high\":1000}"),
              std::string::npos)
        << json.out;
    run_options options;
    options.arguments = {"in.sgy", "out.varn"};
    ASSERT_EQ(run_tarnvik(dir.path(), "", options).status, 0);
    const bytes out = read_file(dir / "out.varn");
    EXPECT_EQ(out[108] | out[109] << 8, 1000);  // word 54, as the report says
}

}  // namespace
}  // namespace tarnvik::testing
