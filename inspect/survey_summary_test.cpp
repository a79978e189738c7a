#include "inspect/survey_summary.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

namespace tarnvik {
namespace {

manifest_entry line(const std::string& input, manifest_status status, std::int64_t traces,
                    std::int64_t size, const std::string& reason = "") {
    manifest_entry e;
    e.input = input;
    e.output = "../out/" + input.substr(0, input.find('.')) + ".varn";
    e.status = status;
    e.traces = traces;
    e.output_size = size;
    e.reason = reason;
    return e;
}

// The file a line made: its number, time and size recorded.
manifest_entry made(manifest_entry e, std::uint64_t inode, std::int64_t time) {
    e.output_inode = inode;
    e.output_mtime_ns = time;
    e.recorded_ns = time;
    e.checksum = 0x1000 + inode;
    return e;
}

// A folder of outputs: each by its file name, its number, time and size.
struct folder {
    std::map<std::string, file_state> files;
    std::map<std::string, std::uint64_t> sums;  // what reading each gives
    mutable std::vector<std::string> read;      // the files read for their sums

    output_state_of state_of() const {
        return [this](const std::string& name) {
            const auto at = files.find(name);
            return at == files.end() ? file_state{} : at->second;
        };
    }
    output_sum_of sum_of() const {
        return [this](const std::string& name, checksum_kind, std::int64_t, std::uint64_t& sum) {
            read.push_back(name);
            const auto at = sums.find(name);
            sum = at == sums.end() ? 0 : at->second;
            return at != sums.end();
        };
    }
};

file_state file(std::int64_t size, std::uint64_t inode, std::int64_t time) {
    return {true, true, size, time, 1, inode};
}

std::string printed(const survey_summary& summary) {
    std::FILE* out = std::tmpfile();
    print_survey_summary(out, "out", summary);
    std::rewind(out);
    std::string text(4096, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), out));
    std::fclose(out);
    return text;
}

// A whole survey: the current line about every output says converted, and
// the file under its name is the one that line made; a later line about an
// output replaces an earlier one, in another manifest too, and the same
// input named two ways is one input. Nothing is read.
TEST(SurveySummary, AWholeSurveyCountsEachInputOnce) {
    folder out;
    out.files = {{"a.varn", file(100, 11, 500)}, {"b.varn", file(250, 12, 700)}};
    manifest_file first;
    first.name = "tarnvik-manifest.1-of-2.jsonl";
    first.entries = {made(line("a.sgy", manifest_status::converted, 4, 100), 11, 500),
                     made(line("b.sgy", manifest_status::failed, 0, 0, "Error"), 0, 600)};
    manifest_file second;
    second.name = "tarnvik-manifest.jsonl";
    second.entries = {made(line("b.sgy", manifest_status::converted, 10, 250), 12, 700),
                      made(line("../shots/a.sgy", manifest_status::converted, 4, 100), 9, 300)};
    second.entries.back().output = "/s/out/a.varn";
    const survey_summary summary = summarise_survey({first, second}, out.state_of(), out.sum_of());
    EXPECT_EQ(summary.inputs, 2U);
    EXPECT_EQ(summary.converted, 2U);
    EXPECT_EQ(summary.failed, 0U);
    EXPECT_EQ(summary.traces, 14);
    EXPECT_EQ(summary.bytes, 350);
    EXPECT_TRUE(survey_whole(summary));
    EXPECT_TRUE(out.read.empty());
    EXPECT_EQ(printed(summary),
              "Survey in out: 2 manifests\n"
              "Inputs:   2 (2 converted, 0 failed, 0 refused)\n"
              "Traces:   14\n"
              "Bytes:    350 in the outputs\n"
              "Every input converted once; every output as recorded.\n");
}

// Each way a survey is not whole is named, input by input, in the order
// the manifests first name the outputs; the totals count only the outputs
// as recorded; a file of the recorded size that is not the one made is
// read, and passes only by its checksum (a folder copied elsewhere).
TEST(SurveySummary, NamesEveryInputThatIsNotWhole) {
    folder out;
    out.files = {{"a.varn", file(100, 21, 999)},  // copied: another file, the same bytes
                 {"c.varn", file(90, 13, 300)},
                 {"e.varn", file(40, 15, 500)},
                 {"f.varn", file(60, 26, 600)},  // another file, other bytes
                 {"g.varn", file(70, 17, 700)}};
    out.sums = {{"a.varn", 0x1000 + 11}, {"f.varn", 7}, {"g.varn", 0x1000 + 17}};
    manifest_file one;
    one.name = "tarnvik-manifest.1-of-2.jsonl";
    one.entries = {made(line("e.sgy", manifest_status::failed, 0, 0, "cannot read e.sgy"), 0, 500),
                   made(line("a.sgy", manifest_status::converted, 4, 100), 11, 100),
                   made(line("b.sgy", manifest_status::converted, 5, 120), 12, 200),
                   made(line("c.sgy", manifest_status::converted, 6, 140), 13, 300)};
    one.unreadable = 1;
    manifest_file two;
    two.name = "tarnvik-manifest.2-of-2.jsonl";
    two.entries = {made(line("d.sgy", manifest_status::refused, 0, 0, "too short"), 0, 400),
                   made(line("f.sgy", manifest_status::converted, 7, 60), 16, 600),
                   made(line("g.sgy", manifest_status::converted, 8, 70), 17, 700)};
    // g's line is of an earlier version: no file recorded, the file read.
    two.entries.back().output_inode = 0;
    const survey_summary summary = summarise_survey({one, two}, out.state_of(), out.sum_of());
    EXPECT_EQ(summary.manifests, 2U);
    EXPECT_EQ(summary.inputs, 7U);
    EXPECT_EQ(summary.converted, 5U);
    EXPECT_EQ(summary.failed, 1U);
    EXPECT_EQ(summary.refused, 1U);
    EXPECT_EQ(summary.outputs_missing, 3U);
    EXPECT_EQ(summary.unreadable_lines, 1U);
    EXPECT_EQ(summary.traces, 4 + 8);
    EXPECT_EQ(summary.bytes, 100 + 70);
    EXPECT_EQ(out.read, (std::vector<std::string>{"a.varn", "f.varn", "g.varn"}));
    EXPECT_FALSE(survey_whole(summary));
    EXPECT_EQ(printed(summary),
              "Survey in out: 2 manifests\n"
              "Inputs:   7 (5 converted, 1 failed, 1 refused)\n"
              "Traces:   12\n"
              "Bytes:    170 in the outputs\n"
              "1 manifest line cannot be read\n"
              "  e.sgy: failed: cannot read e.sgy\n"
              "  b.sgy: its output b.varn is missing\n"
              "  c.sgy: its output c.varn is 90 bytes, not 140\n"
              "  d.sgy: refused: too short\n"
              "  f.sgy: its output f.varn is not the file converted: its bytes differ from the "
              "checksum recorded\n");
    // Each alone makes a survey not whole.
    survey_summary whole;
    whole.inputs = 1;
    whole.converted = 1;
    ASSERT_TRUE(survey_whole(whole));
    for (std::size_t survey_summary::*count :
         {&survey_summary::failed, &survey_summary::refused, &survey_summary::outputs_missing,
          &survey_summary::unreadable_lines}) {
        survey_summary broken = whole;
        broken.*count = 1;
        EXPECT_FALSE(survey_whole(broken));
    }
    EXPECT_FALSE(survey_whole(survey_summary{}));
}

// An input is known by its resolved path: another input of the same name
// is another input, and lines of an earlier version count with the input
// a later line gives their output. The line that made the file under the
// name is the input's current one, though another machine's clock wrote a
// later time on an older line; a later line of the input changed since is
// current.
TEST(SurveySummary, EachInputByItsPathAndTheLineThatMadeItsOutput) {
    folder out;
    out.files = {{"a.varn", file(100, 11, 500)}, {"b.varn", file(200, 12, 600)}};
    manifest_file one;
    one.name = "tarnvik-manifest.1-of-2.jsonl";
    manifest_entry early = made(line("a.sgy", manifest_status::converted, 4, 90), 5, 900);
    early.input_path = "/s/a.sgy";  // its clock ahead: a time later than the line below
    manifest_entry earlier_version = line("b.sgy", manifest_status::converted, 5, 200);
    earlier_version.checksum = 0x1000 + 12;
    one.entries = {early, earlier_version};
    manifest_file whole;
    whole.name = "tarnvik-manifest.jsonl";
    manifest_entry again = made(line("a.sgy", manifest_status::converted, 4, 100), 11, 500);
    again.input_path = "/s/a.sgy";
    manifest_entry other = line("sub/a.sgy", manifest_status::refused, 0, 0, "holds another");
    other.input_path = "/s/sub/a.sgy";
    other.recorded_ns = 1000;
    manifest_entry b_now = made(line("b.sgy", manifest_status::converted, 5, 200), 12, 600);
    b_now.input_path = "/s/b.sgy";
    whole.entries = {again, other, b_now};
    out.sums = {{"b.varn", 0x1000 + 12}};
    const survey_summary summary = summarise_survey({one, whole}, out.state_of(), out.sum_of());
    EXPECT_EQ(summary.inputs, 3U);
    EXPECT_EQ(summary.converted, 2U);
    EXPECT_EQ(summary.refused, 1U);
    EXPECT_EQ(summary.outputs_missing, 0U);
    EXPECT_EQ(summary.bytes, 300);
    ASSERT_EQ(summary.troubles.size(), 1U);
    EXPECT_EQ(summary.troubles[0].input, "sub/a.sgy");

    // a.sgy changed and then refused, later: that refusal is current.
    manifest_entry refused_now = again;
    refused_now.status = manifest_status::refused;
    refused_now.input_size = 1;
    refused_now.recorded_ns = 2000;
    refused_now.reason = "changed and refused";
    whole.entries.push_back(refused_now);
    const survey_summary later = summarise_survey({one, whole}, out.state_of(), out.sum_of());
    EXPECT_EQ(later.refused, 2U);
    EXPECT_EQ(later.converted, 1U);
}

// The temporary files in the folder are told: runs converting now, and
// files left by runs that did not end.
TEST(SurveySummary, TellsTheTemporaryFilesInTheFolder) {
    survey_summary summary;
    summary.inputs = 1;
    summary.converted = 1;
    summary.temporaries = {1, 2, 5000};
    EXPECT_EQ(printed(summary),
              "Survey in out: 0 manifests\n"
              "Inputs:   1 (1 converted, 0 failed, 0 refused)\n"
              "Traces:   0\n"
              "Bytes:    0 in the outputs\n"
              "Running:  1 run converting into this folder now\n"
              "Left:     2 temporary files (5000 bytes) of runs that did not end, which the next "
              "run removes\n"
              "Every input converted once; every output as recorded.\n");
}

// The troubles come in the order the manifests name the inputs, not in
// the order of their names.
TEST(SurveySummary, TroublesInTheManifestsOrder) {
    folder out;
    manifest_file lines;
    lines.name = "tarnvik-manifest.jsonl";
    lines.entries = {made(line("z.sgy", manifest_status::failed, 0, 0, "Error z"), 0, 100),
                     made(line("a.sgy", manifest_status::refused, 0, 0, "no traces"), 0, 200),
                     made(line("m.sgy", manifest_status::failed, 0, 0, "Error m"), 0, 300)};
    const survey_summary summary = summarise_survey({lines}, out.state_of(), out.sum_of());
    ASSERT_EQ(summary.troubles.size(), 3U);
    EXPECT_EQ(summary.troubles[0].input, "z.sgy");
    EXPECT_EQ(summary.troubles[1].input, "a.sgy");
    EXPECT_EQ(summary.troubles[2].input, "m.sgy");
    const std::string text = printed(summary);
    EXPECT_LT(text.find("z.sgy"), text.find("a.sgy")) << text;
    EXPECT_LT(text.find("a.sgy"), text.find("m.sgy")) << text;
}

}  // namespace
}  // namespace tarnvik
