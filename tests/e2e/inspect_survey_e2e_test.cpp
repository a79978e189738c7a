// tarnvik-inspect DIR: the summary of a survey converted into a folder,
// read from its manifests, after the converter made them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_binary.hpp"
#include "support/segy_builder.hpp"

namespace tarnvik::testing {
namespace {

namespace fs = std::filesystem;

bytes small_segy(int traces) {
    std::vector<segy_trace> list;
    for (int t = 1; t <= traces; ++t) {
        segy_trace trace = make_trace(t, 4, 2000, ibm_samples({0x41100000, 0, 0xC1100000, 0}));
        put_be32(trace.header, 8, 1);
        list.push_back(trace);
    }
    return segy_file({4, 2000, static_cast<int>(traces)}, list);
}

run_result convert(const scratch_dir& dir, const std::vector<std::string>& arguments) {
    run_options options;
    options.arguments = arguments;
    return run_tarnvik(dir.path(), "", options);
}

// A whole survey is summarised with status 0; a failed input, a removed
// output and a cut one each name their input, with status 1, and the
// totals count the outputs as recorded only.
TEST(InspectSurvey, SummarisesTheManifestsOfAFolder) {
    scratch_dir dir;
    write_file(dir / "a.sgy", small_segy(3));
    write_file(dir / "b.sgy", small_segy(5));
    write_file(dir / "c.sgy", small_segy(2));
    ASSERT_EQ(convert(dir, {"-q", "a.sgy", "b.sgy", "c.sgy", "out/"}).status, 0);
    const program_result whole = run_inspect(dir.path(), {"out"});
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(whole.out,
              "Survey in out: 1 manifest\n"
              "Inputs:   3 (3 converted, 0 failed, 0 refused)\n"
              "Traces:   10\n"
              "Bytes:    2560 in the outputs\n"
              "Every input converted once; every output as recorded.\n");
    EXPECT_EQ(whole.err, "");

    write_file(dir / "short.sgy", bytes(10, 0));
    ASSERT_EQ(convert(dir, {"-q", "a.sgy", "b.sgy", "c.sgy", "short.sgy", "out/"}).status, 1);
    fs::remove(dir / "out/a.varn");
    fs::resize_file(dir / "out/b.varn", 100);
    const program_result broken = run_inspect(dir.path(), {"out/"});
    EXPECT_EQ(broken.status, 1) << broken.err;
    EXPECT_EQ(broken.out,
              "Survey in out/: 1 manifest\n"
              "Inputs:   4 (3 converted, 0 failed, 1 refused)\n"
              "Traces:   2\n"
              "Bytes:    512 in the outputs\n"
              "  a.sgy: its output a.varn is missing\n"
              "  b.sgy: its output b.varn is 100 bytes, not 1280\n"
              "  short.sgy: refused: short.sgy cannot be converted: at 10 bytes it is shorter "
              "than a SEG-Y reel header (3600 bytes)\n");
}

// A folder without a manifest is refused as any folder is; options that
// read one file are refused for a survey's; both with status 2.
TEST(InspectSurvey, RefusesAFolderWithoutAManifestAndOneFileOptions) {
    scratch_dir dir;
    fs::create_directory(dir / "empty");
    const program_result none = run_inspect(dir.path(), {"empty"});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "tarnvik-inspect: cannot read empty: not a regular file\n");
    write_file(dir / "a.sgy", small_segy(3));
    ASSERT_EQ(convert(dir, {"-q", "a.sgy", "out/"}).status, 0);
    const program_result headers = run_inspect(dir.path(), {"--headers", "out"});
    EXPECT_EQ(headers.status, 2);
    EXPECT_EQ(headers.out, "");
    EXPECT_EQ(headers.err,
              "tarnvik-inspect: out is a folder: its survey is summarised; the other options "
              "read one file\n");
}

}  // namespace
}  // namespace tarnvik::testing
