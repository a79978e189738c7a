// Where a file lies and how it is replaced: locks, the file's place (its
// directory and name), the checks before a replacement, the temporary
// file beside it, and the replacement itself.
#include <fcntl.h>
#include <linux/limits.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/system.hpp"

namespace tarnvik {

lock_outcome lock_exclusively(int fd) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        return lock_outcome::locked;
    }
    return errno == EWOULDBLOCK ? lock_outcome::in_use : lock_outcome::unsupported;
}

void release_lock(int fd) {
    flock(fd, LOCK_UN);
}

namespace {

// Opens the directory that `path` names its last part in (relative to the
// directory `at`), and copies that last part into `entry`. Returns the
// directory's descriptor, or -1 with errno set.
int open_parent(int at, const char* path, std::array<char, entry_name_capacity>& entry) {
    // Each thread its own: conversions on several threads locate their
    // files at once.
    thread_local char parent[PATH_MAX];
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
    thread_local char link[PATH_MAX];  // each thread its own, as open_parent's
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

int check_replaceable(const file_place& place) {
    struct stat directory {};
    struct stat file {};
    if (fstat(place.directory, &directory) != 0 ||
        fstatat(place.directory, place.name.data(), &file, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno;
    }
    const uid_t user = geteuid();
    if ((directory.st_mode & S_ISVTX) != 0 && user != 0 && file.st_uid != user &&
        directory.st_uid != user) {
        return error_sticky_directory;
    }
    return 0;
}

bool is_dangling_link(const char* name) {
    struct stat link {};
    struct stat target {};
    return lstat(name, &link) == 0 && S_ISLNK(link.st_mode) && stat(name, &target) != 0 &&
           errno == ENOENT;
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

namespace {

bool is_the_file_read(int directory, const char* name, const file_identity& original) {
    struct stat now {};
    return fstatat(directory, name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
           static_cast<std::uint64_t>(now.st_dev) == original.device &&
           static_cast<std::uint64_t>(now.st_ino) == original.inode;
}

// The new directory entry must reach the disk too.
replace_result synced(file_place& place) {
    if (const int error = sync_to_disk(place.directory); error != 0) {
        return {replace_outcome::not_durable, error, error, {}};
    }
    return {replace_outcome::replaced, 0, 0, {}};
}

// A file left under the temporary name, which is no longer this run's to
// remove.
replace_result left_under_temporary(file_place& place, replace_outcome outcome, int error) {
    replace_result result;
    result.outcome = outcome;
    result.error = error;
    result.left_behind = place.temporary;
    place.temporary_exists = false;
    return result;
}

}  // namespace

replace_result replace_with_temporary(file_place& place, const file_identity& original) {
    const int directory = place.directory;
    const char* name = place.name.data();
    const char* temporary = place.temporary.data();
    // The converted file and the name's file change places in one step;
    // what comes out under the temporary name is then checked to be the
    // file read. Any other file (put there since the file was opened) goes
    // back, and nothing is replaced.
    if (renameat2(directory, temporary, directory, name, RENAME_EXCHANGE) == 0) {
        if (is_the_file_read(directory, temporary, original)) {
            // The original, now under the temporary name.
            if (unlinkat(directory, temporary, 0) != 0) {
                replace_result left =
                    left_under_temporary(place, replace_outcome::original_left, errno);
                left.sync_error = synced(place).sync_error;
                return left;
            }
            place.temporary_exists = false;
            return synced(place);
        }
        if (renameat2(directory, temporary, directory, name, RENAME_EXCHANGE) != 0) {
            // The other file cannot go back: it stays under the temporary
            // name, never removed, and the converted data under the name.
            replace_result left = left_under_temporary(place, replace_outcome::other_left, errno);
            left.sync_error = synced(place).sync_error;
            return left;
        }
        return {replace_outcome::moved, error_not_the_file_read};
    }
    if (errno == ENOENT) {
        return {replace_outcome::moved, error_not_the_file_read};
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EXDEV) {
        return {replace_outcome::failed, errno};
    }
    // A file system without the exchange: the name is checked, then the
    // converted file renamed over it. A file renamed into the name between
    // the two would be replaced; the moment is as short as two calls.
    if (!is_the_file_read(directory, name, original)) {
        return {replace_outcome::moved, error_not_the_file_read};
    }
    if (renameat(directory, temporary, directory, name) != 0) {
        return {replace_outcome::failed, errno};
    }
    place.temporary_exists = false;
    return synced(place);
}

}  // namespace tarnvik
