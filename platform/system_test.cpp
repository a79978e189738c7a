#include "platform/system.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <barrier>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <vector>

#include "support/run_binary.hpp"
#endif

namespace tarnvik {
namespace {

// A replacement that belongs to the converting user, or the user's group,
// gives no one a right they lacked: per class of users who may now stand
// in each class of the replacement.
TEST(NarrowedPermissions, NoOneGainsARight) {
    struct narrowing_case {
        const char* what;
        unsigned before;
        bool owner_kept;
        bool group_kept;
        unsigned user_rights;
        unsigned after;
    };
    const narrowing_case cases[] = {
        {"both kept", 06775, true, true, 7, 06775},
        {"group not kept: its members, now others, read nothing", 0606, false, false, 6, 0600},
        {"owner not kept: the old owner, now in the group or others, reads nothing", 0066, false,
         true, 6, 0000},
        {"owner not kept, a member of the group converting", 06775, false, true, 7, 02775},
        {"group not kept: the new group has what others had", 02676, false, false, 6, 0666},
        {"owner not kept: the new owner has only the user's rights", 0764, false, true, 4, 0464},
        {"group not kept, owner kept", 02754, true, false, 7, 0744},
        {"group not kept: others keep only what the group had", 0716, true, false, 7, 0700},
    };
    for (const narrowing_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(narrowed_permissions(c.before, c.owner_kept, c.group_kept, c.user_rights),
                  c.after);
    }
}

// Two files are one only when every part of their identity agrees: the
// same inode number on two file systems is two files.
TEST(SameFile, ComparesTheWholeIdentity) {
    file_identity file;
    file.exists = true;
    file.device = 41;
    file.inode = 2;
    file.inode_high = 7;
    file.regular = true;
    struct identity_case {
        const char* what;
        void (*change)(file_identity&);
        bool same;
    };
    const identity_case cases[] = {
        {"the very file", [](file_identity&) {}, true},
        {"another file system", [](file_identity& id) { id.device = 42; }, false},
        {"another inode", [](file_identity& id) { id.inode = 3; }, false},
        {"another upper half of a 128-bit identity", [](file_identity& id) { id.inode_high = 8; },
         false},
        {"a name that leads nowhere", [](file_identity& id) { id = {}; }, false},
    };
    for (const identity_case& c : cases) {
        SCOPED_TRACE(c.what);
        file_identity other = file;
        c.change(other);
        EXPECT_EQ(same_file(file, other), c.same);
        EXPECT_EQ(same_file(other, file), c.same);
    }
}

// Every reason the program words itself reads the same on every system,
// and no two reasons read alike.
TEST(ErrorText, EachReasonHasItsOwnWords) {
    struct reason_case {
        int error;
        const char* text;
    };
    const reason_case cases[] = {
        {ENOENT, "No such file or directory"},
        {EACCES, "Permission denied"},
        {EEXIST, "File exists"},
        {EISDIR, "Is a directory"},
        {ENOTDIR, "Not a directory"},
        {ENAMETOOLONG, "File name too long"},
        {ENOSPC, "No space left on device"},
        {EFBIG, "File too large"},
        {EROFS, "Read-only file system"},
        {ENXIO, "No such device or address"},
        {EIO, "Input/output error"},
        {EBUSY, "Device or resource busy"},
        {EXDEV, "Invalid cross-device link"},
        {EMFILE, "Too many open files"},
        {ELOOP, "Too many levels of symbolic links"},
        {EPERM, "Operation not permitted"},
        {ENOTSUP, "Operation not supported"},
        {EBADF, "Bad file descriptor"},
        {EINVAL, "Invalid argument"},
        {ENOMEM, "Cannot allocate memory"},
        {EAGAIN, "Resource temporarily unavailable"},
        {error_device_not_ready, "Device not ready"},
        {error_file_in_use, "The file is in use by another program"},
        {error_not_the_file_read, "the name no longer leads to the file read"},
    };
    std::set<std::string> seen;
    for (const reason_case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_STREQ(error_text(c.error), c.text);
        EXPECT_TRUE(seen.insert(c.text).second);
    }
}

#ifndef _WIN32

// A file of `size` bytes in `dir`, open for reading and writing.
int scratch_file(const testing::scratch_dir& dir, const char* name, std::int64_t size) {
    const int fd = open((dir / name).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
        std::_Exit(3);
    }
    return fd;
}

// A fault the guard does not take goes on to what handled SIGBUS before
// it: by default the process dies of the signal; a sanitizer's own handler
// reports the fault ("BUS on ...") and exits with a status of its own.
// Either way it is not taken for a cut file, which read_mapped would have
// returned (the child's own statuses 4, 6 and 7).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr const char* fault_report = "BUS on";
bool died_of_the_fault(int status) {
    return (WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS) ||
           (WIFEXITED(status) && WEXITSTATUS(status) != 4 && WEXITSTATUS(status) != 6 &&
            WEXITSTATUS(status) != 7);
}
#else
constexpr const char* fault_report = "";
bool died_of_the_fault(int status) {
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS;
}
#endif

// Reads one byte of a mapping, so that the compiler keeps the read.
std::uint8_t touch(const std::uint8_t* at) {
    return *static_cast<const volatile std::uint8_t*>(at);
}

// The child of a death test (forked, so that the scratch folder is the
// parent's to remove) ends within its own deadline, not the suite's.
constexpr unsigned child_deadline_seconds = 30;

// Threads whose mapped files are cut while each reads its own, all at the
// same moment, each end their own read with EIO and go on; none is sent
// back into another's read.
// The processors counted are those the affinity allows, as a batch
// system binds a task: bound to one, a thread counts one.
TEST(UsableProcessors, CountsWhatTheAffinityAllows) {
    const int all = usable_processors();
    EXPECT_GE(all, 1);
    std::thread bound([] {
        cpu_set_t one;
        CPU_ZERO(&one);
        cpu_set_t allowed;
        ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
        for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &allowed)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        EXPECT_EQ(usable_processors(), 1);
    });
    bound.join();
    EXPECT_EQ(usable_processors(), all);
}

TEST(ReadMappedDeathTest, ThreadsCutAtOnceEachEndTheirOwnRead) {
    testing::scratch_dir dir;
    EXPECT_EXIT(
        {
            alarm(child_deadline_seconds);
            constexpr int thread_count = 4;
            constexpr int rounds = 50;
            std::barrier all_reading(thread_count);
            std::vector<int> results(thread_count * rounds, -1);
            std::vector<std::thread> threads;
            for (int t = 0; t < thread_count; ++t) {
                threads.emplace_back([&, t] {
                    const std::string name = "cut" + std::to_string(t);
                    for (int round = 0; round < rounds; ++round) {
                        const int fd = scratch_file(dir, name.c_str(), 2 * map_alignment);
                        mapped_file mapped = map_for_reading(fd, 0, 2 * map_alignment);
                        if (mapped.bytes == nullptr || ftruncate(fd, 0) != 0) {
                            std::_Exit(4);
                        }
                        struct reading {
                            std::barrier<>& all;
                            const mapped_file& file;
                        } r{all_reading, mapped};
                        results[static_cast<std::size_t>(t * rounds + round)] = read_mapped(
                            [](void* context) {
                                auto& read = *static_cast<reading*>(context);
                                read.all.arrive_and_wait();
                                touch(read.file.bytes + map_alignment);
                            },
                            &r);
                        unmap(mapped);
                        close(fd);
                    }
                });
            }
            for (std::thread& thread : threads) {
                thread.join();
            }
            for (const int result : results) {
                if (result != EIO) {
                    std::_Exit(5);
                }
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A fault in memory the guard was not given (a mapping of another's) ends
// the process by SIGBUS, as it would without the guard: only a read of the
// thread's own mapping is taken for a cut file.
TEST(ReadMappedDeathTest, AFaultOutsideTheGuardedMappingIsNotTakenForACut) {
    testing::scratch_dir dir;
    EXPECT_EXIT(
        {
            alarm(child_deadline_seconds);
            const int own_fd = scratch_file(dir, "own", map_alignment);
            mapped_file own = map_for_reading(own_fd, 0, map_alignment);
            const int other_fd = scratch_file(dir, "other", map_alignment);
            void* other = mmap(nullptr, static_cast<std::size_t>(map_alignment), PROT_READ,
                               MAP_SHARED, other_fd, 0);
            if (own.bytes == nullptr || other == MAP_FAILED || ftruncate(other_fd, 0) != 0) {
                std::_Exit(4);
            }
            const int result = read_mapped(
                [](void* context) { touch(static_cast<const std::uint8_t*>(context)); }, other);
            std::_Exit(result == EIO ? 6 : 7);
        },
        died_of_the_fault, fault_report);
}

#endif

}  // namespace
}  // namespace tarnvik
