// Shot gathers as they come from the field: field records (SEG-Y bytes
// 9-12) of unequal numbers of traces. The command line makes a record of
// each, every trace stating its record's size (VARN word 1), the last
// flagged (word 87), all of one SSN (word 91); the inspector and a survey
// read and write them alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_binary.hpp"
#include "support/segy_builder.hpp"
#include "support/survey_fixtures.hpp"

namespace tarnvik::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t samples = 2;
constexpr std::size_t varn_trace_size = 240 + 4 * samples;

// Traces of 2 two-byte samples in field records of the numbers given, one
// number to a trace; the traces (counted from 1) in `dead` state 0 samples
// and carry none, those in `blank` have headers of zero bytes.
bytes gather(const std::vector<int>& numbers, int traces_per_record,
             const std::vector<int>& dead = {}, const std::vector<int>& blank = {}) {
    std::vector<segy_trace> list;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const int t = static_cast<int>(i) + 1;
        const bool empty = std::find(dead.begin(), dead.end(), t) != dead.end();
        const auto n = static_cast<std::int16_t>(t);
        list.push_back(
            make_trace(t, empty ? 0 : static_cast<int>(samples), 2000,
                       empty ? bytes{} : int16_samples({n, static_cast<std::int16_t>(-n)})));
        put_be32(list.back().header, 8, static_cast<std::uint32_t>(numbers[i]));
        if (std::find(blank.begin(), blank.end(), t) != blank.end()) {
            list.back().header.fill(0);
        }
    }
    return segy_file({static_cast<int>(samples), 2000, traces_per_record, 0, 3}, list);
}

int varn_word(const bytes& output, std::size_t trace, std::size_t word) {
    const std::size_t at = trace * varn_trace_size + 2 * word;
    return static_cast<std::int16_t>(output[at] | output[at + 1] << 8);
}

// Each written trace's word 1, SSN and end-of-record flag.
struct written_trace {
    int channels;
    int ssn;
    int ends;
    bool operator==(const written_trace&) const = default;
};

std::vector<written_trace> written(const bytes& output) {
    std::vector<written_trace> traces;
    EXPECT_EQ(output.size() % varn_trace_size, 0U);
    for (std::size_t t = 0; t < output.size() / varn_trace_size; ++t) {
        traces.push_back(
            {varn_word(output, t, 1), varn_word(output, t, 91), varn_word(output, t, 87)});
    }
    return traces;
}

// The traces of records of the sizes and SSNs given, as written.
std::vector<written_trace> records_of(const std::vector<std::pair<int, int>>& records) {
    std::vector<written_trace> traces;
    for (const auto& [size, ssn] : records) {
        for (int t = 1; t <= size; ++t) {
            traces.push_back({size, ssn, t == size ? 1 : 0});
        }
    }
    return traces;
}

// The traces of records of `size` traces from SSN `ssn` on, `traces` of
// them: the last record, cut short, is not flagged.
std::vector<written_trace> fixed_records(int traces, int size, int ssn) {
    std::vector<written_trace> written;
    for (int t = 0; t < traces; ++t) {
        written.push_back({size, ssn + t / size, (t + 1) % size == 0 ? 1 : 0});
    }
    return written;
}

void PrintTo(const written_trace& t, std::ostream* os) {
    *os << "{" << t.channels << ", " << t.ssn << ", " << t.ends << "}";
}

// Each field record is a record of its own, whatever the reel's count:
// shots of unequal size, a short first one, a number that comes back, a
// dead trace inside a record, a blanked header (which stands in the record
// before it), records of the reel's size that would split them. Their
// SSNs count up from the first field record number, or are the field
// record numbers with --ssn field-records; --channels keeps records of a
// fixed size. The inspector reads the records back as written.
TEST(ShotGathers, EachFieldRecordIsARecord) {
    struct gather_case {
        const char* what;
        bytes file;
        std::vector<std::string> options;
        std::vector<written_trace> expected;
        std::string out;
        std::string err;
        const char* inspected;  // the summary's Records line
    };
    const std::vector<int> shots = [] {
        std::vector<int> numbers;
        for (const auto& [number, size] : {std::pair{2, 10}, {3, 12}, {5, 13}, {8, 26}}) {
            numbers.insert(numbers.end(), static_cast<std::size_t>(size), number);
        }
        return numbers;
    }();
    const gather_case cases[] = {
        {"shots of 10, 12, 13 and 26 traces, the reel saying 61",
         gather(shots, 61),
         {},
         records_of({{10, 2}, {12, 3}, {13, 4}, {26, 5}}),
         "in.sgy: 61 traces converted into out.varn, 4 records, one per field record, of 10 to 26 "
         "traces (SSN 2 to 5); out.varn is 15128 bytes\n",
         "",
         "4 complete, of 10 to 26 traces; the last one is complete"},
        {"the same, SSNs their field record numbers",
         gather(shots, 61),
         {"--ssn", "field-records"},
         records_of({{10, 2}, {12, 3}, {13, 5}, {26, 8}}),
         "in.sgy: 61 traces converted into out.varn, 4 records, one per field record, of 10 to 26 "
         "traces (SSN 2 to 8, their field record numbers); out.varn is 15128 bytes\n",
         "",
         "4 complete, of 10 to 26 traces; the last one is complete"},
        {"the same, merged as --channels says",
         gather(shots, 61),
         {"--channels", "25"},
         fixed_records(61, 25, 2),
         "in.sgy: 61 traces converted into out.varn, 3 records (SSN 2 to 4); out.varn is 15128 "
         "bytes\n",
         "",
         nullptr},
        {"a short first record",
         gather({1, 1, 2, 2, 2, 3, 3, 3}, 3),
         {},
         records_of({{2, 1}, {3, 2}, {3, 3}}),
         "in.sgy: 8 traces converted into out.varn, 3 records, one per field record, of 2 to 3 "
         "traces (SSN 1 to 3); out.varn is 1984 bytes\n",
         "",
         "3 complete, of 2 to 3 traces; the last one is complete"},
        {"a field record number that comes back",
         gather({7, 7, 9, 9, 9, 7}, 0),
         {"--ssn", "field-records"},
         records_of({{2, 7}, {3, 9}, {1, 7}}),
         "in.sgy: 6 traces converted into out.varn, 3 records, one per field record, of 1 to 3 "
         "traces (SSN 7 to 9, their field record numbers); out.varn is 1488 bytes\n",
         "",
         "3 complete, of 1 to 3 traces; the last one is complete"},
        {"a dead trace inside a record",
         gather({4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6}, 4, {6}),
         {},
         records_of({{3, 4}, {3, 5}, {4, 6}}),
         "in.sgy: 10 traces converted into out.varn, 3 records, one per field record, of 3 to 4 "
         "traces (SSN 4 to 6), 1 trace of no samples skipped; out.varn is 2480 bytes\n",
         "",
         "3 complete, of 3 to 4 traces; the last one is complete"},
        {"a blank header where the second record begins",
         gather({4, 4, 4, 5, 5, 6, 6, 6}, 3, {}, {4}),
         {},
         records_of({{4, 4}, {1, 5}, {3, 6}}),
         "in.sgy: 8 traces converted into out.varn, 3 records, one per field record, of 1 to 4 "
         "traces (SSN 4 to 6); out.varn is 1984 bytes\n",
         "tarnvik: in.sgy: trace 4 (byte 4332) has a header of zero bytes, and traces in line "
         "follow it: it is converted with the reel's 2 samples, its header blank\n",
         "3 complete, of 1 to 4 traces; the last one is complete"},
        {"records of the reel's size would split them",
         gather({1, 1, 1, 2, 2}, 2),
         {},
         records_of({{3, 1}, {2, 2}}),
         "in.sgy: 5 traces converted into out.varn, 2 records, one per field record, of 2 to 3 "
         "traces (SSN 1 to 2); out.varn is 1240 bytes\n",
         "",
         "2 complete, of 2 to 3 traces; the last one is complete"},
    };
    for (const gather_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        write_file(dir / "in.sgy", c.file);
        const run_result run = run_with(dir.path(), with(c.options, {"in.sgy", "out.varn"}));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(written(read_file(dir / "out.varn")), c.expected);
        if (c.inspected == nullptr) {
            continue;  // records of a fixed size, the last cut short
        }
        const program_result summary = run_inspect(dir.path(), {"out.varn"});
        EXPECT_NE(summary.out.find(std::string("\nRecords:            ") + c.inspected + "\n"),
                  std::string::npos)
            << summary.out;
    }
}

// The inspector's report of the SEG-Y file shows the records the command
// line writes, and its command line with the defaults written out writes
// them so: no --channels, as no fixed count makes them.
TEST(ShotGathers, TheReportShowsTheRecordsWritten) {
    scratch_dir dir;
    write_file(dir / "in.sgy", gather({1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3}, 6));
    const program_result report = run_inspect(dir.path(), {"in.sgy"});
    EXPECT_NE(report.out.find("On the command line, its defaults written out:\n"
                              "  tarnvik --data-type 0 --distances none --reel-sample-count --ssn "
                              "1 --byte-order big in.sgy OUTPUT\n"
                              "Converted so: 16 traces in 3 records of 4 to 6 traces, one per "
                              "field record\n"),
              std::string::npos)
        << report.out;
    EXPECT_EQ(report.out.find("refuses"), std::string::npos) << report.out;
    const program_result json = run_inspect(dir.path(), {"--json", "in.sgy"});
    EXPECT_NE(json.out.find("\"channels\":null,\"records_per_field_record\":true"),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"records\":3,\"stops\":false,\"record_traces\":{\"low\":4,"
                            "\"high\":6}"),
              std::string::npos)
        << json.out;
}

// More field records than one walk ahead finds at once: 10000 records of
// one and two traces in turn, each its own record, its SSN counted up.
TEST(ShotGathers, ManyRecordsAreFoundAheadInTurn) {
    std::vector<int> numbers;
    std::vector<std::pair<int, int>> records;
    for (int record = 1; record <= 10000; ++record) {
        const int size = record % 2 == 0 ? 2 : 1;
        numbers.insert(numbers.end(), static_cast<std::size_t>(size), record);
        records.emplace_back(size, record);
    }
    scratch_dir dir;
    write_file(dir / "in.sgy", gather(numbers, 0));
    const run_result run = run_with(dir.path(), {"-q", "in.sgy", "out.varn"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(written(read_file(dir / "out.varn")), records_of(records));
}

// A survey makes each input's records as the one-file form does, in a
// folder and joined.
TEST(ShotGathers, ASurveyMakesEachInputsRecords) {
    scratch_dir dir;
    write_file(dir / "a.sgy", gather({1, 1, 2, 2, 2}, 0));
    write_file(dir / "b.sgy", gather({5, 6, 6, 6, 6, 7}, 2));
    for (const std::string name : {"a", "b"}) {
        ASSERT_EQ(run_with(dir.path(), {"-q", name + ".sgy", name + ".varn"}).status, 0);
    }
    const run_result folder = run_with(dir.path(), {"-q", "a.sgy", "b.sgy", "out/"});
    ASSERT_EQ(folder.status, 0) << folder.err;
    EXPECT_EQ(read_file(dir / "out" / "a.varn"), read_file(dir / "a.varn"));
    EXPECT_EQ(read_file(dir / "out" / "b.varn"), read_file(dir / "b.varn"));
    const run_result joined = run_with(dir.path(), {"-q", "a.sgy", "b.sgy", "all.varn"});
    ASSERT_EQ(joined.status, 0) << joined.err;
    bytes both = read_file(dir / "a.varn");
    const bytes b = read_file(dir / "b.varn");
    both.insert(both.end(), b.begin(), b.end());
    EXPECT_EQ(read_file(dir / "all.varn"), both);
}

// A VARN file whose records break what a converter writes is summarised
// with the problems: a complete record of other than the traces its words
// state, a channel count that changes inside a record, a last record of
// more traces than stated. Records cut short by the next SSN are no
// problem where they hold no more than they state.
TEST(ShotGathers, TheInspectorNotesRecordsThatBreakTheirWords) {
    struct varn_case {
        const char* what;
        std::vector<std::array<int, 3>> traces;  // word 1, SSN, end of record
        std::string records;                     // the summary's Records line
        std::vector<std::string> problems;
    };
    const varn_case cases[] = {
        {"records of their own sizes",
         {{2, 1, 0}, {2, 1, 1}, {1, 2, 1}, {3, 3, 0}, {3, 3, 0}, {3, 3, 1}},
         "3 complete, of 1 to 3 traces; the last one is complete",
         {}},
        {"a record of three stating two",
         {{2, 1, 0}, {2, 1, 0}, {2, 1, 1}},
         "1 complete, of 3 traces; the last one is complete",
         {"trace 3 at byte 496 ends a record of SSN 1 that holds 3 traces, where its traces state "
          "2 (word 1)"}},
        {"a record of two stating three",
         {{3, 1, 0}, {3, 1, 1}},
         "1 complete, of 2 traces; the last one is complete",
         {"trace 2 at byte 248 ends a record of SSN 1 that holds 2 traces, where its traces state "
          "3 (word 1)"}},
        {"a channel count that changes inside a record",
         {{2, 1, 0}, {3, 1, 1}},
         "1 complete, of 2 traces; the last one is complete",
         {"trace 2 at byte 248: its channel count (word 1) 3 is not 2, that of its record's first "
          "trace"}},
        {"a last record of more than stated, no flag",
         {{1, 1, 1}, {1, 2, 0}, {1, 2, 0}},
         "1 complete, of 1 trace; the last one is incomplete: 2 traces of SSN 2",
         {"the last record, of SSN 2, holds 2 traces and no end-of-record flag, more than the 1 "
          "its traces state (word 1)"}},
        {"a record cut short by the next SSN, of more than stated",
         {{1, 4, 0}, {1, 4, 0}, {2, 1, 0}, {2, 1, 1}},
         "1 complete, of 2 traces; 1 cut short by the next record's SSN; the last one is complete",
         {"trace 3 at byte 496: the record of SSN 4 before it holds 2 traces, more than the 1 its "
          "traces state (word 1)"}},
        {"a record cut short by the next SSN, as joined conversions leave it",
         {{3, 4, 0}, {3, 4, 0}, {2, 1, 0}, {2, 1, 1}},
         "1 complete, of 2 traces; 1 cut short by the next record's SSN; the last one is complete",
         {}},
    };
    for (const varn_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<bytes> traces;
        for (const auto& [channels, ssn, ends] : c.traces) {
            varn_words w =
                well_formed_words(static_cast<int>(traces.size()) + 1, 2, ssn, ends == 1);
            w[1] = static_cast<std::uint16_t>(channels);
            traces.push_back(varn_trace(w, {1.0F, 2.0F}));
        }
        scratch_dir dir;
        write_file(dir / "in.varn", concat(traces));
        const program_result summary = run_inspect(dir.path(), {"in.varn"});
        EXPECT_NE(summary.out.find("\nRecords:            " + c.records + "\n"), std::string::npos)
            << summary.out;
        std::string problems =
            c.problems.empty() ? "No problems found.\n"
                               : "Problems:           " + std::to_string(c.problems.size()) + "\n";
        for (const std::string& problem : c.problems) {
            problems += "  " + problem + "\n";
        }
        EXPECT_TRUE(summary.out.ends_with(problems)) << summary.out;
        EXPECT_EQ(summary.status, c.problems.empty() ? 0 : 1);
        // The table shows the words as they stand.
        EXPECT_EQ(run_inspect(dir.path(), {"--headers", "in.varn"}).status, 0);
    }
}

}  // namespace
}  // namespace tarnvik::testing
