#include "inspect/section_grid.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace tarnvik {
namespace {

double mean_at(const section_grid& grid, std::size_t column, std::size_t row) {
    double mean = 0;
    EXPECT_TRUE(cell_mean(grid, column, row, mean)) << column << ", " << row;
    return mean;
}

// Past the column limit, neighbouring columns merge: 1025 traces of one
// sample each (the trace's number) leave 513 columns of two traces each;
// record ends and distances merge with them.
TEST(SectionGrid, ColumnsMergeWhenTheTracesOutgrowThem) {
    section_grid grid;
    start_section(grid);
    for (int trace = 1; trace <= 1025; ++trace) {
        const float sample = static_cast<float>(trace);
        trace_notes notes;
        notes.ends_record = trace % 10 == 0;
        notes.ssn = trace / 10;
        notes.has_distance = true;
        notes.distance = trace;
        add_to_section(grid, {&sample, 1}, notes);
    }
    EXPECT_EQ(grid.columns, 513U);
    EXPECT_EQ(grid.traces_per_column, 2);
    EXPECT_EQ(grid.traces, 1025);
    EXPECT_DOUBLE_EQ(mean_at(grid, 0, 0), 1.5);
    EXPECT_DOUBLE_EQ(mean_at(grid, 511, 0), 1023.5);
    EXPECT_DOUBLE_EQ(mean_at(grid, 512, 0), 1025);  // the new column, one trace so far
    // Trace 10 ends record 1 in column 4 (traces 9 and 10).
    EXPECT_EQ(grid.record_ends[4], 1);
    EXPECT_EQ(grid.record_ssn[4], 1);
    EXPECT_EQ(grid.record_ends[3], 0);
    EXPECT_DOUBLE_EQ(grid.distance_sums[4] / grid.distance_counts[4], 9.5);
    EXPECT_DOUBLE_EQ(grid.distance_low, 1);
    EXPECT_DOUBLE_EQ(grid.distance_high, 1025);
}

// A long trace merges the rows of all columns: 1000 samples of 1, then
// 2048 samples of their own numbers (0 to 2047), make 1024 rows of two
// samples each.
TEST(SectionGrid, RowsMergeWhenATraceOutgrowsThem) {
    section_grid grid;
    start_section(grid);
    add_to_section(grid, std::vector<float>(1000, 1.0F), {});
    std::vector<float> numbered(2048);
    for (std::size_t i = 0; i < numbered.size(); ++i) {
        numbered[i] = static_cast<float>(i);
    }
    EXPECT_EQ(add_to_section(grid, numbered, {}), 2048U);
    EXPECT_EQ(grid.samples_per_row, 2);
    EXPECT_EQ(grid.rows, 1024U);
    EXPECT_EQ(grid.longest_trace, 2048U);
    EXPECT_DOUBLE_EQ(mean_at(grid, 0, 499), 1.0);
    double mean = 0;
    EXPECT_FALSE(cell_mean(grid, 0, 500, mean));  // beyond the first trace
    EXPECT_DOUBLE_EQ(mean_at(grid, 1, 0), 0.5);
    EXPECT_DOUBLE_EQ(mean_at(grid, 1, 1023), 2046.5);
    EXPECT_FALSE(cell_mean(grid, 2, 0, mean));  // no third column
    EXPECT_FALSE(grid.any_distance);
}

TEST(SectionGrid, SamplesThatAreNotFiniteAreLeftOut) {
    section_grid grid;
    start_section(grid);
    add_to_section(grid, std::vector<float>{3.0F, std::numeric_limits<float>::infinity()}, {});
    EXPECT_EQ(grid.rows, 2U);
    double mean = 0;
    EXPECT_FALSE(cell_mean(grid, 0, 1, mean));
    EXPECT_DOUBLE_EQ(mean_at(grid, 0, 0), 3.0);
}

// The clip is the percentile of the cells' magnitudes: a spike beyond it
// does not wash out the rest; a section of zeros clips at 1.
TEST(SectionGrid, ClipAtAPercentileOfTheCells) {
    section_grid grid;
    start_section(grid);
    for (int trace = 0; trace < 100; ++trace) {
        const float sample = trace == 50 ? 1e6F : static_cast<float>(trace % 10 - 5);
        add_to_section(grid, {&sample, 1}, {});
    }
    EXPECT_DOUBLE_EQ(section_clip(grid, 98), 5);
    EXPECT_DOUBLE_EQ(section_clip(grid, 100), 1e6);

    section_grid flat;
    start_section(flat);
    add_to_section(flat, std::vector<float>(3, 0.0F), {});
    EXPECT_DOUBLE_EQ(section_clip(flat, 99), 1);
}

}  // namespace
}  // namespace tarnvik
