// What the survey job's forms share: the state of a file on the disk, the
// checksum of its bytes, the manifest a run holds and adds its lines to,
// the folder a run makes its outputs in, and the run of one input with its
// console text caught for the manifest's reason.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/run_state.hpp"
#include "manifest/manifest.hpp"
#include "survey/plan.hpp"

namespace tarnvik {

// The checksum of a file's bytes from `offset` for `size` bytes, by the
// digest `by`, read through `block`, kept by the caller from one file to
// the next; false when they cannot all be read.
bool checksum_of(const std::string& name, std::int64_t offset, std::int64_t size, checksum_kind by,
                 std::uint64_t& sum, std::vector<std::uint8_t>& block);

// The checksum of what a run that converted wrote, `size` bytes: the
// digest its writer took as they went where it has one, else read back
// from the file `name` from `offset`. False when they cannot be read.
bool checksum_of_written(const run_state& run, const std::string& name, std::int64_t offset,
                         std::int64_t size, std::uint64_t& sum, std::vector<std::uint8_t>& block);

// The text of the manifest file `name`, empty where it cannot be read.
std::string manifest_text_of(const std::string& name);

// Every whole line of the manifest file `name`; none where it cannot be
// read.
std::vector<manifest_entry> read_manifest_file(const std::string& name);

// A manifest a run holds: open for adding lines, locked so that no other
// run of the same manifest works at once, from the run's start to its
// end.
struct held_manifest {
    std::string name;
    int fd = -1;
    std::int64_t size = 0;  // where the next line goes
    int error = 0;          // the system's reason a line could not be added
};

enum class hold_outcome { held, in_use, failed };

// Opens the manifest `name` (made where missing) and locks it. Held, its
// text is read into `text`; a last line cut short (a run killed as it
// wrote it, a full disk) is cut away and said once on standard error, so
// that every line added starts a line of its own. In use: another run
// holds it (nothing said). Failed: said on standard error, with the
// system's reason.
hold_outcome hold_manifest(const std::string& name, held_manifest& held, std::string& text);

// Adds a whole line: all of it, or none (a piece written before the disk
// filled is cut away). False, the reason kept in `held.error`, when it
// cannot be written.
bool add_manifest_line(held_manifest& held, const std::string& line);

// Lets go of a held manifest: its lock, then the file.
void let_go_of_manifest(held_manifest& held);

// The folder a run of the folder form makes its outputs in (see
// run_folder_prefix), held by its lock until the run lets go of it.
struct run_folder {
    std::string path;
    int lock_fd = -1;
};

// Makes the run's folder in `dir` and locks it. 0, or the system's reason.
int make_run_folder(const std::string& dir, run_folder& folder);

// Lets go of the run's folder: removes what is left in it, then it.
void remove_run_folder(run_folder& folder);

// Removes the folders in `dir` of runs that did not end, their locks free;
// those of runs still going are left alone.
void clear_ended_runs(const std::string& dir);

// The text a run wrote to its console, from `from` on; the console of each
// input goes to one scratch file, read back as each input ends.
std::string captured_since(std::FILE* capture, long from);

// The first message of a run's text, without the program's name: why it
// did not convert. A message is one line, but for the line breaks the
// input's name `input` may hold.
std::string reason_in(const std::string& text, const std::string& input);

// A run's text, every line said as the input's: a line the run says
// without the program's name (the dialogue's own words, as "Error during
// data read") gets "tarnvik: INPUT: " before it.
std::string said_of_input(const std::string& text, const std::string& input);

// All storage of one input's run, made afresh for each input: nothing of
// one input's run is left for the next but the bytes of its scratch
// blocks, which a run fills before it reads them.
void start_afresh(run_state& run);

}  // namespace tarnvik
