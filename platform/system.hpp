// Every call into the operating system, in one place.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tarnvik {

bool is_terminal(std::FILE* stream);

// The descriptor of an open stream, for the calls below that take one.
int descriptor_of(std::FILE* stream);

// Clears the screen of the terminal that `out` shows, by the system's own
// means and without a shell.
void clear_terminal(std::FILE* out);

// Readies the console streams: answers and text pass as bytes, unchanged,
// and a console that goes away (a closed pipe) does not end a conversion
// half way; writes to it then fail quietly.
void prepare_console(std::FILE* in, std::FILE* out);

// Readies the process's signals: a write beyond a file size limit fails
// with its reason (File too large) instead of ending the process half way
// through a trace, and an interrupt (SIGINT, SIGTERM, SIGHUP; on Windows
// Ctrl-C, Ctrl-Break and the console closing) is only noted, so that the
// run ends at a point where its files can be put in order. Interrupts the
// process was started to ignore (nohup, a background job) stay ignored.
// Blocking reads are not restarted after an interrupt: a question waiting
// for its answer gives up at once.
void watch_signals();

// The interrupt noted first, 0 while there is none. One load: the trace
// loop asks once per trace.
extern std::atomic<int> interrupt_signal;
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");
inline int interrupt_received() {
    return interrupt_signal.load(std::memory_order_relaxed);
}

// The interrupt's name, as a user knows it ("SIGINT", "Ctrl-C").
const char* interrupt_name(int signal);

// Ends the process by the interrupt, once its files are in order: its
// default action is restored and it is raised again, so that a shell or a
// scheduler sees an interrupted program (status 130 for Ctrl-C in a
// shell). Windows has no such status: the process ends with status 1.
[[noreturn]] void end_by_interrupt(int signal);

// Waits until `in` has a byte to give (or its end, or an error, which the
// read then finds), and gives true; or until an interrupt comes, and gives
// false. The interrupts are let through only while it waits, in the same
// step as the wait begins, so that one that lands at any moment, even just
// before the wait, ends it at once.
bool wait_for_input(std::FILE* in);

// Keeps interrupts from the calling thread, so that they reach the thread
// that runs the dialogue and the trace loop. The output's writer thread
// calls it first.
void keep_interrupts_from_this_thread();

// Milliseconds of a clock that never goes back.
std::int64_t monotonic_milliseconds();

// The processors this process may run on: those its affinity allows (as a
// batch system or taskset sets it), at least 1.
int usable_processors();

// The file a name or an open descriptor refers to.
struct file_identity {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t inode_high =
        0;  // the upper half of a 128-bit file identity, where a volume has one
    bool regular = false;
    bool directory = false;
    bool block_device = false;
    unsigned permissions = 0;  // permission bits
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::int64_t size = 0;    // bytes; a block device's from the device, by descriptor
    std::uint64_t links = 0;  // the names the file has in its file system (hard links)
    // Its last modification, in nanoseconds since 1970, as finely as the
    // system keeps it (to the nanosecond here, to 100 on Windows).
    std::int64_t modified_ns = 0;
};

file_identity identity_of_name(const char* name);  // follows symbolic links
file_identity identity_of_descriptor(int fd);
bool same_file(const file_identity& a, const file_identity& b);

// Results of system calls: -1 and the system's error number on failure.
struct io_result {
    std::int64_t count = 0;  // bytes moved, or the descriptor opened
    int error = 0;
};

// Opening never waits: a named pipe without a writer (or, for output,
// without a reader) is opened at once or refused.
io_result open_existing_for_reading(const char* name);
// Creates the file when missing; `created` tells whether this call made it.
io_result open_for_appending(const char* name, bool& created);
io_result open_existing_for_writing(const char* name);
io_result read_some(int fd, void* into, std::size_t size);
// Reads at a file offset, leaving the file's position alone: at most
// `size` bytes, 0 at the end of the file.
io_result read_some_at(int fd, std::int64_t offset, void* into, std::size_t size);
// Reads `size` bytes at a file offset in as many calls as it takes: the
// count is `size`, or fewer at the end of the file (error 0) or on a
// failure (its error number).
io_result read_fully_at(int fd, std::int64_t offset, void* into, std::size_t size);
io_result write_some(int fd, const void* from, std::size_t size);
io_result seek_to_end(int fd);                   // the new position: the file's length
io_result seek_to(int fd, std::int64_t offset);  // from the file's start
int set_length(int fd, std::int64_t length);
int sync_to_disk(int fd);
int close_descriptor(int fd);
int remove_file(const char* name);

// A piece of a file mapped into memory for reading: its bytes are read as
// memory, with no call to the system for each piece of them. Empty (no
// bytes) where the system gives no mapping; the caller then reads.
struct mapped_file {
    const std::uint8_t* bytes = nullptr;
    std::int64_t offset = 0;  // in the file of bytes[0]
    std::int64_t size = 0;
};
// A piece starts at a multiple of this many bytes.
inline constexpr std::int64_t map_alignment = std::int64_t{1} << 20;
mapped_file map_for_reading(int fd, std::int64_t offset, std::int64_t size);
void unmap(mapped_file& file);

// Runs `read_mapping(context)`, which reads a mapped file, so that a file
// that becomes shorter meanwhile (another program cutting it) ends the
// reading rather than the process: the result is then EIO, else 0. What
// `read_mapping` leaves half done when cut short must need no clean-up.
int read_mapped(void (*read_mapping)(void* context), void* context);

// An exclusive lock on an open file, held until it is closed, so that two
// conversions never write one file at once. Where the file system keeps no
// locks, the file is used unlocked.
enum class lock_outcome { locked, in_use, unsupported };
lock_outcome lock_exclusively(int fd);
// Releases that lock before the file is closed.
void release_lock(int fd);

// The longest name of one directory entry.
inline constexpr std::size_t entry_name_capacity = 256;
#ifdef _WIN32
// The longest path in the system's long form (\\?\...).
inline constexpr std::size_t long_path_capacity = 32768;
#endif

// Where a file lies, found once from the name it was opened by and its open
// descriptor: symbolic links are followed to the file itself. A file
// converted in place is replaced there, by a temporary file created beside
// it, so no path longer than the name the user gave is ever needed.
struct file_place {
#ifdef _WIN32
    std::array<wchar_t, long_path_capacity> path{};       // the file's final path
    std::array<wchar_t, long_path_capacity> temporary{};  // the temporary file's path
#else
    int directory = -1;                                 // its directory, open
    std::array<char, entry_name_capacity> name{};       // its name there
    std::array<char, entry_name_capacity> temporary{};  // the temporary file's name there
#endif
    bool temporary_exists = false;
};

// Finds where the file open as `fd`, opened by `name`, lies. Returns 0, or
// the system's error number.
int locate_file(const char* name, int fd, file_place& place);

// Lets go of the place: removes a temporary file left there and closes the
// directory.
void release_place(file_place& place);

// 0 when the file at the place may be opened for writing, or the reason
// why not.
int check_writable(const file_place& place);

// 0 when the directory at the place lets the running user replace the file
// there by another, or the reason why not: in a directory with the sticky
// bit (restricted deletion) only the owner of the file or of the
// directory, or a privileged user, may.
int check_replaceable(const file_place& place);

// Whether `name` is a symbolic link that leads nowhere (its target, or a
// link on the way, does not exist).
bool is_dangling_link(const char* name);

// Creates an empty temporary file beside the file, with a short name of
// its own (.tarnvik-XXXXXX), for reading and writing.
io_result create_temporary_beside(file_place& place);

// What of a file's owner, group and extended attributes could not be given
// to its replacement: the system's reason for each, 0 when it was kept.
struct kept_attributes {
    int owner_error = 0;
    int group_error = 0;
    int attributes_not_copied = 0;  // extended attributes (ACLs, labels) not copied
    int attribute_error = 0;        // the reason for the first of them
    std::array<char, entry_name_capacity> first_attribute{};
    // Where the owner or group could not be kept, the rights the new one
    // did not have before are taken out of the permission bits (and of the
    // access control list): the replacement is never more open than the
    // original.
    bool narrowed = false;  // the permission bits (ls -l shows them) changed
    unsigned permissions_before = 0;
    unsigned permissions_after = 0;  // as the file has them
    // Where the access control list was narrowed: its owner's, owning
    // group's and others' entries (rights: read 4, write 2, execute 1)
    // before and after, and its mask, as it was (-1 without one). The
    // group's permission bits then show the mask, not the group's entry.
    bool list_narrowed = false;
    std::array<unsigned, 3> list_before{};
    std::array<unsigned, 3> list_after{};
    int list_mask = -1;
};

// The permission bits (set-id bits and the rights of owner, group and
// others) a replacement of a file with `permissions` may have, when its
// owner or group could not be kept and it belongs to the converting user
// (who has `user_rights`, read 4, write 2, execute 1, on the original) or
// the user's group instead. No one gains a right: the new owner keeps only
// the rights the user had; the members of the new group and the others
// may include the old owner, who had the owner's rights, and (as others)
// the old group's members, who had the group's; the new group's members
// were others, unless they were the old owner. The set-user-ID bit goes
// with the owner, the set-group-ID bit with the group.
unsigned narrowed_permissions(unsigned permissions, bool owner_kept, bool group_kept,
                              unsigned user_rights);

// Gives the temporary file `to` what the file `from` (found at `place`)
// carries besides its bytes: owner and group where the system allows,
// permissions, extended attributes (and with them access control lists
// and security labels). Returns 0, or the reason the permissions could
// not be set (the one that matters: a replacement must never be more open
// than the original).
int copy_attributes(const file_place& place, int from, int to, const file_identity& original,
                    kept_attributes& kept);

// Sets the set-user-ID and set-group-ID bits the replacement is to keep
// (kept.permissions_after) once its data is written: the system clears
// them on a write or a cut by an unprivileged user. The bits the system
// then lets the file have are those reported: kept.permissions_after and
// kept.narrowed are brought up to date. Returns 0, or the system's reason.
int restore_set_id_bits(int fd, kept_attributes& kept);

enum class replace_outcome {
    replaced,     // the converted file stands in the original's place, durably
    not_durable,  // it does, but the directory could not be synced
    // It does, but the original, exchanged out of the name, could not be
    // removed: it is left under `left_behind`.
    original_left,
    moved,  // the name no longer leads to the file read: nothing replaced
    // The name led to another file, exchanged out of it, which could not
    // be put back: the converted file stands under the name, the other
    // under `left_behind`.
    other_left,
    failed,  // nothing replaced
};
struct replace_result {
    replace_outcome outcome = replace_outcome::failed;
    int error = 0;
    int sync_error = 0;  // of the directory's sync, after a replacement
    std::array<char, entry_name_capacity> left_behind{};  // beside the file
};

// Puts the temporary file in the place of the file, only where the name
// there leads to `original` (the file read) at the moment of the
// replacement. The outcome says where the temporary file is: it is the
// file now; or it is still the place's, for release_place to remove (the
// name led elsewhere, or the replacement failed); or a file that could not
// be removed or put back stays under its name, which the result gives and
// which is no longer the place's.
replace_result replace_with_temporary(file_place& place, const file_identity& original);

// The characters of EBCDIC (code page 037) in UTF-8, one for each byte, by
// the system's own conversion; an empty text where it has none. False when
// the system cannot convert from that code page.
bool ebcdic_characters(std::array<std::string, 256>& characters);

// Copies `text` into `out` (of `size` bytes) after `used` bytes, keeping
// it terminated; false when it does not fit. Paths are put together with
// it on every system.
bool append_text(char* out, std::size_t size, std::size_t& used, const char* text);

// System error numbers of the program's own, for reasons the C library
// has no number for.
inline constexpr int error_device_not_ready = 20001;
inline constexpr int error_file_in_use = 20002;
inline constexpr int error_not_the_file_read = 20003;
inline constexpr int error_sticky_directory = 20004;
// Another file stood under the name, and could not be put back: it is
// under the name the replacement came from, the replacement under the name.
inline constexpr int error_other_file_left = 20005;

// The reason for a system error number, worded the same on every system.
const char* error_text(int error);

// The time of day, in nanoseconds since 1970, as finely as the system
// keeps it: when a survey's manifest line was written.
std::int64_t wall_clock_ns();

// The most files this process may have open at once (its limit, as ulimit
// -n sets it), or 0 where the system states none.
std::int64_t open_files_allowed();

// The absolute path of `name`, with every symbolic link, "." and ".."
// taken out, so that two spellings of one file give one text. A name that
// does not exist yet keeps its last part after its folder's path. Empty
// when not even its folder can be found.
std::string resolved_path(const std::string& name);

// Whether `name` is itself a symbolic link (not followed).
bool is_symbolic_link(const char* name);

// Renames `from` to `to` only where no file is named `to`: in one step
// where the system can, so that a file another program puts there at the
// same moment is never replaced. 0, or the reason (EEXIST where `to` is
// taken).
int rename_unless_taken(const char* from, const char* to);

// Renames `from` over `to` only where `to` still names the file
// `expected`, of the size and last modification expected: written to
// since, it is another file's content. error_not_the_file_read (nothing
// replaced) where another file, or the file changed, stands there now;
// error_other_file_left where that file, exchanged, cannot go back.
// 0, or the reason.
int rename_over_file(const char* from, const char* to, const file_identity& expected);

// Creates a folder of a name of its own inside `dir`: `prefix` and six
// letters or digits. 0 with its path in `made`, or the reason.
int make_unique_folder(const std::string& dir, const char* prefix, std::string& made);

// Removes an empty folder. 0, or the reason.
int remove_folder(const char* name);

// Writes everything the system holds for the file system that `name` lies
// on to the disk, once for many files: a survey's outputs are made durable
// together at its end rather than one sync each. Returns 0 or the error.
int sync_file_system(const char* name);

}  // namespace tarnvik
