#include <fcntl.h>
#include <iconv.h>
#include <linux/fs.h>
#include <linux/limits.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <setjmp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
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
    id.links = static_cast<std::uint64_t>(st.st_nlink);
    id.owner = static_cast<std::uint32_t>(st.st_uid);
    id.group = static_cast<std::uint32_t>(st.st_gid);
    id.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                     static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    return id;
}

io_result result_of(std::int64_t value) {
    return value < 0 ? io_result{-1, errno} : io_result{value, 0};
}

}  // namespace

int descriptor_of(std::FILE* stream) {
    return fileno(stream);
}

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

namespace {

constexpr int interrupts[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void note_interrupt(int signal) {
    // The first interrupt is the one the run ends by; a second one while
    // the files are put in order changes nothing.
    int none = 0;
    interrupt_signal.compare_exchange_strong(none, signal);
}

}  // namespace

void watch_signals() {
    std::signal(SIGXFSZ, SIG_IGN);
    for (const int signal : interrupts) {
        struct sigaction was {};
        if (sigaction(signal, nullptr, &was) != 0 || was.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction noted {};
        noted.sa_handler = note_interrupt;
        sigemptyset(&noted.sa_mask);
        noted.sa_flags = 0;  // no SA_RESTART: a read waiting for an answer returns
        sigaction(signal, &noted, nullptr);
    }
}

const char* interrupt_name(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "a signal";
    }
}

void end_by_interrupt(int signal) {
    std::signal(signal, SIG_DFL);
    sigset_t only{};
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);  // not reached: the signal ends the process
}

namespace {

// Whether the stream's buffer still holds bytes read before: they are
// taken without a wait.
bool holds_input(std::FILE* in) {
#ifdef __GLIBC__
    return in->_IO_read_ptr < in->_IO_read_end;
#else
    (void)in;
    return false;
#endif
}

}  // namespace

bool wait_for_input(std::FILE* in) {
    const int fd = fileno(in);
    if (fd < 0 || holds_input(in)) {
        return interrupt_received() == 0;  // no descriptor to wait on, or bytes waiting
    }
    sigset_t watched{};
    sigemptyset(&watched);
    for (const int signal : interrupts) {
        sigaddset(&watched, signal);
    }
    // Blocked while the flag is looked at; let through only within ppoll.
    sigset_t was{};
    pthread_sigmask(SIG_BLOCK, &watched, &was);
    sigset_t waiting = was;
    for (const int signal : interrupts) {
        sigdelset(&waiting, signal);
    }
    bool ready = interrupt_received() == 0;
    pollfd input{fd, POLLIN, 0};
    while (ready && ppoll(&input, 1, nullptr, &waiting) < 0 && errno == EINTR) {
        ready = interrupt_received() == 0;
    }
    pthread_sigmask(SIG_SETMASK, &was, nullptr);
    return ready;
}

void keep_interrupts_from_this_thread() {
    sigset_t kept{};
    sigemptyset(&kept);
    for (const int signal : interrupts) {
        sigaddset(&kept, signal);
    }
    pthread_sigmask(SIG_BLOCK, &kept, nullptr);
}

int usable_processors() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        return 1;
    }
    return std::max(CPU_COUNT(&allowed), 1);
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
    file_identity id = identity_from(st);
    // A device's size is not in st_size (0 for a block device): the device
    // itself tells it.
    if (std::uint64_t bytes = 0; id.block_device && ioctl(fd, BLKGETSIZE64, &bytes) == 0 &&
                                 bytes <= static_cast<std::uint64_t>(INT64_MAX)) {
        id.size = static_cast<std::int64_t>(bytes);
    }
    return id;
}

bool same_file(const file_identity& a, const file_identity& b) {
    return a.exists && b.exists && a.device == b.device && a.inode == b.inode &&
           a.inode_high == b.inode_high;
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

io_result seek_to(int fd, std::int64_t offset) {
    return result_of(lseek(fd, static_cast<off_t>(offset), SEEK_SET));
}

int set_length(int fd, std::int64_t length) {
    return ftruncate(fd, static_cast<off_t>(length)) == 0 ? 0 : errno;
}

int sync_to_disk(int fd) {
    // An interrupt is noted, not obeyed, here: the sync goes on.
    int result = 0;
    do {
        result = fsync(fd);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

int close_descriptor(int fd) {
    // Linux releases the descriptor even when close reports an error, so
    // it is never retried.
    return close(fd) == 0 ? 0 : errno;
}

int remove_file(const char* name) {
    return unlink(name) == 0 ? 0 : errno;
}

namespace {

// The mappings a thread holds, and where a read of one of them that lost
// its file's bytes goes back to. Each thread has its own: a fault is
// delivered to the thread that made it, and answered only when it falls in
// a mapping that thread is reading under read_mapped. The record is plain
// data, so that the handler reaches it without any initialisation.
constexpr std::size_t guarded_mappings_most = 8;

struct mapped_range {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;  // 0 for a free slot
};

struct mapping_guard {
    bool armed = false;  // within read_mapped
    sigjmp_buf cut;
    mapped_range ranges[guarded_mappings_most];
};

thread_local constinit mapping_guard guard{};

// What SIGBUS did before the guard's handler was installed: a fault the
// guard does not answer goes there.
struct sigaction bus_before {};
pthread_once_t bus_handler_once = PTHREAD_ONCE_INIT;

bool in_guarded_mapping(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    for (const mapped_range& range : guard.ranges) {
        if (range.end != 0 && at >= range.begin && at < range.end) {
            return true;
        }
    }
    return false;
}

extern "C" void note_mapping_cut(int signal, siginfo_t* info, void* context) {
    if (guard.armed && info != nullptr && info->si_code > 0 && in_guarded_mapping(info->si_addr)) {
        siglongjmp(guard.cut, 1);
    }
    // Not a read of this thread's mapping: what SIGBUS did before.
    if ((bus_before.sa_flags & SA_SIGINFO) != 0 && bus_before.sa_sigaction != nullptr) {
        bus_before.sa_sigaction(signal, info, context);
        return;
    }
    if (bus_before.sa_handler != SIG_DFL && bus_before.sa_handler != SIG_IGN &&
        bus_before.sa_handler != nullptr) {
        bus_before.sa_handler(signal);
        return;
    }
    // The default: the process ends by SIGBUS, as it would have without
    // the guard. The signal is blocked here, and delivered on return.
    std::signal(SIGBUS, SIG_DFL);
    raise(SIGBUS);
}

// Installed once, for the whole process, and never taken down: threads
// reading at once would otherwise take it down under each other.
void install_bus_handler() {
    struct sigaction cut {};
    cut.sa_sigaction = note_mapping_cut;
    cut.sa_flags = SA_SIGINFO;
    sigemptyset(&cut.sa_mask);
    sigaction(SIGBUS, &cut, &bus_before);
}

void note_mapping(const mapped_file& file) {
    for (mapped_range& range : guard.ranges) {
        if (range.end == 0) {
            const auto begin = reinterpret_cast<std::uintptr_t>(file.bytes);
            range.begin = begin;
            range.end = begin + static_cast<std::uintptr_t>(file.size);
            return;
        }
    }
}

void forget_mapping(const mapped_file& file) {
    const auto begin = reinterpret_cast<std::uintptr_t>(file.bytes);
    for (mapped_range& range : guard.ranges) {
        if (range.end != 0 && range.begin == begin) {
            range = {};
            return;
        }
    }
}

}  // namespace

mapped_file map_for_reading(int fd, std::int64_t offset, std::int64_t size) {
    if (size <= 0 || offset % map_alignment != 0) {
        return {};
    }
    // Where this thread holds as many mappings as it can guard, it reads
    // the file instead.
    bool room = false;
    for (const mapped_range& range : guard.ranges) {
        room = room || range.end == 0;
    }
    if (!room) {
        return {};
    }
    void* bytes = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, fd,
                       static_cast<off_t>(offset));
    if (bytes == MAP_FAILED) {
        return {};
    }
    const mapped_file file{static_cast<const std::uint8_t*>(bytes), offset, size};
    note_mapping(file);
    return file;
}

void unmap(mapped_file& file) {
    if (file.bytes != nullptr) {
        forget_mapping(file);
        munmap(const_cast<std::uint8_t*>(file.bytes), static_cast<std::size_t>(file.size));
        file = {};
    }
}

int read_mapped(void (*read_mapping)(void* context), void* context) {
    // A page of the mapping beyond the file's end faults with SIGBUS.
    pthread_once(&bus_handler_once, install_bus_handler);
    int result = 0;
    if (sigsetjmp(guard.cut, 1) == 0) {
        guard.armed = true;
        read_mapping(context);
    } else {
        result = EIO;
    }
    guard.armed = false;
    return result;
}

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

// The rights (read 4, write 2, execute 1) the running user has on the file
// at the place.
unsigned rights_of_user(const file_place& place) {
    unsigned rights = 0;
    const std::pair<int, unsigned> checks[] = {{R_OK, 4u}, {W_OK, 2u}, {X_OK, 1u}};
    for (const auto& [mode, bit] : checks) {
        if (faccessat(place.directory, place.name.data(), mode, AT_EACCESS) == 0) {
            rights |= bit;
        }
    }
    return rights;
}

// A file's access control list as the system stores it: a version word,
// then entries of a tag, its rights and an id, least significant byte
// first.
constexpr char access_list_attribute[] = "system.posix_acl_access";
constexpr std::size_t access_list_header = 4;
constexpr std::size_t access_list_entry = 8;
constexpr unsigned acl_user_obj = 0x01;
constexpr unsigned acl_group_obj = 0x04;
constexpr unsigned acl_mask = 0x10;
constexpr unsigned acl_other = 0x20;

unsigned le16(const char* bytes) {
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[0])) |
           static_cast<unsigned>(static_cast<unsigned char>(bytes[1])) << 8;
}

// Narrows the list's owner, owning group and others entries as the
// permission bits are narrowed (narrowed_permissions), the owner entry to
// `owner_rights`. True when an entry changed.
bool narrow_access_list(char* list, std::size_t size, unsigned owner_rights, bool owner_kept,
                        bool group_kept, kept_attributes& kept) {
    unsigned owner = 7;
    unsigned group = 7;
    unsigned other = 7;
    for (std::size_t at = access_list_header; at + access_list_entry <= size;
         at += access_list_entry) {
        const unsigned tag = le16(list + at);
        const unsigned rights = le16(list + at + 2);
        if (tag == acl_user_obj) {
            owner = rights;
        } else if (tag == acl_group_obj) {
            group = rights;
        } else if (tag == acl_other) {
            other = rights;
        } else if (tag == acl_mask) {
            kept.list_mask = static_cast<int>(rights);
        }
    }
    const unsigned narrowed =
        narrowed_permissions(owner << 6 | group << 3 | other, owner_kept, group_kept, owner_rights);
    bool changed = false;
    for (std::size_t at = access_list_header; at + access_list_entry <= size;
         at += access_list_entry) {
        const unsigned tag = le16(list + at);
        const unsigned rights = le16(list + at + 2);
        unsigned wanted = rights;
        if (tag == acl_user_obj) {
            wanted = (narrowed >> 6) & 7u;
        } else if (tag == acl_group_obj) {
            wanted = (narrowed >> 3) & 7u;
        } else if (tag == acl_other) {
            wanted = narrowed & 7u;
        }
        if (wanted != rights) {
            list[at + 2] = static_cast<char>(wanted);
            changed = true;
        }
    }
    kept.list_before = {owner, group, other};
    kept.list_after = {(narrowed >> 6) & 7u, (narrowed >> 3) & 7u, narrowed & 7u};
    kept.list_narrowed = changed;
    return changed;
}

}  // namespace

int copy_attributes(const file_place& place, int from, int to, const file_identity& original,
                    kept_attributes& kept) {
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
    // A replacement that belongs to another owner or group must not give
    // it rights it did not have: the new owner (the user converting the
    // file) keeps no more of the owner's rights than the user had, and the
    // members of the new group no more of the group's than others had.
    // The set-user-id and set-group-id bits go with an owner or group not
    // kept.
    const bool owner_kept = kept.owner_error == 0;
    const bool group_kept = kept.group_error == 0;
    const unsigned owner_rights = owner_kept ? 7u : rights_of_user(place);
    const unsigned permissions =
        narrowed_permissions(original.permissions, owner_kept, group_kept, owner_rights);
    kept.permissions_before = original.permissions;
    kept.permissions_after = permissions;
    kept.narrowed = permissions != original.permissions;
    if (fchmod(to, static_cast<mode_t>(permissions)) != 0) {
        return errno;
    }
    // Extended attributes, among them access control lists and security
    // labels, after the permissions: an access control list sets them too.
    // Each thread its own, as open_parent's.
    thread_local char names[XATTR_LIST_MAX];
    thread_local char value[XATTR_SIZE_MAX];
    const ssize_t listed = flistxattr(from, names, sizeof names);
    for (ssize_t at = 0; at < listed;) {
        const char* name = names + at;
        at += static_cast<ssize_t>(std::strlen(name)) + 1;
        const ssize_t size = fgetxattr(from, name, value, sizeof value);
        if (size >= 0 && std::strcmp(name, access_list_attribute) == 0 &&
            narrow_access_list(value, static_cast<std::size_t>(size), owner_rights, owner_kept,
                               group_kept, kept)) {
            kept.list_narrowed = true;
        }
        if (size < 0 || fsetxattr(to, name, value, static_cast<std::size_t>(size), 0) != 0) {
            if (kept.attributes_not_copied++ == 0) {
                kept.attribute_error = errno;
                std::size_t used = 0;
                append_text(kept.first_attribute.data(), kept.first_attribute.size(), used, name);
            }
        }
    }
    // The bits as the file has them now: an access control list sets the
    // group's to its mask.
    if (fstat(to, &made) == 0) {
        kept.permissions_after = static_cast<unsigned>(made.st_mode & 07777);
    }
    kept.narrowed = kept.permissions_after != kept.permissions_before;
    return 0;
}

int restore_set_id_bits(int fd, kept_attributes& kept) {
    constexpr unsigned set_id = S_ISUID | S_ISGID;
    const unsigned wanted = kept.permissions_after & set_id;
    struct stat now {};
    if (wanted == 0 || fstat(fd, &now) != 0) {
        return 0;
    }
    const auto has = static_cast<unsigned>(now.st_mode & 07777);
    if ((has & wanted) == wanted) {
        return 0;
    }
    // The rights stay as they are: with an access control list, the
    // group's bits are its mask.
    if (fchmod(fd, static_cast<mode_t>(has | wanted)) != 0) {
        return errno;
    }
    if (fstat(fd, &now) != 0) {
        return errno;
    }
    kept.permissions_after =
        (kept.permissions_after & ~set_id) | (static_cast<unsigned>(now.st_mode) & set_id);
    kept.narrowed = kept.permissions_after != kept.permissions_before;
    return 0;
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

std::int64_t wall_clock_ns() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::int64_t open_files_allowed() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur > static_cast<rlim_t>(INT64_MAX)) {
        return 0;
    }
    return static_cast<std::int64_t>(limit.rlim_cur);
}

std::string resolved_path(const std::string& name) {
    std::string trimmed = name;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    if (char* whole = realpath(trimmed.c_str(), nullptr); whole != nullptr) {
        std::string path(whole);
        std::free(whole);
        return path;
    }
    // Not there yet: its folder resolved, its own name kept.
    const std::size_t slash = trimmed.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : trimmed.substr(0, slash);
    const std::string last = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    if (last.empty() || last == "." || last == "..") {
        return {};
    }
    char* folder_path = realpath(folder.c_str(), nullptr);
    if (folder_path == nullptr) {
        return {};
    }
    std::string path(folder_path);
    std::free(folder_path);
    if (path.back() != '/') {
        path += '/';
    }
    return path + last;
}

bool is_symbolic_link(const char* name) {
    struct stat link {};
    return lstat(name, &link) == 0 && S_ISLNK(link.st_mode);
}

int rename_unless_taken(const char* from, const char* to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return errno;
    }
    // A file system without it: a second name made (which fails where the
    // name is taken), then the first removed.
    if (link(from, to) != 0) {
        return errno;
    }
    unlink(from);
    return 0;
}

int rename_over_file(const char* from, const char* to, const file_identity& expected) {
    const auto is_expected = [&](const char* name) {
        struct stat now {};
        return lstat(name, &now) == 0 &&
               static_cast<std::uint64_t>(now.st_dev) == expected.device &&
               static_cast<std::uint64_t>(now.st_ino) == expected.inode;
    };
    // The two change places in one step; what comes out under `from` must
    // be the file expected, or it goes back.
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE) == 0) {
        if (is_expected(from)) {
            unlink(from);
            return 0;
        }
        renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE);
        return error_not_the_file_read;
    }
    if (errno == ENOENT) {
        return error_not_the_file_read;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return errno;
    }
    // Without the exchange: the name checked, then renamed over, the moment
    // between them as short as two calls.
    if (!is_expected(to)) {
        return error_not_the_file_read;
    }
    return rename(from, to) == 0 ? 0 : errno;
}

int make_unique_folder(const std::string& dir, const char* prefix, std::string& made) {
    std::string pattern = dir;
    if (!pattern.empty() && pattern.back() != '/') {
        pattern += '/';
    }
    pattern.append(prefix).append("XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) {
        return errno;
    }
    made = pattern;
    return 0;
}

int remove_folder(const char* name) {
    return rmdir(name) == 0 ? 0 : errno;
}

int sync_file_system(const char* name) {
    const int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    const int error = syncfs(fd) == 0 ? 0 : errno;
    close(fd);
    return error;
}

}  // namespace tarnvik
