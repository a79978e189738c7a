// tarnvik-inspect on SEG-Y files, before converting them: the report of
// the real fixtures and of made-up files with each thing a user must be
// warned of, and the suggested answers fed to the built converter.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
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

// The count the report promises under its suggested answers.
std::int64_t promised_traces(const std::string& report) {
    std::smatch match;
    EXPECT_TRUE(
        std::regex_search(report, match, std::regex("Converted with these answers: (\\d+)")))
        << report;
    return match.empty() ? -1 : std::stoll(match[1]);
}

// Inspects `name`, then feeds the suggested answers to the converter: the
// run ends with `status` and converts the traces the report promised.
void convert_as_suggested(const scratch_dir& dir, const std::string& name, int status = 0) {
    const program_result report = inspect(dir, {name});
    const program_result answers = inspect(dir, {"--answers", "out.varn", name});
    EXPECT_EQ(answers.status, report.status) << answers.err;
    fs::remove(dir / "out.varn");
    const run_result run = run_tarnvik(dir.path(), answers.out);
    if (report.out.find("Converted with these answers: nothing; the converter refuses the "
                        "file\n") != std::string::npos) {
        EXPECT_TRUE(run.out.find("I'm sorry this type of data can not be processed.\n") !=
                    std::string::npos);
        EXPECT_EQ(run.status, 0);
        EXPECT_FALSE(fs::exists(dir / "out.varn"));
        return;
    }
    EXPECT_EQ(run.status, status) << run.out.substr(run.out.size() -
                                                    std::min<std::size_t>(300, run.out.size()));
    EXPECT_EQ(varn_traces(read_file(dir / "out.varn")), promised_traces(report.out));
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
    {
        bytes file = segy_file({4, 2000, 2}, {make_trace(1, 4, 2000, ibm_trace_samples(4)),
                                              make_trace(2, 4, 2000, ibm_trace_samples(4))});
        file[3505] = 1;  // one extended textual header record announced
        cases.push_back({"extended textual headers", file,
                         "announces 1 extended textual header records (SEG-Y bytes 3505-3506)", 0});
    }
    {
        const bytes file =
            segy_file({4, 2000, 2, 1, 0}, {make_trace(1, 4, 2000, ibm_trace_samples(4))});
        cases.push_back({"little-endian", file,
                         "the reel header is little-endian: its format code 1 stands in SEG-Y "
                         "byte 3225, not 3226",
                         0});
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

// SEG-Y bytes 37-40 read three ways; the plausible reading is suggested.
TEST(InspectSegy, DistancesAreReadThreeWays) {
    struct distance_case {
        const char* what;
        std::vector<std::uint32_t> fields;
        std::string suggestion;
        std::string reading;
    };
    const distance_case cases[] = {
        {"32-bit integers",
         {150, 0xFFFFF830, 70000},  // 150, -2000, 70000
         "Bytes 37-40 hold distances?          y (as 32-bit integers they run from -2000 to "
         "70000)\n  In floating point?                   n\n",
         "  as 16-bit integers (bytes 39-40):  -2000 to 4464\n"},
        {"IBM floats",
         {0x41100000, 0x42640000, 0x434D2800},  // 1, 100, 1234.5
         "Bytes 37-40 hold distances?          y (as IBM floats they run from 1 to 1234.5",
         "  as IBM floats (bytes 37-40):       1 to 1234.5, plausible\n"},
        {"none",
         {0, 0, 0},
         "Bytes 37-40 hold distances?          n (bytes 37-40 are zero",
         "Distances (SEG-Y bytes 37-40): 3 zero, 0 not\n"},
        {"16-bit integers with other data above",
         {0x12340096, 0x7FFF0064, 0x00C80005},
         "Bytes 37-40 hold distances?          n (neither 32-bit integers nor IBM floats",
         "  as 16-bit integers (bytes 39-40):  5 to 150\n"},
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
        EXPECT_EQ(report.status, 0) << report.out;
        EXPECT_NE(report.out.find(c.suggestion), std::string::npos) << report.out;
        EXPECT_NE(report.out.find(c.reading), std::string::npos) << report.out;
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
              "tarnvik-inspect: --data-type is 0, 1, 2 or 4" + hint);
    EXPECT_EQ(inspect(dir, {"--headers", "in.sgy"}).err,
              "tarnvik-inspect: in.sgy is a SEG-Y file: --headers and --image show VARN files; "
              "convert it first\n");
    EXPECT_EQ(inspect(dir, {"--answers", "x.varn", "out.varn"}).err,
              "tarnvik-inspect: out.varn is a VARN file: --answers, --data-type and --ssn read "
              "SEG-Y files\n");
}

}  // namespace
}  // namespace tarnvik::testing
