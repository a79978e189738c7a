#include "manifest/output_lines.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tarnvik {
namespace {

// A line that recorded no resolved path (an earlier version's) is about
// the input of the same name as given.
TEST(AboutInput, ByPathOrOnEarlierLinesByName) {
    manifest_entry line;
    line.input = "x/line.sgy";
    line.input_path = "/s/x/line.sgy";
    EXPECT_TRUE(about_input(line, "/s/x/line.sgy", "../s/x/line.sgy"));
    EXPECT_FALSE(about_input(line, "/s/y/line.sgy", "x/line.sgy"));
    line.input_path.clear();
    EXPECT_TRUE(about_input(line, "/s/x/line.sgy", "x/line.sgy"));
    EXPECT_FALSE(about_input(line, "/s/x/line.sgy", "./x/line.sgy"));
}

// The lines about an output are found by its file name, however the
// folder was spelled; the current one is the one written last, across
// the manifests, and of lines of one time the one read last.
TEST(CurrentLine, IsTheLatestAboutTheOutput) {
    std::vector<manifest_entry> entries(5);
    const char* outputs[] = {"out/a.varn", "./out/b.varn", "/s/out/a.varn", "b.varn", "out/a.varn"};
    const std::int64_t times[] = {300, 100, 200, 100, 0};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].output = outputs[i];
        entries[i].recorded_ns = times[i];
    }
    const std::vector<const manifest_entry*> a = lines_about(entries, "a.varn");
    ASSERT_EQ(a.size(), 3U);
    EXPECT_EQ(current_line(a), &entries[0]);  // a later manifest's line, written before
    const std::vector<const manifest_entry*> b = lines_about(entries, "b.varn");
    ASSERT_EQ(b.size(), 2U);
    EXPECT_EQ(current_line(b), &entries[3]);
    EXPECT_EQ(current_line({}), nullptr);
    EXPECT_TRUE(lines_about(entries, "c.varn").empty());
}

}  // namespace
}  // namespace tarnvik
