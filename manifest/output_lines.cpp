/*
 * Reads what stands under a name from the system and matches a survey manifest's lines against it.
 * state_of and state_at both go through identity_of_name, and state_at also asks whether the name
 * is a symbolic link, so that a link never counts as regular. lines_about gathers an output's
 * lines by the last part of each line's path, and current_line picks one of them. made_by and
 * input_unchanged then compare the size, time and inode a line recorded with a file_state taken
 * now.
 */
#include "manifest/output_lines.hpp"

#include "platform/system.hpp"

namespace tarnvik {

file_state state_of(const std::string& name) {
    // The system's own figures: the modification time to the nanosecond,
    // where the library's clock may keep whole seconds only (Windows).
    const file_identity found = identity_of_name(name.c_str());
    // A missing name or a file that is not regular gives the all-zero state, and with exists false
    // both made_by and input_unchanged fail on it.
    if (!found.exists || !found.regular) {
        return {};
    }
    file_state state;
    state.exists = true;
    state.regular = true;
    state.size = found.size;
    state.mtime_ns = found.modified_ns;
    state.device = found.device;
    state.inode = found.inode;
    return state;
}

file_state state_at(const std::string& name) {
    const file_identity found = identity_of_name(name.c_str());
    const bool link = is_symbolic_link(name.c_str());
    file_state state;
    // A link whose target is missing still counts as existing, because something stands under the
    // name.
    state.exists = found.exists || link;
    state.regular = found.exists && found.regular && !link;
    state.size = found.size;
    state.mtime_ns = found.modified_ns;
    state.device = found.device;
    state.inode = found.inode;
    return state;
}

std::string_view file_name_of(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    // Only '/' splits a path: "./out/b.varn" gives "b.varn", and a name with no slash comes back
    // whole.
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::vector<const manifest_entry*> lines_about(const std::vector<manifest_entry>& entries,
                                               std::string_view name) {
    std::vector<const manifest_entry*> lines;
    for (const manifest_entry& entry : entries) {
        if (file_name_of(entry.output) == name) {
            lines.push_back(&entry);
        }
    }
    return lines;
}

const manifest_entry* current_line(const std::vector<const manifest_entry*>& lines) {
    const manifest_entry* current = nullptr;
    for (const manifest_entry* line : lines) {
        // With >=, a line of equal time read later wins. For the times 300, 200 and 0 the line at
        // 300 stays current, wherever it was read.
        if (current == nullptr || line->recorded_ns >= current->recorded_ns) {
            current = line;
        }
    }
    return current;
}

bool made_by(const manifest_entry& line, const file_state& output_now) {
    // An output_inode of 0 means the line recorded none, so such a line never matches.
    return line.status == manifest_status::converted && line.output_inode != 0 &&
           output_now.exists && output_now.regular && output_now.inode == line.output_inode &&
           output_now.mtime_ns == line.output_mtime_ns && output_now.size == line.output_size;
}

bool about_input(const manifest_entry& line, std::string_view input_path, std::string_view input) {
    // The names are compared exactly, so "./x/line.sgy" is not about "x/line.sgy".
    return line.input_path.empty() ? line.input == input : line.input_path == input_path;
}

bool input_unchanged(const manifest_entry& line, const file_state& input_now) {
    // Only size and time are compared here, not the input's inode or device.
    return input_now.exists && input_now.size == line.input_size &&
           input_now.mtime_ns == line.input_mtime_ns;
}

}  // namespace tarnvik
