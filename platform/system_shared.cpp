// What every system's platform file shares: putting paths together and the
// wording of error reasons.
#include <cerrno>
#include <cstring>

#include "platform/system.hpp"

namespace tarnvik {

// 0 means no interrupt yet. note_interrupt stores the first interrupting signal's number here,
// from the handler, for other threads to read.
std::atomic<int> interrupt_signal{0};

// Each pread starts at the offset advanced by what is read so far, so 10 bytes read as 6 and then
// 4 give count 10. End of file returns the bytes read with error 0, and a failure returns them
// with its errno, so only the error tells a short file from a failure.
io_result read_fully_at(int fd, std::int64_t offset, void* into, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(into);
    std::size_t done = 0;
    while (done < size) {
        const io_result got =
            read_some_at(fd, offset + static_cast<std::int64_t>(done), bytes + done, size - done);
        if (got.count <= 0) {
            return {static_cast<std::int64_t>(done), got.count < 0 ? got.error : 0};
        }
        done += static_cast<std::size_t>(got.count);
    }
    return {static_cast<std::int64_t>(done), 0};
}

// When the owner changes, setuid goes, the new owner keeps only bits also in user_rights, and
// group and others are cut to the old owner's bits, since the old owner may now stand among them.
// When the group changes, setgid goes, the group is cut to the others' bits and others to the old
// group's. For example, 0764 with the owner not kept and user_rights 4 gives owner 7&4=4, group
// 6&7=6 and others 4&7=4, so 0464.
unsigned narrowed_permissions(unsigned permissions, bool owner_kept, bool group_kept,
                              unsigned user_rights) {
    constexpr unsigned set_user_id = 04000;
    constexpr unsigned set_group_id = 02000;
    unsigned special = permissions & 07000;
    const unsigned owner = (permissions >> 6) & 7u;
    const unsigned group = (permissions >> 3) & 7u;
    const unsigned others = permissions & 7u;
    unsigned new_owner = owner;
    unsigned new_group = group;
    unsigned new_others = others;
    if (!owner_kept) {
        special &= ~set_user_id;
        new_owner &= user_rights;
        new_group &= owner;
        new_others &= owner;
    }
    if (!group_kept) {
        special &= ~set_group_id;
        new_group &= others;
        new_others &= group;
    }
    return special | new_owner << 6 | new_group << 3 | new_others;
}

// Appends only when the text and its terminating zero fit: with size 8 and used 3, 4 characters
// fit (7<8) but 5 do not. On failure the buffer stays unchanged; on success used points at the new
// zero, which the next append overwrites.
bool append_text(char* out, std::size_t size, std::size_t& used, const char* text) {
    const std::size_t length = std::strlen(text);
    if (used + length >= size) {
        return false;
    }
    std::memcpy(out + used, text, length + 1);
    used += length;
    return true;
}

// The reasons a user can meet, in one wording on every system, so that the
// console reads the same wherever the program runs.
const char* error_text(int error) {
    switch (error) {
        case ENOENT:
            return "No such file or directory";
        case EACCES:
            return "Permission denied";
        case EEXIST:
            return "File exists";
        case EISDIR:
            return "Is a directory";
        case ENOTDIR:
            return "Not a directory";
        case ENAMETOOLONG:
            return "File name too long";
        case ENOSPC:
            return "No space left on device";
        case EFBIG:
            return "File too large";
        case EROFS:
            return "Read-only file system";
        case ENXIO:
            return "No such device or address";
        case EIO:
            return "Input/output error";
        case EBUSY:
            return "Device or resource busy";
        case EXDEV:
            return "Invalid cross-device link";
        case EMFILE:
            return "Too many open files";
        case ELOOP:
            return "Too many levels of symbolic links";
        case EPERM:
            return "Operation not permitted";
        case ENOTSUP:
            return "Operation not supported";
        case EBADF:
            return "Bad file descriptor";
        case EINVAL:
            return "Invalid argument";
        case ENOMEM:
            return "Cannot allocate memory";
        case EAGAIN:
            return "Resource temporarily unavailable";
        case error_device_not_ready:
            return "Device not ready";
        case error_file_in_use:
            return "The file is in use by another program";
        case error_not_the_file_read:
            return "the name no longer leads to the file read";
        case error_sticky_directory:
            return "its directory has the sticky bit, and neither the file nor the directory "
                   "belongs to the user converting it";
        default:
            // Any other code takes the C library's wording, which may differ between systems.
            return std::strerror(error);
    }
}

}  // namespace tarnvik
