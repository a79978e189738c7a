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

std::string printed(const survey_summary& summary) {
    std::FILE* out = std::tmpfile();
    print_survey_summary(out, "out", summary);
    std::rewind(out);
    std::string text(4096, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), out));
    std::fclose(out);
    return text;
}

// A whole survey: every input's last line converted, every output there
// with the size recorded; a rerun's later line for an input replaces its
// earlier one, and the outputs are found by their file names in the
// folder, whatever folder the converter ran in.
TEST(SurveySummary, AWholeSurveyCountsEachInputOnce) {
    const std::map<std::string, std::int64_t> sizes = {{"a.varn", 100}, {"b.varn", 250}};
    const auto size_of = [&](const std::string& name) -> std::int64_t {
        const auto at = sizes.find(name);
        return at == sizes.end() ? -1 : at->second;
    };
    manifest_file first;
    first.name = "tarnvik-manifest.jsonl";
    first.entries = {line("a.sgy", manifest_status::converted, 4, 100),
                     line("b.sgy", manifest_status::failed, 0, 0, "Error during data read"),
                     line("b.sgy", manifest_status::converted, 10, 250)};
    const survey_summary summary = summarise_survey({first}, size_of);
    EXPECT_EQ(summary.inputs, 2U);
    EXPECT_EQ(summary.converted, 2U);
    EXPECT_EQ(summary.failed, 0U);
    EXPECT_EQ(summary.traces, 14);
    EXPECT_EQ(summary.bytes, 350);
    EXPECT_TRUE(survey_whole(summary));
    EXPECT_EQ(printed(summary),
              "Survey in out: 1 manifest\n"
              "Inputs:   2 (2 converted, 0 failed, 0 refused)\n"
              "Traces:   14\n"
              "Bytes:    350 in the outputs\n"
              "Every input converted once; every output as recorded.\n");
}

// Each way a survey is not whole is named, input by input, in the order
// the manifests name them.
TEST(SurveySummary, NamesEveryInputThatIsNotWhole) {
    const std::map<std::string, std::int64_t> sizes = {
        {"a.varn", 100}, {"c.varn", 90}, {"e.varn", 40}};
    const auto size_of = [&](const std::string& name) -> std::int64_t {
        const auto at = sizes.find(name);
        return at == sizes.end() ? -1 : at->second;
    };
    manifest_file one;
    one.name = "tarnvik-manifest.1-of-2.jsonl";
    one.entries = {line("a.sgy", manifest_status::converted, 4, 100),
                   line("b.sgy", manifest_status::converted, 5, 120),
                   line("c.sgy", manifest_status::converted, 6, 140)};
    one.unreadable = 1;
    manifest_file two;
    two.name = "tarnvik-manifest.2-of-2.jsonl";
    two.entries = {line("d.sgy", manifest_status::refused, 0, 0, "too short"),
                   line("e.sgy", manifest_status::failed, 0, 0, "cannot read e.sgy"),
                   line("a.sgy", manifest_status::converted, 4, 100)};
    const survey_summary summary = summarise_survey({one, two}, size_of);
    EXPECT_EQ(summary.manifests, 2U);
    EXPECT_EQ(summary.inputs, 5U);
    EXPECT_EQ(summary.converted, 3U);
    EXPECT_EQ(summary.failed, 1U);
    EXPECT_EQ(summary.refused, 1U);
    EXPECT_EQ(summary.outputs_missing, 2U);
    EXPECT_EQ(summary.converted_twice, 1U);
    EXPECT_EQ(summary.unreadable_lines, 1U);
    EXPECT_FALSE(survey_whole(summary));
    EXPECT_EQ(printed(summary),
              "Survey in out: 2 manifests\n"
              "Inputs:   5 (3 converted, 1 failed, 1 refused)\n"
              "Traces:   15\n"
              "Bytes:    360 in the outputs\n"
              "1 manifest line cannot be read\n"
              "  a.sgy: converted in 2 manifests\n"
              "  b.sgy: its output b.varn is missing\n"
              "  c.sgy: its output c.varn is 90 bytes, not 140\n"
              "  d.sgy: refused: too short\n"
              "  e.sgy: failed: cannot read e.sgy\n");
    // Each alone makes a survey not whole.
    survey_summary whole;
    whole.inputs = 1;
    whole.converted = 1;
    ASSERT_TRUE(survey_whole(whole));
    for (std::size_t survey_summary::*count :
         {&survey_summary::failed, &survey_summary::refused, &survey_summary::outputs_missing,
          &survey_summary::converted_twice, &survey_summary::unreadable_lines}) {
        survey_summary broken = whole;
        broken.*count = 1;
        EXPECT_FALSE(survey_whole(broken));
    }
    EXPECT_FALSE(survey_whole(survey_summary{}));
}

}  // namespace
}  // namespace tarnvik
