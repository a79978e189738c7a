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
    const name_clash none = find_name_clash({"o/a.varn", "o/b.varn", "o/c.varn"});
    EXPECT_FALSE(none.found);
    const name_clash clash =
        find_name_clash({"o/a.varn", "o/b.varn", "o/c.varn", "o/b.varn", "o/a.varn"});
    ASSERT_TRUE(clash.found);
    EXPECT_EQ(clash.first, 1U);
    EXPECT_EQ(clash.second, 3U);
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
    const shard_case cases[] = {
        {"1/1", true, 1, 1},   {"2/4", true, 2, 4},   {"4/4", true, 4, 4},   {"0/4", false, 0, 0},
        {"5/4", false, 0, 0},  {"-1/4", false, 0, 0}, {"2/0", false, 0, 0},  {"2", false, 0, 0},
        {"2/", false, 0, 0},   {"/4", false, 0, 0},   {"2/4x", false, 0, 0}, {"+2/4", false, 0, 0},
        {"2 /4", false, 0, 0}, {"", false, 0, 0},
    };
    for (const shard_case& c : cases) {
        SCOPED_TRACE(c.text);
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
        std::multiset<std::size_t> taken;
        for (int index = 1; index <= count; ++index) {
            for (std::size_t position = 1; position <= 23; ++position) {
                if (in_shard(position, {index, count})) {
                    taken.insert(position);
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
    EXPECT_FALSE(in_shard(4, {1, 4}));
}

// An input is done only when its last line says converted into the same
// output, the output has the size recorded and the input is unchanged.
TEST(DoneBefore, NeedsEveryWitness) {
    manifest_entry converted;
    converted.input = "a.sgy";
    converted.output = "o/a.varn";
    converted.status = manifest_status::converted;
    converted.output_size = 1000;
    converted.input_size = 5000;
    converted.input_mtime_ns = 77;
    const file_state input{true, 5000, 77};
    const file_state output{true, 1000, 0};
    struct done_case {
        const char* what;
        void (*change)(manifest_entry&, file_state& in, file_state& out, std::string& name);
        bool done;
    };
    const done_case cases[] = {
        {"all agree", [](manifest_entry&, file_state&, file_state&, std::string&) {}, true},
        {"failed",
         [](manifest_entry& e, file_state&, file_state&, std::string&) {
             e.status = manifest_status::failed;
         },
         false},
        {"output missing",
         [](manifest_entry&, file_state&, file_state& out, std::string&) { out.exists = false; },
         false},
        {"output cut",
         [](manifest_entry&, file_state&, file_state& out, std::string&) { out.size = 999; },
         false},
        {"output longer",
         [](manifest_entry&, file_state&, file_state& out, std::string&) { out.size = 1001; },
         false},
        {"input grown",
         [](manifest_entry&, file_state& in, file_state&, std::string&) { in.size = 5001; }, false},
        {"input touched",
         [](manifest_entry&, file_state& in, file_state&, std::string&) { in.mtime_ns = 78; },
         false},
        {"input gone",
         [](manifest_entry&, file_state& in, file_state&, std::string&) { in.exists = false; },
         false},
        {"another output",
         [](manifest_entry&, file_state&, file_state&, std::string& name) { name = "p/a.varn"; },
         false},
    };
    for (const done_case& c : cases) {
        SCOPED_TRACE(c.what);
        manifest_entry entry = converted;
        file_state in = input;
        file_state out = output;
        std::string name = "o/a.varn";
        c.change(entry, in, out, name);
        EXPECT_EQ(done_before(&entry, name, in, out), c.done);
    }
    EXPECT_FALSE(done_before(nullptr, "o/a.varn", input, output));
}

// The last line about an input decides: a later failure undoes an earlier
// conversion, and a later conversion a failure.
TEST(DoneBefore, TheLastLineAboutAnInputCounts) {
    std::vector<manifest_entry> entries(4);
    entries[0].input = "a.sgy";
    entries[0].status = manifest_status::converted;
    entries[1].input = "b.sgy";
    entries[2].input = "a.sgy";
    entries[2].status = manifest_status::failed;
    entries[3].input = "b.sgy";
    entries[3].status = manifest_status::converted;
    EXPECT_EQ(last_entry_for(entries, "a.sgy"), &entries[2]);
    EXPECT_EQ(last_entry_for(entries, "b.sgy"), &entries[3]);
    EXPECT_EQ(last_entry_for(entries, "c.sgy"), nullptr);
}

}  // namespace
}  // namespace tarnvik
