/*
 * Wraps the POSIX and Linux calls the program needs in plain functions that report failure as an
 * errno value or an io_result pair. Interrupts pass through three steps. watch_signals records the
 * first SIGINT, SIGTERM or SIGHUP in interrupt_signal. wait_for_input lets those signals through
 * only inside ppoll, so an interrupt that arrives just before the wait still ends it.
 * end_by_interrupt later re-raises the recorded signal with its default action. File functions
 * describe files by a file_identity built from stat, put opened descriptors back in blocking mode,
 * retry on EINTR, and replace names with renameat2, falling back to link or plain rename where
 * that call is unsupported.
 */
#include <fcntl.h>
#include <iconv.h>
#include <linux/fs.h>
#include <linux/limits.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

// Copies the stat fields into a file_identity. Permissions keep the 12 low mode bits (setuid,
// setgid, sticky, and rwx for three classes). The modification time becomes one nanosecond count,
// so 5 s and 7 ns give 5000000007.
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

// Any negative return becomes count -1 with the current errno, so errno must still hold the failed
// call's value; anything else is the count with error 0.
io_result result_of(std::int64_t value) {
    return value < 0 ? io_result{-1, errno} : io_result{value, 0};
}

}  // namespace

int descriptor_of(std::FILE* stream) {
    return fileno(stream);
}

bool is_terminal(std::FILE* stream) {
    const int fd = fileno(stream);
    // isatty gives 1 only for a terminal; a stream without a descriptor (fileno gives -1) counts
    // as not a terminal.
    return fd >= 0 && isatty(fd) == 1;
}

void clear_terminal(std::FILE* out) {
    // Cursor home, then erase the whole screen.
    std::fputs("\x1b[H\x1b[2J", out);
    std::fflush(out);
}

void prepare_console(std::FILE*, std::FILE*) {
    // With SIGPIPE ignored, a write to a closed pipe fails with EPIPE through write_some instead
    // of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
}

namespace {

// The one list of signals taken as a request to stop; watch_signals, wait_for_input and
// keep_interrupts_from_this_thread all build their masks from it, so they agree.
constexpr int interrupts[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void note_interrupt(int signal) {
    // The first interrupt is the one the run ends by; a second one while
    // the files are put in order changes nothing.
    int none = 0;
    interrupt_signal.compare_exchange_strong(none, signal);
}

}  // namespace

void watch_signals() {
    // With SIGXFSZ ignored, a write past the file size limit fails with EFBIG instead of ending
    // the process.
    std::signal(SIGXFSZ, SIG_IGN);
    for (const int signal : interrupts) {
        struct sigaction was {};
        // A signal ignored when the program started, as SIGHUP is under nohup, stays ignored; a
        // failed query also leaves the signal alone.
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
    // Restoring the default action and unblocking the signal, which
    // keep_interrupts_from_this_thread may have blocked in this thread, lets raise end the process
    // by that very signal, so the parent sees the same cause of death as without the handler.
    std::signal(signal, SIG_DFL);
    sigset_t only{};
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    // The status follows the shell convention, e.g. 130 for SIGINT.
    _exit(128 + signal);  // not reached: the signal ends the process
}

namespace {

// Whether the stream's buffer still holds bytes read before: they are
// taken without a wait.
bool holds_input(std::FILE* in) {
#ifdef __GLIBC__
    // glibc's FILE keeps its unread buffered bytes between _IO_read_ptr and _IO_read_end; other C
    // libraries always answer false here, so the caller polls.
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
    // Blocking the interrupts before the flag is checked closes the gap where a signal landing
    // between the check and ppoll would set the flag yet leave ppoll waiting.
    pthread_sigmask(SIG_BLOCK, &watched, &was);
    // The wait mask is the previous mask minus the three interrupts, so other signals blocked
    // before stay blocked.
    sigset_t waiting = was;
    for (const int signal : interrupts) {
        sigdelset(&waiting, signal);
    }
    bool ready = interrupt_received() == 0;
    pollfd input{fd, POLLIN, 0};
    // ppoll installs the waiting mask only for the wait itself. A handled interrupt makes it fail
    // with EINTR, after which the flag is read again. Readiness, hangup or any other error ends
    // the loop with ready still true, leaving the read to report what happened.
    while (ready && ppoll(&input, 1, nullptr, &waiting) < 0 && errno == EINTR) {
        ready = interrupt_received() == 0;
    }
    // The old mask returns whatever the outcome, so an interrupt caught during the check is
    // delivered now.
    pthread_sigmask(SIG_SETMASK, &was, nullptr);
    return ready;
}

void keep_interrupts_from_this_thread() {
    sigset_t kept{};
    sigemptyset(&kept);
    for (const int signal : interrupts) {
        sigaddset(&kept, signal);
    }
    // The blocked interrupts then go to a thread that leaves them unblocked, and threads started
    // from this one inherit the mask.
    pthread_sigmask(SIG_BLOCK, &kept, nullptr);
}

int usable_processors() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // Counts the processors this process may run on, as limited by affinity, not those installed;
    // a failed query gives 1.
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        return 1;
    }
    return std::max(CPU_COUNT(&allowed), 1);
}

std::int64_t monotonic_milliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole seconds plus the millisecond part of the nanoseconds: 12 s and 345678901 ns give
    // 12345. This clock does not jump when the wall clock is set.
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

file_identity identity_of_name(const char* name) {
    struct stat st {};
    if (stat(name, &st) != 0) {
        // A name that stat cannot follow, missing or forbidden, gives a default identity whose
        // exists stays false.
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
        // Only a device size within int64_t range replaces st_size; otherwise the 0 from stat
        // stays.
        id.size = static_cast<std::int64_t>(bytes);
    }
    return id;
}

bool same_file(const file_identity& a, const file_identity& b) {
    // Size, times and type play no part here. A missing file equals nothing, not even another
    // missing one.
    return a.exists && b.exists && a.device == b.device && a.inode == b.inode &&
           a.inode_high == b.inode_high;
}

namespace {

// Reads and writes wait for data again once the file is open.
int made_blocking(int fd) {
    if (fd >= 0) {
        const int flags = fcntl(fd, F_GETFL);
        if (flags >= 0) {
            // Only O_NONBLOCK is cleared and the other status flags are written back. A failed
            // F_GETFL leaves the descriptor as it was.
            fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        }
    }
    return fd;
}

}  // namespace

io_result open_existing_for_reading(const char* name) {
    // O_NONBLOCK keeps open from waiting, as it would on a FIFO without a writer; made_blocking
    // then restores waiting reads. O_CLOEXEC keeps the descriptor out of child processes.
    const int fd = made_blocking(open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd >= 0) {
        // This hint about reading front to back may raise read-ahead; its result is ignored.
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    return result_of(fd);
}

io_result open_for_appending(const char* name, bool& created) {
    // With O_EXCL, created is true only when this call made the file. An existing name is opened
    // again without O_CREAT, and a name removed between the two calls then fails with ENOENT. The
    // umask narrows 0666.
    int fd = open(name, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC, 0666);
    created = fd >= 0;
    if (fd < 0 && errno == EEXIST) {
        fd = open(name, O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
    }
    return result_of(made_blocking(fd));
}

io_result open_existing_for_writing(const char* name) {
    // The descriptor is returned as opened, still non-blocking, and is neither created nor in
    // append mode.
    return result_of(open(name, O_WRONLY | O_CLOEXEC | O_NONBLOCK));
}

io_result read_some(int fd, void* into, std::size_t size) {
    for (;;) {
        // A read interrupted before any byte (EINTR) is retried. A count of 0 means end of file
        // and is passed back like any other.
        const ssize_t got = read(fd, into, size);
        if (got >= 0 || errno != EINTR) {
            return result_of(got);
        }
    }
}

io_result read_some_at(int fd, std::int64_t offset, void* into, std::size_t size) {
    for (;;) {
        // pread leaves the file offset alone, so several threads can read one descriptor at
        // different offsets.
        const ssize_t got = pread(fd, into, size, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR) {
            return result_of(got);
        }
    }
}

bool ebcdic_characters(std::array<std::string, 256>& characters) {
    // If iconv lacks IBM037, the function returns false with the table untouched.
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
        // Each byte is converted alone into an 8-byte buffer. A byte iconv rejects gets an empty
        // string; otherwise the string holds the bytes written (to minus decoded).
        characters[byte].assign(decoded, converted ? static_cast<std::size_t>(to - decoded) : 0);
    }
    iconv_close(decoder);
    return true;
}

io_result write_some(int fd, const void* from, std::size_t size) {
    for (;;) {
        // A partial count is returned as is; the caller writes the rest.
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

std::int64_t wall_clock_ns() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::int64_t open_files_allowed() {
    rlimit limit{};
    // 0 means no usable limit: an unlimited soft limit, one beyond int64_t, or a failed query.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur > static_cast<rlim_t>(INT64_MAX)) {
        return 0;
    }
    return static_cast<std::int64_t>(limit.rlim_cur);
}

std::string resolved_path(const std::string& name) {
    std::string trimmed = name;
    // Trailing slashes go, keeping a lone "/", so "a/b//" splits as "a/b".
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    // With a null buffer, realpath allocates with malloc, hence free. It succeeds only when every
    // part exists, and it follows symbolic links.
    if (char* whole = realpath(trimmed.c_str(), nullptr); whole != nullptr) {
        std::string path(whole);
        std::free(whole);
        return path;
    }
    // Not there yet: its folder resolved, its own name kept.
    const std::size_t slash = trimmed.find_last_of('/');
    // "out/new.txt" gives folder "out" and last "new.txt", "/x" gives "/" and "x", and "x" gives
    // "." and "x".
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : trimmed.substr(0, slash);
    const std::string last = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    // An empty string reports failure, both for a last part that names no new entry and for a
    // folder that does not resolve.
    if (last.empty() || last == "." || last == "..") {
        return {};
    }
    char* folder_path = realpath(folder.c_str(), nullptr);
    if (folder_path == nullptr) {
        return {};
    }
    std::string path(folder_path);
    std::free(folder_path);
    // After realpath, only "/" ends in a slash, so this avoids "//x".
    if (path.back() != '/') {
        path += '/';
    }
    return path + last;
}

bool is_symbolic_link(const char* name) {
    struct stat link {};
    // lstat looks at the name itself, not at where a link leads; a missing name gives false.
    return lstat(name, &link) == 0 && S_ISLNK(link.st_mode);
}

int rename_unless_taken(const char* from, const char* to) {
    // RENAME_NOREPLACE makes the kernel refuse with EEXIST when `to` exists, checking and renaming
    // in one step.
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // Only the errors that mean the flag is unsupported lead to the fallback; EEXIST and the rest
    // are returned.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return errno;
    }
    // A file system without it: a second name made (which fails where the
    // name is taken), then the first removed.
    if (link(from, to) != 0) {
        return errno;
    }
    // Once the link is made, the file is reachable under `to`; a failed unlink, ignored, leaves it
    // under both names.
    unlink(from);
    return 0;
}

int rename_over_file(const char* from, const char* to, const file_identity& expected) {
    // The expected file is recognised by device, inode, size and modification time. lstat keeps a
    // symbolic link put in its place from passing for its target.
    const auto is_expected = [&](const char* name) {
        struct stat now {};
        return lstat(name, &now) == 0 &&
               static_cast<std::uint64_t>(now.st_dev) == expected.device &&
               static_cast<std::uint64_t>(now.st_ino) == expected.inode &&
               static_cast<std::int64_t>(now.st_size) == expected.size &&
               static_cast<std::int64_t>(now.st_mtim.tv_sec) * 1000000000 +
                       static_cast<std::int64_t>(now.st_mtim.tv_nsec) ==
                   expected.modified_ns;
    };
    // The two change places in one step; what comes out under `from` must
    // be the file expected, or it goes back.
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE) == 0) {
        // `from` now names what stood at `to`; if that is the file read, it is removed, leaving
        // the new content under `to`.
        if (is_expected(from)) {
            unlink(from);
            return 0;
        }
        // A second exchange puts both names back. If it fails, another file sits under `from`,
        // reported as error_other_file_left.
        if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE) != 0) {
            return error_other_file_left;
        }
        return error_not_the_file_read;
    }
    // ENOENT here means one of the two names is missing.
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
    // mkdtemp replaces the six X's so that the name is unique and creates the folder with mode
    // 0700. An empty dir makes the path relative to the working directory.
    pattern.append(prefix).append("XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) {
        return errno;
    }
    // `made` is written only on success.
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
    // syncfs flushes the whole file system holding `name`. The descriptor is closed whatever the
    // result, and the close error is ignored.
    const int error = syncfs(fd) == 0 ? 0 : errno;
    close(fd);
    return error;
}

}  // namespace tarnvik
