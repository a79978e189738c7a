// The traces of a section gathered for a figure, in one pass and bounded
// memory: a grid of cells, traces left to right and time downwards. When
// the traces outgrow its columns, neighbouring columns merge and each
// column stands for twice as many traces; when a trace outgrows its rows,
// neighbouring rows merge likewise. A cell holds the mean of its samples.
// Beside the samples each column keeps what the figure marks above and
// across the section: whether a record ends in it, with its SSN, whether a
// field record does, with its number, and the mean source-receiver
// distance of its traces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tarnvik {

inline constexpr std::size_t section_columns_max = 1024;
inline constexpr std::size_t section_rows_max = 1024;

// What a trace brings to the figure besides its samples.
struct trace_notes {
    bool ends_record = false;  // its end-of-record flag is 1
    std::int32_t ssn = 0;
    std::int32_t field_record = 0;  // its field record number, word 5
    std::int32_t delay_ms = 0;      // its delay, word 54
    bool has_distance = false;      // its distance multiplier is not 0
    double distance = 0;
};

struct section_grid {
    // Cell (column c, row r) at c * section_rows_max + r; allocated once.
    std::vector<double> sums;
    std::vector<std::uint32_t> counts;
    // For each column.
    std::vector<std::uint32_t> record_ends;  // records that end in it
    std::vector<std::int32_t> record_ssn;    // the SSN of the last record ending in it
    // Field records that end in it (the next trace has another number),
    // and the number of the last of them.
    std::vector<std::uint32_t> field_ends;
    std::vector<std::int32_t> field_end_number;
    std::vector<double> distance_sums;
    std::vector<std::uint32_t> distance_counts;
    std::vector<double> distance_lows;
    std::vector<double> distance_highs;

    std::size_t columns = 0;  // begun so far
    std::size_t rows = 0;     // reached by some trace
    std::int64_t traces_per_column = 1;
    std::int64_t traces_in_last_column = 0;
    std::int64_t samples_per_row = 1;
    std::int64_t traces = 0;             // added so far
    std::int32_t last_ssn = 0;           // of the last trace added
    bool ssn_varies = false;             // traces of more than one SSN were added
    std::int32_t last_field_record = 0;  // of the last trace added
    bool field_record_varies = false;
    // Delays in milliseconds: the first trace's, and their range.
    std::int32_t first_delay = 0;
    std::int32_t delay_low = 0;
    std::int32_t delay_high = 0;
    std::size_t longest_trace = 0;  // samples
    double distance_low = 0;        // over all traces with a distance
    double distance_high = 0;
    bool any_distance = false;
};

void start_section(section_grid& grid);

// Adds a trace to the right of those before it: its samples as a VARN file
// holds them (IEEE singles, least significant byte first), or in hand.
// Samples that are not finite are left out. Returns how many are finite.
std::size_t add_to_section(section_grid& grid, std::span<const std::uint8_t> sample_bytes,
                           const trace_notes& notes);
std::size_t add_to_section(section_grid& grid, std::span<const float> samples,
                           const trace_notes& notes);

// The mean of a cell's samples; false for a cell no sample reached.
bool cell_mean(const section_grid& grid, std::size_t column, std::size_t row, double& mean);

// The magnitude at the given percentile of the cells' means: drawn full
// black (or full colour), and everything beyond it too, so that a few
// spikes do not wash out the rest. 1 for a section of nothing but zeros.
double section_clip(const section_grid& grid, double percentile);

}  // namespace tarnvik
