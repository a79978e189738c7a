// What a replacement keeps of the file it replaces: its owner and group
// where they can be kept, its permission bits and access control list
// narrowed where they cannot, so that no one gains a right, its other
// extended attributes, and its set-id bits.
#include <fcntl.h>
#include <linux/limits.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/system.hpp"

namespace tarnvik {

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

}  // namespace tarnvik
