// The manifest of a survey: one line for each input as its conversion
// ends, JSON Lines, written into the folder of the outputs. A rerun reads
// it to learn what is done, and tarnvik-inspect reads it to summarise the
// survey; both through this one file, which writes and reads the format.
//
// A line is one JSON object of these members, in this order:
//   input           the input's name as given
//   output          the output's name (DIR/NAME.varn, or the joined OUTPUT)
//   status          "converted", "failed" or "refused"
//   traces          traces written
//   records         records begun
//   output_offset   where the input's bytes begin in the output (0 but in
//                   the joined form)
//   output_size     bytes of the input's conversion in the output
//   checksum        the digest of those bytes: "xxh3-64:" and 16 hexadecimal
//                   digits, XXH3 of 64 bits (seed 0); manifests written
//                   before hold "fnv1a64:" and FNV-1a of 64 bits, which
//                   are read and verified as they stand
//   input_size      the input's size in bytes when it was converted
//   input_mtime_ns  its modification time, nanoseconds since the epoch
//   reason          why it was not converted; "" when it was
// Names are written as they are where they are UTF-8; '"', '\' and
// control characters are escaped as JSON says, and each byte that is not
// part of a UTF-8 character (a Latin-1 name from an old tape) as \udcXX,
// XX its value, 80 to ff: the escape Python gives such a byte of a file
// name, so that os.fsencode(json.loads(line)["input"]) gives the name's
// bytes back. The reader here turns \udc80 to \udcff back into the byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnvik {

enum class manifest_status { converted, failed, refused };

// The digest a line's checksum is: lines are written with XXH3.
enum class checksum_kind { xxh3_64, fnv1a64 };

struct manifest_entry {
    std::string input;
    std::string output;
    manifest_status status = manifest_status::converted;
    std::int64_t traces = 0;
    std::int64_t records = 0;
    std::int64_t output_offset = 0;
    std::int64_t output_size = 0;
    checksum_kind checksum_by = checksum_kind::xxh3_64;
    std::uint64_t checksum = 0;
    std::int64_t input_size = 0;
    std::int64_t input_mtime_ns = 0;
    std::string reason;
};

const char* status_name(manifest_status status);

// Appends `text` as a JSON string, in quotes: '"', '\\' and control
// characters escaped, each byte that is not part of a UTF-8 character as
// \udcXX (XX its value), every other byte as it is: valid JSON whatever
// bytes a name holds. The manifest and the inspector's JSON reports write
// their strings through this one escaper.
void append_json_string(std::string& line, std::string_view text);

// The entry as one line of the manifest, its line break included.
std::string manifest_line(const manifest_entry& entry);

// Reads one line (without its line break) into `entry`; false when it is
// not a whole line of the manifest (a line cut by a crash, or other text).
[[nodiscard]] bool read_manifest_line(std::string_view line, manifest_entry& entry);

// Every whole line of a manifest's text, in order; the lines that are not
// whole are counted in `unreadable` where it is given.
std::vector<manifest_entry> read_manifest_text(std::string_view text,
                                               std::size_t* unreadable = nullptr);

// The manifest's file name in the folder of the outputs: one for a whole
// run, and one for each shard K of N, so that processes sharing a folder
// never write one file together.
inline constexpr std::string_view manifest_prefix = "tarnvik-manifest";
inline constexpr std::string_view manifest_suffix = ".jsonl";
std::string manifest_file_name(int shard, int shards);

// Whether a file name in the folder is one of the manifests.
bool is_manifest_file_name(std::string_view name);

}  // namespace tarnvik
