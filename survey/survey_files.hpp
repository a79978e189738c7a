// What the survey job's forms share: the state of a file on the disk, the
// checksum of its bytes, and the run of one input with its console text
// caught for the manifest's reason.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/run_state.hpp"
#include "manifest/manifest.hpp"
#include "survey/plan.hpp"

namespace tarnvik {

// A regular file's size and modification time; `exists` is false for
// anything else.
file_state state_of(const std::string& name);

// The checksum of a file's bytes from `offset` for `size` bytes, by the
// digest `by`, read through `block`, kept by the caller from one file to
// the next; false when they cannot all be read.
inline constexpr std::size_t checksum_block_size = std::size_t{1} << 20;
bool checksum_of(const std::string& name, std::int64_t offset, std::int64_t size, checksum_kind by,
                 std::uint64_t& sum, std::vector<std::uint8_t>& block);

// The checksum of what a run that converted wrote, `size` bytes: the
// digest its writer took as they went where it has one, else read back
// from the file `name` from `offset`. False when they cannot be read.
bool checksum_of_written(const run_state& run, const std::string& name, std::int64_t offset,
                         std::int64_t size, std::uint64_t& sum, std::vector<std::uint8_t>& block);

// Every whole line of the manifest file `name`; none where it cannot be
// read.
std::vector<manifest_entry> read_manifest_file(const std::string& name);

// Opens the manifest `name` for adding lines and holds it locked, so that
// no other run of the same manifest works at once: the open file, or
// nullptr, with `in_use` set where another run holds it (nothing said) and
// cleared where it cannot be opened (said on standard error).
std::FILE* hold_manifest(const std::string& name, bool& in_use);

// Lets go of a manifest hold_manifest gave: its lock, then the file. False
// when a line could not be written to it.
bool let_go_of_manifest(std::FILE* manifest);

// The text a run wrote to its console, from `from` on; the console of each
// input goes to one scratch file, read back as each input ends.
std::string captured_since(std::FILE* capture, long from);

// The first line of a run's text, without the program's name: why it did
// not convert.
std::string reason_in(const std::string& text);

// All storage of one input's run, made afresh for each input: nothing of
// one input's run is left for the next but the bytes of its scratch
// blocks, which a run fills before it reads them.
void start_afresh(run_state& run);

}  // namespace tarnvik
