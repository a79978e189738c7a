// Loaded into the program under test (LD_PRELOAD) to reach the moments no
// answer or file can: the instant before the converted file takes the
// input's place, the syncs that make it durable, the lock and the cut of
// an output, the middle of a trace's read, a slow disk. It passes every call on to the system,
// and, as the environment asks:
//
//   TARNVIK_SHIM_LOG=FILE     appends a line for each sync ("fsync file",
//                             "fsync directory", "syncfs") and each rename or exchange
//                             of names that was made ("rename")
//   TARNVIK_SHIM_PAUSE=DIR    before the first replacement, creates
//                             DIR/paused and waits (up to 30 s) for
//                             DIR/resume
//   TARNVIK_SHIM_PAUSE_CUT=DIR
//                             the same before the first cut of a file's
//                             length (ftruncate)
//   TARNVIK_SHIM_PAUSE_LOCK=DIR
//                             the same before the first lock (flock)
//   TARNVIK_SHIM_PAUSE_WRITE=DIR
//                             the same before the first write to a regular
//                             file other than standard output and error
//   TARNVIK_SHIM_SWAP=A:B     before the first replacement, renames A to B,
//                             as another program might in that instant
//   TARNVIK_SHIM_FAIL_DIRECTORY_SYNC=N
//                             a directory's sync fails with error number N
//   TARNVIK_SHIM_NO_EXCHANGE=1
//                             an exchange of two names (RENAME_EXCHANGE)
//                             fails with EINVAL, as on a file system
//                             without it
//   TARNVIK_SHIM_FAIL_UNLINK=N
//                             removing a temporary file (a name beginning
//                             .tarnvik-) fails with error number N
//   TARNVIK_SHIM_FAIL_SECOND_EXCHANGE=N
//                             the second exchange of two names fails with
//                             error number N, as when a file swapped into
//                             the name cannot be put back
//   TARNVIK_SHIM_WRITE_DELAY_MS=N
//                             every write to a regular file waits N
//                             milliseconds first, as on a slow disk
//   TARNVIK_SHIM_INTERRUPT_AT_READ=N
//                             the first read of a regular file raises the
//                             signal N once its bytes have arrived, as a
//                             Ctrl-C typed while a trace is read
//   TARNVIK_SHIM_INTERRUPT_AT_READ_OF=NAME:N
//                             the first read of the regular file whose
//                             name ends in /NAME sends the process the
//                             signal N once its bytes have arrived, as a
//                             Ctrl-C typed while a survey converts that
//                             input
//   TARNVIK_SHIM_INTERRUPT_AT_WRITE=N
//                             the first write to a regular file other than
//                             standard output and error sends the process
//                             the signal N before it is made, as a kill
//                             while the last traces are written out
//   TARNVIK_SHIM_INTERRUPT_AT_SYNC=N
//                             the same at the first sync of a regular file
//                             (fsync), as a kill while the converted file
//                             is made durable
//   TARNVIK_SHIM_INTERRUPT_AT_PROMPT=N:TEXT
//                             when standard output is flushed holding TEXT
//                             (a question), sends the process the signal N
//                             once it is shown, as a Ctrl-C typed just as
//                             the question appears, before its answer is
//                             waited for
//   TARNVIK_SHIM_SLOW_READS=BYTES:MS
//                             every read at an offset (pread) of BYTES or
//                             more waits MS milliseconds first, as from a
//                             slow disk
//   TARNVIK_SHIM_NO_MAP=1     a file mapped for reading is refused
//                             (ENODEV), as where the system maps none, so
//                             that the file is read instead
//   TARNVIK_SHIM_INTERRUPT_AT_MAP=N
//                             the first mapping of a regular file for
//                             reading sends the process the signal N, as a
//                             kill while the input is scanned
//   TARNVIK_SHIM_CUT_AFTER_MAP=N
//                             a file mapped for reading is cut to N bytes
//                             just after, as another program might while
//                             the mapping is read
//   TARNVIK_SHIM_FILL_AT_MAP=FILE
//                             when a file is first mapped for reading, FILE
//                             is made to hold a byte, as another program
//                             might write it in that instant
//   TARNVIK_SHIM_FULL_AFTER=NAME:N
//                             the regular file whose name ends in /NAME
//                             takes N bytes of writes, as a disk that
//                             then fills: a write past them is cut short
//                             there, and the next fails with ENOSPC
//   TARNVIK_SHIM_KILL_AT_WRITE_OF=NAME:K
//                             the K-th write to the regular file whose
//                             name ends in /NAME kills the process
//                             (SIGKILL) before it is made, as a power cut
//                             or the system's killer at that moment
//   TARNVIK_SHIM_FAIL_SYNCFS=N
//                             a sync of a whole file system (syncfs)
//                             fails with error number N
//   TARNVIK_SHIM_CUT_AT_READ=N
//                             the first read (read) of a regular file that
//                             would reach past byte N cuts the file to N
//                             bytes first, as another program might while
//                             the file is converted
//   TARNVIK_SHIM_GROW_AT_READ=N
//                             the first read of a regular file that would
//                             reach past byte N adds the file's bytes from
//                             3600 to N at its end first: traces recorded
//                             while it is converted, where N ends a trace
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

namespace {

void log_call(const char* what) {
    if (const char* log = std::getenv("TARNVIK_SHIM_LOG")) {
        if (std::FILE* out = std::fopen(log, "a")) {
            std::fprintf(out, "%s\n", what);
            std::fclose(out);
        }
    }
}

bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// Where the environment variable names a directory: creates DIR/paused
// and waits (up to 30 s) for DIR/resume.
void pause_where(const char* variable) {
    if (const char* pause = std::getenv(variable)) {
        const std::string dir = pause;
        if (std::FILE* paused = std::fopen((dir + "/paused").c_str(), "w")) {
            std::fclose(paused);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!exists(dir + "/resume") && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

// What the test asked for at the first replacement, done once.
void before_replacement() {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    if (const char* swap = std::getenv("TARNVIK_SHIM_SWAP")) {
        const std::string pair = swap;
        const std::size_t colon = pair.find(':');
        std::rename(pair.substr(0, colon).c_str(), pair.substr(colon + 1).c_str());
    }
    pause_where("TARNVIK_SHIM_PAUSE");
}

// Where the environment variable names a signal: sends it to the process
// (not to the calling thread, which may keep it blocked), the first time
// only.
void interrupt_once(const char* variable, std::atomic<bool>& done) {
    const char* signal = std::getenv(variable);
    if (signal != nullptr && !done.exchange(true)) {
        kill(getpid(), std::atoi(signal));
    }
}

// A rename's result, logged when it was made.
int logged_rename(int result) {
    if (result == 0) {
        log_call("rename");
    }
    return result;
}

template <typename Function>
Function next_definition(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Whether `setting` ("NAME:..." ) names the file open as `fd`: its path ends
// in /NAME.
bool names_file(const char* setting, int fd) {
    const char* colon = std::strchr(setting, ':');
    if (colon == nullptr) {
        return false;
    }
    const std::string_view name(setting, static_cast<std::size_t>(colon - setting));
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    char path[4096] = {};
    const ssize_t length = readlink(self, path, sizeof path - 1);
    const std::string_view found(path, length > 0 ? static_cast<std::size_t>(length) : 0);
    return found.size() > name.size() && found.ends_with(name) &&
           found[found.size() - name.size() - 1] == '/';
}

// A read of `size` bytes waits first when the test asks for slow reads.
void wait_as_a_slow_disk(std::size_t size) {
    const char* slow = std::getenv("TARNVIK_SHIM_SLOW_READS");
    if (slow == nullptr) {
        return;
    }
    char* colon = nullptr;
    const unsigned long least = std::strtoul(slow, &colon, 10);
    if (*colon == ':' && size >= least) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(colon + 1)));
    }
}

}  // namespace

namespace {

// Passed on as the system call itself: a sanitizer's runtime maps memory
// while it starts, before anything may be looked up or guarded.
void* system_mmap(void* at, size_t size, int protection, int flags, int fd, off_t offset) {
    return reinterpret_cast<void*>(syscall(SYS_mmap, at, size, protection, flags, fd, offset));
}

}  // namespace

extern "C" void* mmap(void* at, size_t size, int protection, int flags, int fd, off_t offset) {
    struct stat st {};
    const bool file_read =
        protection == PROT_READ && fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (file_read && std::getenv("TARNVIK_SHIM_NO_MAP") != nullptr) {
        errno = ENODEV;
        return MAP_FAILED;
    }
    if (const char* fill = std::getenv("TARNVIK_SHIM_FILL_AT_MAP"); fill != nullptr && file_read) {
        static bool filled = false;
        if (!filled) {
            filled = true;
            const int error = errno;
            if (std::FILE* other = std::fopen(fill, "ab")) {
                std::fputc('x', other);
                std::fclose(other);
            }
            errno = error;
        }
    }
    void* mapped = system_mmap(at, size, protection, flags, fd, offset);
    if (file_read) {
        static std::atomic<bool> interrupted{false};
        interrupt_once("TARNVIK_SHIM_INTERRUPT_AT_MAP", interrupted);
    }
    if (const char* cut = std::getenv("TARNVIK_SHIM_CUT_AFTER_MAP");
        cut != nullptr && file_read && mapped != MAP_FAILED) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        const int writable = open(self.c_str(), O_WRONLY);
        if (writable >= 0) {
            static const auto system_ftruncate = next_definition<int (*)(int, off_t)>("ftruncate");
            system_ftruncate(writable, std::atoll(cut));
            close(writable);
        }
    }
    return mapped;
}

extern "C" ssize_t pread64(int fd, void* into, size_t size, off_t offset) {
    wait_as_a_slow_disk(size);
    static const auto system_pread64 =
        next_definition<ssize_t (*)(int, void*, size_t, off_t)>("pread64");
    return system_pread64(fd, into, size, offset);
}

extern "C" ssize_t pread(int fd, void* into, size_t size, off_t offset) {
    wait_as_a_slow_disk(size);
    static const auto system_pread =
        next_definition<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    return system_pread(fd, into, size, offset);
}

extern "C" int fsync(int fd) {
    struct stat st {};
    const bool directory = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    log_call(directory ? "fsync directory" : "fsync file");
    if (S_ISREG(st.st_mode)) {
        static std::atomic<bool> done{false};
        interrupt_once("TARNVIK_SHIM_INTERRUPT_AT_SYNC", done);
    }
    if (const char* fail = std::getenv("TARNVIK_SHIM_FAIL_DIRECTORY_SYNC"); fail && directory) {
        errno = std::atoi(fail);
        return -1;
    }
    static const auto system_fsync = next_definition<int (*)(int)>("fsync");
    return system_fsync(fd);
}

extern "C" int syncfs(int fd) {
    log_call("syncfs");
    if (const char* fail = std::getenv("TARNVIK_SHIM_FAIL_SYNCFS")) {
        errno = std::atoi(fail);
        return -1;
    }
    static const auto system_syncfs = next_definition<int (*)(int)>("syncfs");
    return system_syncfs(fd);
}

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to,
                         unsigned flags) {
    before_replacement();
    if ((flags & RENAME_EXCHANGE) != 0 && std::getenv("TARNVIK_SHIM_NO_EXCHANGE") != nullptr) {
        errno = EINVAL;
        return -1;
    }
    static std::atomic<int> exchanges{0};
    if (const char* fail = std::getenv("TARNVIK_SHIM_FAIL_SECOND_EXCHANGE");
        fail != nullptr && (flags & RENAME_EXCHANGE) != 0 && ++exchanges == 2) {
        errno = std::atoi(fail);
        return -1;
    }
    static const auto system_renameat2 =
        next_definition<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    return logged_rename(system_renameat2(from_dir, from, to_dir, to, flags));
}

extern "C" int renameat(int from_dir, const char* from, int to_dir, const char* to) {
    before_replacement();
    static const auto system_renameat =
        next_definition<int (*)(int, const char*, int, const char*)>("renameat");
    return logged_rename(system_renameat(from_dir, from, to_dir, to));
}

// A survey puts each output in place by its name.
extern "C" int rename(const char* from, const char* to) {
    static const auto system_rename = next_definition<int (*)(const char*, const char*)>("rename");
    return logged_rename(system_rename(from, to));
}

namespace {

// Cuts the file read through `fd` to the length the test asked for, once,
// when the read of `size` bytes would reach past it.
void cut_before_read(int fd, size_t size) {
    static bool cut_done = false;
    const char* cut = std::getenv("TARNVIK_SHIM_CUT_AT_READ");
    if (cut_done || cut == nullptr) {
        return;
    }
    const int error = errno;
    struct stat st {};
    const off_t at = lseek(fd, 0, SEEK_CUR);
    const off_t length = std::atoll(cut);
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && at >= 0 &&
        at + static_cast<off_t>(size) > length) {
        cut_done = true;
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        const int writable = open(self.c_str(), O_WRONLY);
        if (writable >= 0) {
            static const auto system_ftruncate = next_definition<int (*)(int, off_t)>("ftruncate");
            system_ftruncate(writable, length);
            close(writable);
        }
    }
    errno = error;
}

// Adds the file's bytes from 3600 to the length the test asked for at its
// end, once, when the read of `size` bytes would reach past that length.
void grow_before_read(int fd, size_t size) {
    static bool grown = false;
    const char* grow = std::getenv("TARNVIK_SHIM_GROW_AT_READ");
    if (grown || grow == nullptr) {
        return;
    }
    const int error = errno;
    struct stat st {};
    const off_t at = lseek(fd, 0, SEEK_CUR);
    const off_t length = std::atoll(grow);
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && at >= 0 &&
        at + static_cast<off_t>(size) > length && length > 3600) {
        grown = true;
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        const int writable = open(self.c_str(), O_RDWR | O_APPEND);
        if (writable >= 0) {
            std::string traces(static_cast<std::size_t>(length - 3600), '\0');
            if (pread(writable, traces.data(), traces.size(), 3600) ==
                static_cast<ssize_t>(traces.size())) {
                static const auto system_write =
                    next_definition<ssize_t (*)(int, const void*, size_t)>("write");
                system_write(writable, traces.data(), traces.size());
            }
            close(writable);
        }
    }
    errno = error;
}

}  // namespace

extern "C" ssize_t read(int fd, void* into, size_t size) {
    static const auto system_read = next_definition<ssize_t (*)(int, void*, size_t)>("read");
    cut_before_read(fd, size);
    grow_before_read(fd, size);
    const ssize_t got = system_read(fd, into, size);
    static bool interrupted_at_name = false;
    if (const char* at_name = std::getenv("TARNVIK_SHIM_INTERRUPT_AT_READ_OF");
        !interrupted_at_name && at_name != nullptr) {
        const int error = errno;
        const std::string wanted(at_name);
        const std::size_t colon = wanted.rfind(':');
        char path[4096] = {};
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t length = readlink(link, path, sizeof path - 1);
        std::string suffix = "/";
        suffix.append(wanted, 0, colon);
        if (colon != std::string::npos && length > 0 &&
            std::string_view(path, static_cast<std::size_t>(length)).ends_with(suffix)) {
            interrupted_at_name = true;
            // To the process, as a Ctrl-C goes: a survey's converting
            // threads keep interrupts off, and its first thread takes it.
            kill(getpid(), std::atoi(wanted.c_str() + colon + 1));
        }
        errno = error;
    }
    static bool interrupted = false;
    const char* signal = std::getenv("TARNVIK_SHIM_INTERRUPT_AT_READ");
    if (!interrupted && signal != nullptr) {
        const int error = errno;
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            interrupted = true;
            raise(std::atoi(signal));
        }
        errno = error;
    }
    return got;
}

extern "C" ssize_t write(int fd, const void* from, size_t size) {
    const int error = errno;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        if (const char* delay = std::getenv("TARNVIK_SHIM_WRITE_DELAY_MS")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(delay)));
        }
    }
    if (fd > 2 && S_ISREG(st.st_mode)) {
        static std::atomic<bool> paused{false};
        if (!paused.exchange(true)) {
            pause_where("TARNVIK_SHIM_PAUSE_WRITE");
        }
        static std::atomic<bool> interrupted{false};
        interrupt_once("TARNVIK_SHIM_INTERRUPT_AT_WRITE", interrupted);
    }
    errno = error;
    static const auto system_write =
        next_definition<ssize_t (*)(int, const void*, size_t)>("write");
    if (const char* kill_at = std::getenv("TARNVIK_SHIM_KILL_AT_WRITE_OF");
        kill_at != nullptr && S_ISREG(st.st_mode) && names_file(kill_at, fd)) {
        static std::atomic<long long> writes{0};
        if (++writes == std::atoll(std::strchr(kill_at, ':') + 1)) {
            kill(getpid(), SIGKILL);
        }
    }
    if (const char* full = std::getenv("TARNVIK_SHIM_FULL_AFTER");
        full != nullptr && S_ISREG(st.st_mode) && names_file(full, fd)) {
        const std::string_view setting(full);
        {
            static std::atomic<long long> taken{0};
            const long long room = std::atoll(full + setting.find(':') + 1) - taken.load();
            if (room <= 0) {
                errno = ENOSPC;
                return -1;
            }
            const auto allowed =
                static_cast<size_t>(std::min<long long>(room, static_cast<long long>(size)));
            const ssize_t wrote = system_write(fd, from, allowed);
            if (wrote > 0) {
                taken += wrote;
            }
            return wrote;
        }
    }
    return system_write(fd, from, size);
}

extern "C" int ftruncate(int fd, off_t length) {
    static bool paused = false;
    if (!paused) {
        paused = true;
        pause_where("TARNVIK_SHIM_PAUSE_CUT");
    }
    static const auto system_ftruncate = next_definition<int (*)(int, off_t)>("ftruncate");
    return system_ftruncate(fd, length);
}

extern "C" int flock(int fd, int operation) {
    static bool paused = false;
    if (!paused) {
        paused = true;
        pause_where("TARNVIK_SHIM_PAUSE_LOCK");
    }
    static const auto system_flock = next_definition<int (*)(int, int)>("flock");
    return system_flock(fd, operation);
}

extern "C" int fflush(FILE* stream) {
    static const auto system_fflush = next_definition<int (*)(FILE*)>("fflush");
    static std::atomic<bool> done{false};
    const char* prompt = std::getenv("TARNVIK_SHIM_INTERRUPT_AT_PROMPT");
    int signal = 0;
    if (prompt != nullptr && stream == stdout && !done.load()) {
        // What the stream holds, not yet written (the C library's own
        // buffer pointers).
        const std::string held(
            stream->_IO_write_base,
            static_cast<std::size_t>(stream->_IO_write_ptr - stream->_IO_write_base));
        const char* colon = std::strchr(prompt, ':');
        if (colon != nullptr && held.find(colon + 1) != std::string::npos) {
            signal = std::atoi(prompt);
        }
    }
    const int result = system_fflush(stream);
    if (signal != 0 && !done.exchange(true)) {
        kill(getpid(), signal);
    }
    return result;
}

extern "C" int unlinkat(int dir, const char* name, int flags) {
    if (const char* fail = std::getenv("TARNVIK_SHIM_FAIL_UNLINK");
        fail != nullptr && std::strncmp(name, ".tarnvik-", 9) == 0) {
        errno = std::atoi(fail);
        return -1;
    }
    static const auto system_unlinkat = next_definition<int (*)(int, const char*, int)>("unlinkat");
    return system_unlinkat(dir, name, flags);
}
