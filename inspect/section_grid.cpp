/*
 * Gathers traces one at a time into a fixed grid of cells for a section figure. start_section must
 * come first: it sizes every vector to the grid's maximum once, and the merges below only move
 * data inside those vectors. For each trace, add_to_section opens a column when the last one is
 * full, halves the columns or the rows in place when a limit would be passed, and then adds the
 * trace's finite samples to its column's row sums and counts. Afterwards cell_mean and
 * section_clip read the cells back for drawing.
 */
#include "inspect/section_grid.hpp"

#include <algorithm>
#include <cmath>

#include "inspect/figure_scale.hpp"
#include "samples/sample_conversion.hpp"
#include "samples/sample_loops.hpp"

namespace tarnvik {

namespace {

// Cells are laid out column by column with a stride of section_rows_max, not of the rows in use,
// so merging rows never moves a column: cell(2, 5) is 2 * 1024 + 5 = 2053.
std::size_t cell(std::size_t column, std::size_t row) {
    return column * section_rows_max + row;
}

// Rows needed for `count` samples at the grid's present row height.
std::size_t rows_for(const section_grid& grid, std::size_t count) {
    const auto per_row = static_cast<std::size_t>(grid.samples_per_row);
    // Rounds up, so a partial row still counts: 1001 samples at 2 per row take 501 rows.
    return (count + per_row - 1) / per_row;
}

// Columns 2c and 2c+1 become column c: each column then stands for twice
// as many traces, and the last one is full.
void merge_columns(section_grid& grid) {
    // Called only once all 1024 columns have been begun, so every column has a partner and half is
    // 512.
    const std::size_t half = grid.columns / 2;
    for (std::size_t c = 0; c < half; ++c) {
        const std::size_t a = 2 * c;
        const std::size_t b = 2 * c + 1;
        for (std::size_t r = 0; r < grid.rows; ++r) {
            // Column c is written only after columns 2c and 2c+1 have been read, and every column
            // still to be read lies above c, so going upwards never overwrites a source.
            grid.sums[cell(c, r)] = grid.sums[cell(a, r)] + grid.sums[cell(b, r)];
            grid.counts[cell(c, r)] = grid.counts[cell(a, r)] + grid.counts[cell(b, r)];
        }
        // The SSN or field record number kept is the right-hand column's when a record ends there,
        // as it holds the later traces; otherwise the left-hand one's.
        grid.record_ssn[c] = grid.record_ends[b] != 0 ? grid.record_ssn[b] : grid.record_ssn[a];
        grid.record_ends[c] = grid.record_ends[a] + grid.record_ends[b];
        grid.field_end_number[c] =
            grid.field_ends[b] != 0 ? grid.field_end_number[b] : grid.field_end_number[a];
        grid.field_ends[c] = grid.field_ends[a] + grid.field_ends[b];
        // The low and high of a column with no distances mean nothing, so the other column's are
        // taken as they stand; min and max apply only when both columns hold distances.
        if (grid.distance_counts[a] == 0) {
            grid.distance_lows[c] = grid.distance_lows[b];
            grid.distance_highs[c] = grid.distance_highs[b];
        } else if (grid.distance_counts[b] == 0) {
            grid.distance_lows[c] = grid.distance_lows[a];
            grid.distance_highs[c] = grid.distance_highs[a];
        } else {
            grid.distance_lows[c] = std::min(grid.distance_lows[a], grid.distance_lows[b]);
            grid.distance_highs[c] = std::max(grid.distance_highs[a], grid.distance_highs[b]);
        }
        grid.distance_sums[c] = grid.distance_sums[a] + grid.distance_sums[b];
        grid.distance_counts[c] = grid.distance_counts[a] + grid.distance_counts[b];
    }
    const auto from = static_cast<std::ptrdiff_t>(half);
    const auto cells_from = static_cast<std::ptrdiff_t>(cell(half, 0));
    // The columns from half upwards are cleared for the traces still to come; the SSNs, field
    // record numbers and distance bounds there are not, as the code here and in add_to_section
    // reads them only beside a count that says they were set.
    std::fill(grid.sums.begin() + cells_from, grid.sums.end(), 0.0);
    std::fill(grid.counts.begin() + cells_from, grid.counts.end(), 0u);
    std::fill(grid.record_ends.begin() + from, grid.record_ends.end(), 0u);
    std::fill(grid.field_ends.begin() + from, grid.field_ends.end(), 0u);
    std::fill(grid.distance_sums.begin() + from, grid.distance_sums.end(), 0.0);
    std::fill(grid.distance_counts.begin() + from, grid.distance_counts.end(), 0u);
    grid.columns = half;
    // After a merge the last column, 511, is full, so the next trace opens column 512: in the
    // test, trace 1025 triggers the merge and then becomes the only trace of column 512, giving
    // 513 columns.
    grid.traces_per_column *= 2;
    grid.traces_in_last_column = grid.traces_per_column;
}

// Rows 2r and 2r+1 become row r in every column.
void merge_rows(section_grid& grid) {
    // Rounds up, so an odd last row stands alone: 5 rows become 3, the third made from row 4 only.
    const std::size_t merged = (grid.rows + 1) / 2;
    for (std::size_t c = 0; c < grid.columns; ++c) {
        for (std::size_t r = 0; r < merged; ++r) {
            double sum = grid.sums[cell(c, 2 * r)];
            std::uint32_t count = grid.counts[cell(c, 2 * r)];
            if (2 * r + 1 < grid.rows) {
                sum += grid.sums[cell(c, 2 * r + 1)];
                count += grid.counts[cell(c, 2 * r + 1)];
            }
            grid.sums[cell(c, r)] = sum;
            grid.counts[cell(c, r)] = count;
        }
        // Cells from row merged up to the old row count are cleared so that they read as empty.
        for (std::size_t r = merged; r < grid.rows; ++r) {
            grid.sums[cell(c, r)] = 0;
            grid.counts[cell(c, r)] = 0;
        }
    }
    grid.rows = merged;
    // Each row now holds twice as many samples; rows_for uses this new height for later traces.
    grid.samples_per_row *= 2;
}

}  // namespace

void start_section(section_grid& grid) {
    // Resets every counter and flag to the defaults declared in section_grid before sizing the
    // vectors, so a grid can be started again.
    grid = {};
    grid.sums.assign(section_columns_max * section_rows_max, 0.0);
    grid.counts.assign(section_columns_max * section_rows_max, 0u);
    grid.record_ends.assign(section_columns_max, 0u);
    grid.record_ssn.assign(section_columns_max, 0);
    grid.field_ends.assign(section_columns_max, 0u);
    grid.field_end_number.assign(section_columns_max, 0);
    grid.distance_sums.assign(section_columns_max, 0.0);
    grid.distance_counts.assign(section_columns_max, 0u);
    grid.distance_lows.assign(section_columns_max, 0.0);
    grid.distance_highs.assign(section_columns_max, 0.0);
}

std::size_t add_to_section(section_grid& grid, std::span<const std::uint8_t> sample_bytes,
                           const trace_notes& notes) {
    // Each sample takes output_sample_size bytes; bytes left over after the last whole sample are
    // dropped by the division.
    const std::size_t samples = sample_bytes.size() / output_sample_size;
    // A field record ends with the trace before, in the last column.
    if (grid.traces > 0 && notes.field_record != grid.last_field_record) {
        ++grid.field_ends[grid.columns - 1];
        grid.field_end_number[grid.columns - 1] = grid.last_field_record;
        grid.field_record_varies = true;
    }
    if (grid.traces > 0 && notes.ssn != grid.last_ssn) {
        grid.ssn_varies = true;
    }
    if (grid.traces == 0) {
        // The first trace starts the delay range, so the min and max below compare against a real
        // delay rather than the default 0.
        grid.first_delay = grid.delay_low = grid.delay_high = notes.delay_ms;
    }
    grid.delay_low = std::min(grid.delay_low, notes.delay_ms);
    grid.delay_high = std::max(grid.delay_high, notes.delay_ms);
    // A new column opens for the first trace and whenever the last column holds traces_per_column
    // traces; when all 1024 are in use, merging first frees column 512 to be that new one.
    if (grid.columns == 0 || grid.traces_in_last_column == grid.traces_per_column) {
        if (grid.columns == section_columns_max) {
            merge_columns(grid);
        }
        ++grid.columns;
        grid.traces_in_last_column = 0;
    }
    // Rows halve until this trace fits, in every column, so all columns keep one row height: 2048
    // samples at 1 per row would need 2048 rows, and one merge leaves 1024 rows of 2 samples, as
    // the test shows.
    while (rows_for(grid, samples) > section_rows_max) {
        merge_rows(grid);
    }
    const std::size_t column = grid.columns - 1;
    // row_sums adds this trace's samples into its column's cells, samples_per_row to a cell, and
    // its count of finite samples is what add_to_section returns.
    const std::size_t finite = chosen_loops().row_sums(
        sample_bytes.data(), samples, static_cast<std::size_t>(grid.samples_per_row),
        &grid.sums[cell(column, 0)], &grid.counts[cell(column, 0)]);
    // A record end and its SSN go to the column that holds this trace, unlike a field record end,
    // which is found only at the next trace.
    if (notes.ends_record) {
        ++grid.record_ends[column];
        grid.record_ssn[column] = notes.ssn;
    }
    if (notes.has_distance) {
        // The column's bounds start from its own first distance, and the section's bounds from the
        // first distance in any column, so the default zeros never enter a min or a max.
        const bool first = grid.distance_counts[column] == 0;
        grid.distance_lows[column] =
            first ? notes.distance : std::min(grid.distance_lows[column], notes.distance);
        grid.distance_highs[column] =
            first ? notes.distance : std::max(grid.distance_highs[column], notes.distance);
        grid.distance_sums[column] += notes.distance;
        ++grid.distance_counts[column];
        grid.distance_low =
            grid.any_distance ? std::min(grid.distance_low, notes.distance) : notes.distance;
        grid.distance_high =
            grid.any_distance ? std::max(grid.distance_high, notes.distance) : notes.distance;
        grid.any_distance = true;
    }
    // grid.rows only grows here and only shrinks in merge_rows, so it always covers the longest
    // trace at the present row height.
    grid.rows = std::max(grid.rows, rows_for(grid, samples));
    grid.longest_trace = std::max(grid.longest_trace, samples);
    grid.last_ssn = notes.ssn;
    grid.last_field_record = notes.field_record;
    ++grid.traces_in_last_column;
    ++grid.traces;
    return finite;
}

// Views the floats as their bytes, output_sample_size bytes to a sample, and hands them to the
// byte overload.
std::size_t add_to_section(section_grid& grid, std::span<const float> samples,
                           const trace_notes& notes) {
    // Singles in hand lie in memory as the file holds them (the host's
    // order, sample_conversion.hpp).
    return add_to_section(grid,
                          {reinterpret_cast<const std::uint8_t*>(samples.data()),
                           output_sample_size * samples.size()},
                          notes);
}

bool cell_mean(const section_grid& grid, std::size_t column, std::size_t row, double& mean) {
    const std::uint32_t count = grid.counts[cell(column, row)];
    if (count == 0) {
        return false;
    }
    // A cell no finite sample reached returns false before the division, so an empty cell is never
    // mistaken for a mean of 0.
    mean = grid.sums[cell(column, row)] / count;
    return true;
}

double section_clip(const section_grid& grid, double percentile) {
    std::vector<double> means;
    // Only cells some sample reached are counted, so the empty cells below shorter traces do not
    // pull the percentile towards zero.
    means.reserve(grid.columns * grid.rows);
    for (std::size_t c = 0; c < grid.columns; ++c) {
        for (std::size_t r = 0; r < grid.rows; ++r) {
            double mean = 0;
            if (cell_mean(grid, c, r, mean)) {
                means.push_back(mean);
            }
        }
    }
    // In the test, 99 cells from -5 to 4 and one spike of 1e6 clip at 5 at the 98th percentile and
    // at 1e6 at the 100th.
    double clip = percentile_magnitude(means, percentile);
    // When the percentile falls among zeros, the largest magnitude clips instead, so a few nonzero
    // cells still show; if that too is 0, as for a section of zeros, the result is 1.
    if (clip <= 0 && !means.empty()) {
        clip = *std::max_element(means.begin(), means.end());  // magnitudes after the call
    }
    return clip > 0 ? clip : 1;
}

}  // namespace tarnvik
