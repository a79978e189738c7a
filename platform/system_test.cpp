#include "platform/system.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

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

}  // namespace
}  // namespace tarnvik
