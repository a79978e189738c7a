// Files mapped into memory for reading, and the guard that turns a read
// of bytes a file lost meanwhile into an error instead of a fault.
#include <pthread.h>
#include <setjmp.h>
#include <sys/mman.h>

#include <csignal>
#include <cstddef>
#include <cstdint>

#include "platform/system.hpp"

namespace tarnvik {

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

}  // namespace tarnvik
