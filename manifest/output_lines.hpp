// The lines of a survey folder's manifests about one output, and what
// they say of the file under its name: which line is the current one,
// whether the file is the one a line made, and whether a line is about a
// given input as it stands now. Both the survey job and tarnvik-inspect
// judge a folder by these rules; pure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "manifest/manifest.hpp"

namespace tarnvik {

// A file under a name as it stands on the disk now.
struct file_state {
    bool exists = false;
    bool regular = false;  // a regular file, named as itself (no symbolic link)
    std::int64_t size = 0;
    std::int64_t mtime_ns = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// An input as it stands: links followed to the file.
file_state state_of(const std::string& name);

// What stands under an output's name, the name itself: a symbolic link
// there exists, and is no regular file.
file_state state_at(const std::string& name);

// The last part of a path: the file's name in its folder.
std::string_view file_name_of(std::string_view path);

// The lines among `entries` about the output of the file name `name` in
// the folder, in the order read.
std::vector<const manifest_entry*> lines_about(const std::vector<manifest_entry>& entries,
                                               std::string_view name);

// The current line among `lines`: the one written last, by its time; of
// lines of one time (or of earlier versions, with none), the one read
// last. nullptr where there is none.
const manifest_entry* current_line(const std::vector<const manifest_entry*>& lines);

// Whether the file under the output's name is the one `line` made: it
// says converted, and the file has the number in its file system, the
// modification time and the size the line recorded once it was in place.
// Not the file system's device: a folder shared by machines shows one
// file under different devices.
bool made_by(const manifest_entry& line, const file_state& output_now);

// Whether `line` is about the input whose resolved path is `input_path`
// (given as `input`): by that path; a line of an earlier version, which
// recorded none, by the name as given.
bool about_input(const manifest_entry& line, std::string_view input_path, std::string_view input);

// Whether the input has the size and modification time `line` recorded.
bool input_unchanged(const manifest_entry& line, const file_state& input_now);

}  // namespace tarnvik
