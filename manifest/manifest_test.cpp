#include "manifest/manifest.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace tarnvik {
namespace {

manifest_entry sample_entry() {
    manifest_entry e;
    e.input = "shots/line 7.sgy";
    e.input_path = "/survey/shots/line 7.sgy";
    e.output = "out/line 7.varn";
    e.status = manifest_status::converted;
    e.traces = 96;
    e.records = 4;
    e.output_offset = 0;
    e.output_size = 1234567;
    e.checksum = 0x0123456789abcdefu;
    e.output_inode = 18446744073709551615u;
    e.output_mtime_ns = 1765600000987654321;
    e.input_size = 987654;
    e.input_mtime_ns = 1765600000123456789;
    e.options_known = true;
    e.options = "--data-type 2 --ssn 500";
    e.recorded_ns = 1765600001000000000;
    return e;
}

// The line as a script reads it: every member, in its order, exactly.
TEST(ManifestLine, WritesEveryMemberInItsOrder) {
    EXPECT_EQ(manifest_line(sample_entry()),
              "{\"input\":\"shots/line 7.sgy\",\"input_path\":\"/survey/shots/line 7.sgy\","
              "\"output\":\"out/line 7.varn\",\"status\":\"converted\",\"traces\":96,"
              "\"records\":4,\"output_offset\":0,\"output_size\":1234567,"
              "\"checksum\":\"xxh3-64:0123456789abcdef\",\"output_inode\":18446744073709551615,"
              "\"output_mtime_ns\":1765600000987654321,\"input_size\":987654,"
              "\"input_mtime_ns\":1765600000123456789,\"options\":\"--data-type 2 --ssn 500\","
              "\"recorded_ns\":1765600001000000000,\"reason\":\"\"}\n");
    // A line of no output has no digest: its checksum is null.
    manifest_entry refused = sample_entry();
    refused.status = manifest_status::refused;
    refused.has_checksum = false;
    const std::string line = manifest_line(refused);
    EXPECT_NE(line.find(",\"checksum\":null,"), std::string::npos) << line;
}

// What is written reads back the same, whatever the names and reasons
// hold: quotes, backslashes, control characters, bytes beyond ASCII.
TEST(ManifestLine, ReadsBackWhatItWrote) {
    struct text_case {
        const char* what;
        std::string input;
        std::string reason;
        manifest_status status;
    };
    const text_case cases[] = {
        {"plain", "a.sgy", "", manifest_status::converted},
        {"quote and backslash", "we\"ird\\name.sgy", "said \"no\"", manifest_status::failed},
        {"control characters", std::string("tab\there\nnew\x01line.sgy"), "x\ty",
         manifest_status::refused},
        {"bytes beyond ASCII", "l\xc3\xa9gende-\xff.sgy", "r\xc3\xa9sum\xc3\xa9",
         manifest_status::failed},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.what);
        manifest_entry written = sample_entry();
        written.input = c.input;
        written.reason = c.reason;
        written.status = c.status;
        written.checksum = 0xfedcba9876543210u;
        written.output_offset = 4096;
        std::string line = manifest_line(written);
        ASSERT_EQ(line.back(), '\n');
        EXPECT_EQ(line.find('\n'), line.size() - 1);  // one line, however the names read
        line.pop_back();
        manifest_entry read;
        ASSERT_TRUE(read_manifest_line(line, read)) << line;
        EXPECT_EQ(read.input, written.input);
        EXPECT_EQ(read.output, written.output);
        EXPECT_EQ(read.status, written.status);
        EXPECT_EQ(read.traces, written.traces);
        EXPECT_EQ(read.records, written.records);
        EXPECT_EQ(read.output_offset, written.output_offset);
        EXPECT_EQ(read.output_size, written.output_size);
        EXPECT_EQ(read.checksum, written.checksum);
        EXPECT_EQ(read.input_size, written.input_size);
        EXPECT_EQ(read.input_mtime_ns, written.input_mtime_ns);
        EXPECT_EQ(read.reason, written.reason);
        EXPECT_EQ(read.input_path, written.input_path);
        EXPECT_EQ(read.output_inode, written.output_inode);
        EXPECT_EQ(read.output_mtime_ns, written.output_mtime_ns);
        EXPECT_TRUE(read.options_known);
        EXPECT_EQ(read.options, written.options);
        EXPECT_EQ(read.recorded_ns, written.recorded_ns);
        EXPECT_TRUE(read.has_checksum);
    }
}

// A line of an earlier version, without the members that tell identity,
// options and time, reads with them unknown; a null checksum reads on a
// line of no output only.
TEST(ManifestLine, ReadsLinesOfEarlierVersionsAndNullChecksums) {
    manifest_entry read;
    ASSERT_TRUE(read_manifest_line(
        "{\"input\":\"a.sgy\",\"output\":\"out/a.varn\",\"status\":\"converted\",\"traces\":4,"
        "\"records\":2,\"output_offset\":0,\"output_size\":1056,"
        "\"checksum\":\"xxh3-64:0123456789abcdef\",\"input_size\":1900,"
        "\"input_mtime_ns\":17,\"reason\":\"\"}",
        read));
    EXPECT_EQ(read.input_path, "");
    EXPECT_FALSE(read.options_known);
    EXPECT_EQ(read.output_inode, 0U);
    EXPECT_EQ(read.recorded_ns, 0);
    EXPECT_TRUE(read.has_checksum);

    ASSERT_TRUE(
        read_manifest_line("{\"input\":\"a\",\"output\":\"b\",\"status\":\"refused\","
                           "\"output_size\":0,\"checksum\":null,\"options\":\"\"}",
                           read));
    EXPECT_FALSE(read.has_checksum);
    EXPECT_TRUE(read.options_known);
    EXPECT_FALSE(
        read_manifest_line("{\"input\":\"a\",\"output\":\"b\",\"status\":\"converted\","
                           "\"output_size\":10,\"checksum\":null}",
                           read));
    ASSERT_TRUE(
        read_manifest_line("{\"input\":\"a\",\"output\":\"b\",\"status\":\"joining\","
                           "\"output_offset\":96,\"output_size\":0,\"checksum\":null}",
                           read));
    EXPECT_EQ(read.status, manifest_status::joining);
    EXPECT_EQ(read.output_offset, 96);
}

// A name's bytes in a JSON string: UTF-8 characters as they are, each byte
// that is not part of one as \udcXX, so that strict JSON readers take the
// line; the reader gives every byte back.
TEST(JsonString, EscapesEachByteThatIsNotUtf8) {
    struct byte_case {
        const char* what;
        std::string text;
        std::string json;  // between the quotes
    };
    const byte_case cases[] = {
        {"ASCII", "line 7.sgy", "line 7.sgy"},
        {"two-byte character", "l\xc3\xa9gende", "l\xc3\xa9gende"},
        {"three-byte character", "\xe2\x82\xac", "\xe2\x82\xac"},
        {"four-byte character", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"last before the surrogates", "\xed\x9f\xbf", "\xed\x9f\xbf"},
        {"last character of all", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
        {"Latin-1 byte", "l\xe9gende.sgy", "l\\udce9gende.sgy"},
        {"lone continuation byte",
         "a\x80"
         "b",
         "a\\udc80b"},
        {"sequence cut by an ASCII byte", "\xe2\x82x", "\\udce2\\udc82x"},
        {"sequence cut by the end", "ab\xf0\x9f\x98", "ab\\udcf0\\udc9f\\udc98"},
        {"two-byte overlong", "\xc0\xaf", "\\udcc0\\udcaf"},
        {"three-byte overlong", "\xe0\x80\xaf", "\\udce0\\udc80\\udcaf"},
        {"four-byte overlong", "\xf0\x8f\xbf\xbf", "\\udcf0\\udc8f\\udcbf\\udcbf"},
        {"surrogate encoded in UTF-8", "\xed\xa0\x80", "\\udced\\udca0\\udc80"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\udcf4\\udc90\\udc80\\udc80"},
        {"bytes 80 and FF", "\x80\xff", "\\udc80\\udcff"},
        {"a character after a stray byte", "\xff\xc3\xa9", "\\udcff\xc3\xa9"},
        {"beside JSON's own escapes", "\x01\xe9\"\\", "\\u0001\\udce9\\\"\\\\"},
    };
    for (const byte_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string json;
        append_json_string(json, c.text);
        EXPECT_EQ(json, "\"" + c.json + "\"");
        manifest_entry written = sample_entry();
        written.input = c.text;
        written.reason = c.text;
        std::string line = manifest_line(written);
        line.pop_back();
        manifest_entry read;
        ASSERT_TRUE(read_manifest_line(line, read)) << line;
        EXPECT_EQ(read.input, c.text);
        EXPECT_EQ(read.reason, c.text);
    }
}

// The reader takes the \u escapes other writers use (a script's JSON
// library rewriting a manifest escapes every character beyond ASCII):
// characters, pairs of surrogates, and \udc80 to \udcff as the byte. A
// lone surrogate of any other value stands for nothing: the line is not
// taken.
TEST(JsonString, ReadsEscapesOfOtherWriters) {
    struct escape_case {
        const char* what;
        std::string json;  // the input's string, between the quotes
        bool whole;
        std::string name;
    };
    const escape_case cases[] = {
        {"two-byte character", "l\\u00e9gende", true, "l\xc3\xa9gende"},
        {"three-byte character", "\\u20ac", true, "\xe2\x82\xac"},
        {"pair of surrogates", "\\ud83d\\ude00", true, "\xf0\x9f\x98\x80"},
        {"pair of surrogates, capitals", "\\uD83D\\uDE00", true, "\xf0\x9f\x98\x80"},
        {"escaped bytes", "\\udc80\\udcE9\\udcff", true, "\x80\xe9\xff"},
        {"high surrogate then escaped byte", "\\ud800\\udc80", true, "\xf0\x90\x82\x80"},
        {"lone low surrogate below 80", "\\udc41", false, ""},
        {"lone low surrogate beyond ff", "\\udd00", false, ""},
        {"lone high surrogate", "\\ud83d", false, ""},
        {"high surrogate then a letter", "\\ud83dx", false, ""},
        {"high surrogate then no surrogate", "\\ud83d\\u0041", false, ""},
        {"short escape", "\\udc8", false, ""},
    };
    for (const escape_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string line = "{\"input\":\"" + c.json +
                                 "\",\"output\":\"b\",\"status\":\"failed\",\"output_size\":0,"
                                 "\"checksum\":\"fnv1a64:cbf29ce484222325\"}";
        manifest_entry read;
        EXPECT_EQ(read_manifest_line(line, read), c.whole) << line;
        if (c.whole) {
            EXPECT_EQ(read.input, c.name);
        }
    }
}

// Lines another writer spaced or extended read too; lines that are not
// whole, or hold a wrong value, do not.
TEST(ManifestLine, TellsWholeLinesFromOthers) {
    struct line_case {
        const char* what;
        std::string line;
        bool whole;
    };
    std::string good = manifest_line(sample_entry());
    good.pop_back();
    const line_case cases[] = {
        {"as written", good, true},
        {"spaced, with a member of its own",
         "{ \"input\" : \"a\", \"output\":\"b\", \"status\":\"failed\", \"host\":\"n1\","
         " \"output_size\": 0, \"checksum\":\"fnv1a64:cbf29ce484222325\", \"traces\":-1 }",
         true},
        {"cut short", good.substr(0, good.size() / 2), false},
        {"last brace missing", good.substr(0, good.size() - 1), false},
        {"unknown status",
         "{\"input\":\"a\",\"output\":\"b\",\"status\":\"done\",\"output_size\":0,"
         "\"checksum\":\"fnv1a64:cbf29ce484222325\"}",
         false},
        {"checksum of 15 digits",
         "{\"input\":\"a\",\"output\":\"b\",\"status\":\"failed\",\"output_size\":0,"
         "\"checksum\":\"fnv1a64:cbf29ce48422232\"}",
         false},
        {"no output size",
         "{\"input\":\"a\",\"output\":\"b\",\"status\":\"failed\","
         "\"checksum\":\"fnv1a64:cbf29ce484222325\"}",
         false},
        {"a number as text",
         "{\"input\":\"a\",\"output\":\"b\",\"status\":\"failed\",\"output_size\":\"12\","
         "\"checksum\":\"fnv1a64:cbf29ce484222325\"}",
         false},
        {"a digest of another kind",
         "{\"input\":\"a\",\"output\":\"b\",\"status\":\"failed\",\"output_size\":0,"
         "\"checksum\":\"md5-64:cbf29ce484222325\"}",
         false},
        {"text after the object", good + "x", false},
        {"members of other kinds, passed over",
         "{\"input\":\"a\",\"output\":\"b\",\"status\":\"failed\",\"output_size\":0,"
         "\"checksum\":null,\"kept\":true,\"hosts\":[\"n1\",{\"cpus\":2}],\"load\":-1.5e3,"
         "\"more\":{\"a\":[]},\"none\":false}",
         true},
        {"a member passed over that is no value",
         "{\"input\":\"a\",\"output\":\"b\",\"status\":\"failed\",\"output_size\":0,"
         "\"checksum\":null,\"kept\":[1,}",
         false},
        {"not an object", "converted a.sgy", false},
    };
    for (const line_case& c : cases) {
        SCOPED_TRACE(c.what);
        manifest_entry read;
        EXPECT_EQ(read_manifest_line(c.line, read), c.whole) << c.line;
    }
}

// A line names its digest's kind: lines of this version are XXH3, and
// the FNV-1a lines of manifests written before read back as FNV-1a, so
// that --verify checks them by the digest they hold.
TEST(ManifestLine, ReadsTheKindOfItsDigest) {
    for (const checksum_kind by : {checksum_kind::xxh3_64, checksum_kind::fnv1a64}) {
        manifest_entry written = sample_entry();
        written.checksum_by = by;
        std::string line = manifest_line(written);
        EXPECT_NE(
            line.find(by == checksum_kind::xxh3_64 ? "\"checksum\":\"xxh3-64:0123456789abcdef\""
                                                   : "\"checksum\":\"fnv1a64:0123456789abcdef\""),
            std::string::npos)
            << line;
        line.pop_back();
        manifest_entry read;
        read.checksum_by =
            by == checksum_kind::xxh3_64 ? checksum_kind::fnv1a64 : checksum_kind::xxh3_64;
        ASSERT_TRUE(read_manifest_line(line, read));
        EXPECT_EQ(read.checksum_by, by);
        EXPECT_EQ(read.checksum, written.checksum);
    }
}

// A manifest's text: the whole lines in order; a last line cut by a crash
// (no line break) and stray text are counted, not taken.
TEST(ManifestText, TakesWholeLinesAndCountsTheRest) {
    manifest_entry a = sample_entry();
    a.input = "a.sgy";
    manifest_entry b = sample_entry();
    b.input = "b.sgy";
    b.status = manifest_status::failed;
    const std::string cut = manifest_line(a);
    const std::string text =
        manifest_line(a) + "\n" + "garbage\n" + manifest_line(b) + cut.substr(0, cut.size() - 1);
    std::size_t unreadable = 99;
    const std::vector<manifest_entry> entries = read_manifest_text(text, &unreadable);
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries[0].input, "a.sgy");
    EXPECT_EQ(entries[1].input, "b.sgy");
    EXPECT_EQ(entries[1].status, manifest_status::failed);
    EXPECT_EQ(unreadable, 2U);

    // A line ended the DOS way reads.
    const std::string dos = manifest_line(a);
    EXPECT_EQ(read_manifest_text(dos.substr(0, dos.size() - 1) + "\r\n").size(), 1U);

    // An earlier version wrote its next line right after a cut one: the
    // whole line at its end is taken, the cut piece counted.
    std::size_t cut_pieces = 0;
    const std::vector<manifest_entry> joined =
        read_manifest_text(cut.substr(0, cut.size() / 2) + manifest_line(b), &cut_pieces);
    ASSERT_EQ(joined.size(), 1U);
    EXPECT_EQ(joined[0].input, "b.sgy");
    EXPECT_EQ(cut_pieces, 1U);
}

// One manifest for a whole run, one for each shard; the names read back
// as manifests, others do not.
TEST(ManifestFileName, NamesEachShardsOwn) {
    EXPECT_EQ(manifest_file_name(1, 1), "tarnvik-manifest.jsonl");
    EXPECT_EQ(manifest_file_name(2, 4), "tarnvik-manifest.2-of-4.jsonl");
    EXPECT_EQ(manifest_file_name(4, 4), "tarnvik-manifest.4-of-4.jsonl");
    struct name_case {
        const char* name;
        bool manifest;
    };
    const name_case cases[] = {
        {"tarnvik-manifest.jsonl", true},
        {"tarnvik-manifest.2-of-4.jsonl", true},
        {"tarnvik-manifest.12-of-12.jsonl", true},
        {"tarnvik-manifest.5-of-4.jsonl", false},
        {"tarnvik-manifest.0-of-4.jsonl", false},
        {"tarnvik-manifest.2-of-.jsonl", false},
        {"tarnvik-manifest.2of4.jsonl", false},
        {"tarnvik-manifest.jsonl.part", false},
        {"line7.varn", false},
        {"tarnvik-manifest", false},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_manifest_file_name(c.name), c.manifest);
    }
}

}  // namespace
}  // namespace tarnvik
