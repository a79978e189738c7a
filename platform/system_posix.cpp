#include <fcntl.h>
#include <iconv.h>
#include <linux/limits.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/system.hpp"

namespace tarnvik {

namespace {

file_identity identity_from(const struct stat& st) {
    file_identity id;
    id.exists = true;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.regular = S_ISREG(st.st_mode);
    id.directory = S_ISDIR(st.st_mode);
    id.block_device = S_ISBLK(st.st_mode);
    id.permissions = static_cast<unsigned>(st.st_mode & 07777);
    id.size = static_cast<std::int64_t>(st.st_size);
    id.owner = static_cast<std::uint32_t>(st.st_uid);
    id.group = static_cast<std::uint32_t>(st.st_gid);
    return id;
}

io_result result_of(std::int64_t value) {
    return value < 0 ? io_result{-1, errno} : io_result{value, 0};
}

}  // namespace

bool is_terminal(std::FILE* stream) {
    const int fd = fileno(stream);
    return fd >= 0 && isatty(fd) == 1;
}

void clear_terminal(std::FILE* out) {
    // Cursor home, then erase the whole screen.
    std::fputs("\x1b[H\x1b[2J", out);
    std::fflush(out);
}

void prepare_console(std::FILE*, std::FILE*) {
    std::signal(SIGPIPE, SIG_IGN);
}

std::int64_t monotonic_milliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

file_identity identity_of_name(const char* name) {
    struct stat st {};
    if (stat(name, &st) != 0) {
        return {};
    }
    return identity_from(st);
}

file_identity identity_of_descriptor(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        return {};
    }
    return identity_from(st);
}

bool same_file(const file_identity& a, const file_identity& b) {
    return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
}

namespace {

// Reads and writes wait for data again once the file is open.
int made_blocking(int fd) {
    if (fd >= 0) {
        const int flags = fcntl(fd, F_GETFL);
        if (flags >= 0) {
            fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        }
    }
    return fd;
}

}  // namespace

io_result open_existing_for_reading(const char* name) {
    const int fd = made_blocking(open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd >= 0) {
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    return result_of(fd);
}

io_result open_for_appending(const char* name, bool& created) {
    int fd = open(name, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC, 0666);
    created = fd >= 0;
    if (fd < 0 && errno == EEXIST) {
        fd = open(name, O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
    }
    return result_of(made_blocking(fd));
}

io_result open_existing_for_writing(const char* name) {
    return result_of(open(name, O_WRONLY | O_CLOEXEC | O_NONBLOCK));
}

io_result read_some(int fd, void* into, std::size_t size) {
    for (;;) {
        const ssize_t got = read(fd, into, size);
        if (got >= 0 || errno != EINTR) {
            return result_of(got);
        }
    }
}

io_result read_some_at(int fd, std::int64_t offset, void* into, std::size_t size) {
    for (;;) {
        const ssize_t got = pread(fd, into, size, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR) {
            return result_of(got);
        }
    }
}

bool ebcdic_characters(std::array<std::string, 256>& characters) {
    iconv_t decoder = iconv_open("UTF-8", "IBM037");
    if (decoder == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    for (std::size_t byte = 0; byte < characters.size(); ++byte) {
        char source = static_cast<char>(byte);
        char decoded[8] = {};
        char* from = &source;
        char* to = decoded;
        std::size_t from_left = 1;
        std::size_t to_left = sizeof decoded;
        const bool converted =
            iconv(decoder, &from, &from_left, &to, &to_left) != static_cast<std::size_t>(-1);
        characters[byte].assign(decoded, converted ? static_cast<std::size_t>(to - decoded) : 0);
    }
    iconv_close(decoder);
    return true;
}

io_result write_some(int fd, const void* from, std::size_t size) {
    for (;;) {
        const ssize_t put = write(fd, from, size);
        if (put >= 0 || errno != EINTR) {
            return result_of(put);
        }
    }
}

io_result seek_to_end(int fd) {
    return result_of(lseek(fd, 0, SEEK_END));
}

int set_length(int fd, std::int64_t length) {
    return ftruncate(fd, static_cast<off_t>(length)) == 0 ? 0 : errno;
}

int sync_to_disk(int fd) {
    return fsync(fd) == 0 ? 0 : errno;
}

int close_descriptor(int fd) {
    // Linux releases the descriptor even when close reports an error, so
    // it is never retried.
    return close(fd) == 0 ? 0 : errno;
}

int remove_file(const char* name) {
    return unlink(name) == 0 ? 0 : errno;
}

lock_outcome lock_exclusively(int fd) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        return lock_outcome::locked;
    }
    return errno == EWOULDBLOCK ? lock_outcome::in_use : lock_outcome::unsupported;
}

namespace {

// Opens the directory that `path` names its last part in (relative to the
// directory `at`), and copies that last part into `entry`. Returns the
// directory's descriptor, or -1 with errno set.
int open_parent(int at, const char* path, std::array<char, entry_name_capacity>& entry) {
    static char parent[PATH_MAX];
    const char* slash = std::strrchr(path, '/');
    const char* last = slash == nullptr ? path : slash + 1;
    const std::size_t length = std::strlen(last);
    if (length == 0) {
        errno = EISDIR;
        return -1;
    }
    if (length >= entry.size()) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(entry.data(), last, length + 1);
    if (slash == nullptr) {
        std::strcpy(parent, ".");
    } else if (slash == path) {
        std::strcpy(parent, "/");
    } else {
        const auto parent_length = static_cast<std::size_t>(slash - path);
        if (parent_length >= sizeof parent) {
            errno = ENAMETOOLONG;
            return -1;
        }
        std::memcpy(parent, path, parent_length);
        parent[parent_length] = '\0';
    }
    return openat(at, parent, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool same_inode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

int locate_file(const char* name, int fd, file_place& place) {
    release_place(place);
    static char link[PATH_MAX];
    int directory = open_parent(AT_FDCWD, name, place.name);
    // Symbolic links in the last part are followed one at a time, each
    // from the directory it lies in.
    for (int hops = 0; directory >= 0; ++hops) {
        const ssize_t length = readlinkat(directory, place.name.data(), link, sizeof link - 1);
        if (length < 0) {
            if (errno == EINVAL) {
                break;  // not a symbolic link: the file itself
            }
            const int error = errno;
            close(directory);
            return error;
        }
        if (hops == 40) {
            close(directory);
            return ELOOP;
        }
        link[length] = '\0';
        const int next = open_parent(link[0] == '/' ? AT_FDCWD : directory, link, place.name);
        const int error = errno;
        close(directory);
        directory = next;
        errno = error;
    }
    if (directory < 0) {
        return errno;
    }
    struct stat found {};
    struct stat open_file {};
    if (fstatat(directory, place.name.data(), &found, AT_SYMLINK_NOFOLLOW) != 0 ||
        fstat(fd, &open_file) != 0 || !same_inode(found, open_file)) {
        close(directory);
        return error_not_the_file_read;
    }
    place.directory = directory;
    return 0;
}

void release_place(file_place& place) {
    if (place.directory < 0) {
        return;
    }
    if (place.temporary_exists) {
        unlinkat(place.directory, place.temporary.data(), 0);
        place.temporary_exists = false;
    }
    close(place.directory);
    place.directory = -1;
}

int check_writable(const file_place& place) {
    const int fd =
        openat(place.directory, place.name.data(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return errno;
    }
    close(fd);
    return 0;
}

io_result create_temporary_beside(file_place& place) {
    constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::array<unsigned char, 6> random{};
        if (getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) {
            return {-1, errno};
        }
        std::array<char, 16> name{".tarnvik-"};
        for (std::size_t i = 0; i < random.size(); ++i) {
            name[9 + i] = letters[random[i] % (sizeof letters - 1)];
        }
        const int fd = openat(place.directory, name.data(),
                              O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd >= 0) {
            std::memcpy(place.temporary.data(), name.data(), name.size());
            place.temporary_exists = true;
            return {fd, 0};
        }
        if (errno != EEXIST) {
            return {-1, errno};
        }
    }
    return {-1, EEXIST};
}

int copy_attributes(int from, int to, const file_identity& original, kept_attributes& kept) {
    const auto owner = static_cast<uid_t>(original.owner);
    const auto group = static_cast<gid_t>(original.group);
    struct stat made {};
    if (fstat(to, &made) != 0) {
        return errno;
    }
    // Only a privileged process may give a file away; a member of the
    // file's group may still keep the group.
    if ((made.st_uid != owner || made.st_gid != group) && fchown(to, owner, group) != 0) {
        const int error = errno;
        if (made.st_uid != owner) {
            kept.owner_error = error;
        }
        if (made.st_gid != group && fchown(to, static_cast<uid_t>(-1), group) != 0) {
            kept.group_error = errno;
        }
    }
    if (fchmod(to, static_cast<mode_t>(original.permissions)) != 0) {
        return errno;
    }
    // Extended attributes, among them access control lists and security
    // labels, after the permissions: an access control list sets them too.
    static char names[XATTR_LIST_MAX];
    static char value[XATTR_SIZE_MAX];
    const ssize_t listed = flistxattr(from, names, sizeof names);
    for (ssize_t at = 0; at < listed;) {
        const char* name = names + at;
        at += static_cast<ssize_t>(std::strlen(name)) + 1;
        const ssize_t size = fgetxattr(from, name, value, sizeof value);
        if (size < 0 || fsetxattr(to, name, value, static_cast<std::size_t>(size), 0) != 0) {
            if (kept.attributes_not_copied++ == 0) {
                kept.attribute_error = errno;
                std::size_t used = 0;
                append_text(kept.first_attribute.data(), kept.first_attribute.size(), used, name);
            }
        }
    }
    return 0;
}

replace_result replace_with_temporary(file_place& place, const file_identity& original) {
    struct stat now {};
    if (fstatat(place.directory, place.name.data(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        static_cast<std::uint64_t>(now.st_dev) != original.device ||
        static_cast<std::uint64_t>(now.st_ino) != original.inode) {
        release_place(place);
        return {replace_outcome::moved, error_not_the_file_read};
    }
    if (renameat(place.directory, place.temporary.data(), place.directory, place.name.data()) !=
        0) {
        const int error = errno;
        release_place(place);
        return {replace_outcome::failed, error};
    }
    place.temporary_exists = false;
    // The new directory entry must reach the disk too.
    if (fsync(place.directory) != 0) {
        return {replace_outcome::not_durable, errno};
    }
    return {replace_outcome::replaced, 0};
}

}  // namespace tarnvik
