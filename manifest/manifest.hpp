// The manifest of a survey: one line for each input as its conversion
// ends, JSON Lines, written into the folder of the outputs. A rerun reads
// it to learn what is done, and tarnvik-inspect reads it to summarise the
// survey; both through this one file, which writes and reads the format.
//
// A line is one JSON object of these members, in this order:
//   input           the input's name as given
//   input_path      the input's absolute path, links and "." and ".."
//                   resolved: what a rerun compares, whatever spelling
//                   it is given
//   output          the output's name (DIR/NAME.varn, or the joined OUTPUT)
//   status          "converted", "failed", "refused"; in a joined run's
//                   manifest also "joining", written before an input's
//                   bytes are added from output_offset on
//   traces          traces written
//   records         records begun
//   output_offset   where the input's bytes begin in the output (0 but in
//                   the joined form)
//   output_size     bytes of the input's conversion in the output
//   checksum        the digest of those bytes: "xxh3-64:" and 16 hexadecimal
//                   digits, XXH3 of 64 bits (seed 0); null on a line of no
//                   output; manifests written before hold "fnv1a64:" and
//                   FNV-1a of 64 bits, which are read and verified as they
//                   stand
//   output_inode    the output file's number in its file system once in
//                   place (in the joined form, OUTPUT's after the input's
//                   bytes), and
//   output_mtime_ns its modification time then: a file that still has
//                   both, and the size, is the one this line made
//   input_size      the input's size in bytes when it was converted
//   input_mtime_ns  its modification time, nanoseconds since the epoch
//   options         the options that shape the bytes written, in one form
//                   whatever their order or spelling ("" for none)
//   recorded_ns     when the line was written, nanoseconds since the
//                   epoch: the latest line about an output is its current
//                   one, across the manifests of a folder
//   reason          why it was not converted; "" when it was
// Lines of earlier versions lack input_path, output_inode,
// output_mtime_ns, options and recorded_ns: they are read with those
// unknown (empty, or 0).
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

enum class manifest_status { converted, failed, refused, joining };

// The digest a line's checksum is: lines are written with XXH3.
enum class checksum_kind { xxh3_64, fnv1a64 };

struct manifest_entry {
    std::string input;
    std::string input_path;  // "" on a line of an earlier version
    std::string output;
    manifest_status status = manifest_status::converted;
    std::int64_t traces = 0;
    std::int64_t records = 0;
    std::int64_t output_offset = 0;
    std::int64_t output_size = 0;
    bool has_checksum = true;  // false: null, a line of no output
    checksum_kind checksum_by = checksum_kind::xxh3_64;
    std::uint64_t checksum = 0;
    std::uint64_t output_inode = 0;  // 0: not recorded
    std::int64_t output_mtime_ns = 0;
    std::int64_t input_size = 0;
    std::int64_t input_mtime_ns = 0;
    bool options_known = false;  // false on a line of an earlier version
    std::string options;
    std::int64_t recorded_ns = 0;  // 0: not recorded
    std::string reason;
};

const char* status_name(manifest_status status);

// Appends `text` as a JSON string, in quotes: '"', '\\' and control
// characters escaped, each byte that is not part of a UTF-8 character as
// \udcXX (XX its value), every other byte as it is: valid JSON whatever
// bytes a name holds. The manifest and the inspector's JSON reports write
// their strings through this one escaper.
void append_json_string(std::string& line, std::string_view text);

// A checksum as a manifest line holds it: "xxh3-64:" or "fnv1a64:" and 16
// hexadecimal digits.
std::string checksum_text(checksum_kind by, std::uint64_t sum);

// The entry as one line of the manifest, its line break included.
std::string manifest_line(const manifest_entry& entry);

// Reads one line (without its line break) into `entry`; false when it is
// not a whole line of the manifest (a line cut by a crash, or other text).
[[nodiscard]] bool read_manifest_line(std::string_view line, manifest_entry& entry);

// Every whole line of a manifest's text, in order; the lines that are not
// whole are counted in `unreadable` where it is given. A line written by
// an earlier version right after a line cut short (the two on one line)
// is taken, and the cut piece counted.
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

// A run in the folder makes its outputs in a folder of its own there
// (".tarnvik-run-" and six letters or digits), locked by its file "lock"
// while the run lives, and moves each into its name when it is whole.
// A folder whose lock is free is a run's that did not end.
inline constexpr std::string_view run_folder_prefix = ".tarnvik-run-";
inline constexpr std::string_view run_folder_lock = "lock";
bool is_run_folder_name(std::string_view name);

}  // namespace tarnvik
