#include "inspect/picture_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace tarnvik {

std::string open_picture_file(const char* name, int inspected, picture_file& picture) {
    picture.target = name;
    struct stat link {};
    if (lstat(name, &link) == 0 && S_ISLNK(link.st_mode)) {
        // Written through the link, onto the file it leads to.
        char* resolved = realpath(name, nullptr);
        if (resolved == nullptr) {
            return std::string("it is a symbolic link that leads to no file: ") +
                   std::strerror(errno);
        }
        picture.target = resolved;
        std::free(resolved);
    }
    struct stat existing {};
    if (stat(picture.target.c_str(), &existing) == 0) {
        struct stat source {};
        if (fstat(inspected, &source) == 0 && existing.st_dev == source.st_dev &&
            existing.st_ino == source.st_ino) {
            return "it is the file inspected";
        }
        if (!S_ISREG(existing.st_mode)) {
            return "it is not a regular file";
        }
    } else if (errno != ENOENT) {
        return std::strerror(errno);
    }
    // A short name of its own beside the target, whatever the length of the
    // target's name: a name near the longest a directory entry can have
    // would grow beyond it.
    const std::size_t slash = picture.target.rfind('/');
    picture.temporary =
        (slash == std::string::npos ? std::string() : picture.target.substr(0, slash + 1)) +
        ".tarnvik-XXXXXX";
    const int fd = mkostemp(picture.temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return std::strerror(errno);
    }
    // A new file gets the permissions the user's mask allows, as any other.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    picture.stream = fdopen(fd, "wb");
    if (picture.stream == nullptr) {
        const int error = errno;
        close(fd);
        unlink(picture.temporary.c_str());
        return std::strerror(error);
    }
    return "";
}

std::string place_picture_file(picture_file& picture, bool written) {
    std::string failure;
    if (written && (std::fflush(picture.stream) != 0 || fsync(fileno(picture.stream)) != 0)) {
        failure = std::strerror(errno);
    }
    if (std::fclose(picture.stream) != 0 && written && failure.empty()) {
        failure = std::strerror(errno);
    }
    picture.stream = nullptr;
    if (written && failure.empty() &&
        std::rename(picture.temporary.c_str(), picture.target.c_str()) != 0) {
        failure = std::strerror(errno);
    }
    if (!written || !failure.empty()) {
        unlink(picture.temporary.c_str());
    }
    return failure;
}

}  // namespace tarnvik
