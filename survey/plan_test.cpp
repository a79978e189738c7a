/*
 * Tests the run planner table by table, tracing each case with SCOPED_TRACE so a failure names it.
 * Cases cover output naming, clash finding, shard parsing and coverage, and done or refused
 * detection. The done and refusal tests start from one agreeing manifest line and agreeing file
 * states, then alter a single witness per case, so each comparison is shown to matter on its own.
 */
#include "survey/plan.hpp"

#include <gtest/gtest.h>

#include <set>

namespace tarnvik {
namespace {

// NAME is the file name without its last extension, in DIR, whatever
// folder the input lies in.
TEST(OutputName, IsTheNameWithoutItsLastExtension) {
    struct name_case {
        const char* input;
        const char* dir;
        const char* output;
    };
    // Only the file name after the last slash loses its last extension: "a.b.sgy" keeps "a.b", the
    // dot in "dir.d" is ignored, ".sgy" keeps its leading dot and "x." drops the trailing one.
    const name_case cases[] = {
        {"line7.sgy", "out", "out/line7.varn"},
        {"shots/line7.segy", "out/", "out/line7.varn"},
        {"/data/a.b.sgy", "/srv/varn", "/srv/varn/a.b.varn"},
        {"tape12", "out", "out/tape12.varn"},
        {"dir.d/tape12", "out", "out/tape12.varn"},
        {".sgy", "out", "out/.sgy.varn"},
        {"x.", "out", "out/x.varn"},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(output_name_for(c.input, c.dir), c.output);
    }
}

// Two inputs that give one output are found, by their positions; distinct
// ones are not.
TEST(OutputName, FindsTheFirstTwoThatClash) {
    // Three distinct outputs give no clash, so found stays false.
    const name_clash none = find_name_clash({"o/a.varn", "o/b.varn", "o/c.varn"});
    EXPECT_FALSE(none.found);
    // b repeats at 3 before a repeats at 4, so the pair reported is 1 and 3, not 0 and 4.
    const name_clash clash =
        find_name_clash({"o/a.varn", "o/b.varn", "o/c.varn", "o/b.varn", "o/a.varn"});
    ASSERT_TRUE(clash.found);
    EXPECT_EQ(clash.first, 1U);
    EXPECT_EQ(clash.second, 3U);
    // Different folders and extensions can still meet: both names give o/line.varn.
    const name_clash from_names =
        find_name_clash({output_name_for("x/line.sgy", "o"), output_name_for("y/line.segy", "o")});
    EXPECT_TRUE(from_names.found);
}

TEST(Shard, ReadsKOfNAndRefusesTheRest) {
    struct shard_case {
        const char* text;
        bool good;
        int index;
        int count;
    };
    // "-1/4" parses but falls below 1, and "2/0" fails index <= count. "2", "2/" and "/4" lack a
    // number or the slash, and "2/4x" leaves text after the count.
    const shard_case cases[] = {
        {"1/1", true, 1, 1},   {"2/4", true, 2, 4},   {"4/4", true, 4, 4},   {"0/4", false, 0, 0},
        {"5/4", false, 0, 0},  {"-1/4", false, 0, 0}, {"2/0", false, 0, 0},  {"2", false, 0, 0},
        {"2/", false, 0, 0},   {"/4", false, 0, 0},   {"2/4x", false, 0, 0}, {"+2/4", false, 0, 0},
        {"2 /4", false, 0, 0}, {"", false, 0, 0},
    };
    for (const shard_case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting from 7/9, which no case expects, shows whether a refused text left the shard
        // untouched.
        shard s{7, 9};
        EXPECT_EQ(parse_shard(c.text, s), c.good);
        if (c.good) {
            EXPECT_EQ(s.index, c.index);
            EXPECT_EQ(s.count, c.count);
        } else {
            EXPECT_EQ(s.index, 7);  // left as it was
        }
    }
}

// The shards of N take every position exactly once; shard K takes the
// positions K, K+N, K+2N ...
TEST(Shard, SharesTheListWithoutOverlap) {
    for (int count = 1; count <= 5; ++count) {
        SCOPED_TRACE(count);
        // A multiset keeps repeats, so 23 entries with 23 distinct values means each of positions
        // 1 to 23 was taken by exactly one shard.
        std::multiset<std::size_t> taken;
        for (int index = 1; index <= count; ++index) {
            for (std::size_t position = 1; position <= 23; ++position) {
                if (in_shard(position, {index, count})) {
                    taken.insert(position);
                    // Every position taken by shard K is K plus a multiple of N; for example, 7
                    // lands in shard 3 of 4.
                    EXPECT_EQ((position - static_cast<std::size_t>(index)) %
                                  static_cast<std::size_t>(count),
                              0U);
                }
            }
        }
        EXPECT_EQ(taken.size(), 23U);
        EXPECT_EQ(std::set<std::size_t>(taken.begin(), taken.end()).size(), 23U);
    }
    EXPECT_TRUE(in_shard(1, {1, 4}));
    EXPECT_TRUE(in_shard(5, {1, 4}));
    EXPECT_TRUE(in_shard(4, {4, 4}));
    // 4 % 4 is 0 while 1 % 4 is 1, so position 4 belongs to the last shard, not the first.
    EXPECT_FALSE(in_shard(4, {1, 4}));
}

// An input is done only when the current line about its output says it
// was converted from this input, unchanged since, with the same options,
// into the very file that stands under the output's name.
TEST(DoneBefore, NeedsEveryWitness) {
    // The entry records input size 5000 at time 77 and output size 1000 at time 900 with inode 41.
    // The file states built below carry the same numbers, so the baseline counts as done.
    manifest_entry converted;
    converted.input = "a.sgy";
    converted.input_path = "/s/a.sgy";
    converted.output = "o/a.varn";
    converted.status = manifest_status::converted;
    converted.output_size = 1000;
    converted.output_inode = 41;
    converted.output_mtime_ns = 900;
    converted.input_size = 5000;
    converted.input_mtime_ns = 77;
    converted.options_known = true;
    converted.options = "--ssn 5";
    const file_state input{true, true, 5000, 77, 3, 12};
    const file_state output{true, true, 1000, 900, 3, 41};
    struct done_case {
        const char* what;
        // Each case edits its own copy of the baseline through this function pointer; captureless
        // lambdas convert to it.
        void (*change)(manifest_entry&, file_state& in, file_state& out);
        bool done;
    };
    // Only the device may differ and still count as done. A size off by one either way, another
    // inode, a newer time, a non-regular file or a recorded inode of 0 each undo it.
    const done_case cases[] = {
        {"all agree", [](manifest_entry&, file_state&, file_state&) {}, true},
        {"on another device, as from another machine",
         [](manifest_entry&, file_state&, file_state& out) { out.device = 9; }, true},
        {"failed",
         [](manifest_entry& e, file_state&, file_state&) { e.status = manifest_status::failed; },
         false},
        {"output missing",
         [](manifest_entry&, file_state&, file_state& out) { out.exists = false; }, false},
        {"output cut", [](manifest_entry&, file_state&, file_state& out) { out.size = 999; },
         false},
        {"output longer", [](manifest_entry&, file_state&, file_state& out) { out.size = 1001; },
         false},
        {"output another file",
         [](manifest_entry&, file_state&, file_state& out) { out.inode = 42; }, false},
        {"output written since",
         [](manifest_entry&, file_state&, file_state& out) { out.mtime_ns = 901; }, false},
        {"output a link",
         [](manifest_entry&, file_state&, file_state& out) { out.regular = false; }, false},
        {"no file number recorded",
         [](manifest_entry& e, file_state&, file_state&) { e.output_inode = 0; }, false},
        {"input grown", [](manifest_entry&, file_state& in, file_state&) { in.size = 5001; },
         false},
        {"input touched", [](manifest_entry&, file_state& in, file_state&) { in.mtime_ns = 78; },
         false},
        {"input gone", [](manifest_entry&, file_state& in, file_state&) { in.exists = false; },
         false},
        {"another input",
         [](manifest_entry& e, file_state&, file_state&) { e.input_path = "/t/a.sgy"; }, false},
        {"other options", [](manifest_entry& e, file_state&, file_state&) { e.options = ""; },
         false},
        {"options not recorded",
         [](manifest_entry& e, file_state&, file_state&) {
             // The options string still matches the one asked for, so the false options_known flag
             // alone must reject.
             e.options_known = false;
             e.options = "--ssn 5";
         },
         false},
    };
    for (const done_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh copies per case keep one case's change from leaking into the next.
        manifest_entry entry = converted;
        file_state in = input;
        file_state out = output;
        c.change(entry, in, out);
        // Named another way, the input is the same one: its path decides.
        EXPECT_EQ(done_before(&entry, "/s/a.sgy", "./a.sgy", in, "--ssn 5", out), c.done);
    }
    // With no line at all, nothing was made, so the input is never done.
    EXPECT_FALSE(done_before(nullptr, "/s/a.sgy", "a.sgy", input, "--ssn 5", output));
}

// A refusal is recorded once for an unchanged input: another reason,
// other options, a changed input or a later conversion record it again.
TEST(RefusalRecorded, OnlyTheSameRefusalOfTheSameInput) {
    // Reason, options, input path, input size and status are varied one at a time against this
    // refusal.
    manifest_entry refused;
    refused.input_path = "/s/a.sgy";
    refused.status = manifest_status::refused;
    refused.input_size = 10;
    refused.input_mtime_ns = 5;
    refused.options_known = true;
    refused.reason = "a.sgy cannot be converted: too short";
    const file_state input{true, true, 10, 5, 1, 2};
    EXPECT_TRUE(refusal_recorded(&refused, "/s/a.sgy", "a.sgy", input, "", refused.reason));
    EXPECT_FALSE(refusal_recorded(&refused, "/s/a.sgy", "a.sgy", input, "", "another"));
    EXPECT_FALSE(refusal_recorded(&refused, "/s/a.sgy", "a.sgy", input, "--ssn 1", refused.reason));
    EXPECT_FALSE(refusal_recorded(&refused, "/s/b.sgy", "a.sgy", input, "", refused.reason));
    // Size 11 against the recorded 10 is a changed input, so the refusal would be recorded again.
    EXPECT_FALSE(refusal_recorded(&refused, "/s/a.sgy", "a.sgy", {true, true, 11, 5, 1, 2}, "",
                                  refused.reason));
    // The same details under a failed status are not a refusal.
    refused.status = manifest_status::failed;
    EXPECT_FALSE(refusal_recorded(&refused, "/s/a.sgy", "a.sgy", input, "", refused.reason));
    EXPECT_FALSE(refusal_recorded(nullptr, "/s/a.sgy", "a.sgy", input, "", refused.reason));
}

}  // namespace
}  // namespace tarnvik
