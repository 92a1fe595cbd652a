#include "linter/fix/file_properties.h"

#include <cerrno>
#include <cstring>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <vector>

namespace {

// The flags of chattr that say how a file is kept, not what may be done
// with it: append-only and immutable files cannot be renamed over anyway.
constexpr int keptFlags = FS_NODUMP_FL | FS_NOATIME_FL | FS_SYNC_FL | FS_NOCOW_FL | FS_COMPR_FL | FS_NOCOMP_FL;

constexpr const char* accessAcl = "system.posix_acl_access";

// A file system without the flags, or without extended attributes.
bool unsupported(int error)
{
    return error == ENOTTY || error == EOPNOTSUPP || error == EINVAL || error == ENOSYS;
}

// Whether a user of the file's group may do more than any other user: then
// a copy in another group gives that group's users more than they had.
bool groupMayDoMore(mode_t mode)
{
    return (((mode >> 3) & 07) & ~(mode & 07)) != 0;
}

// The names of the file's extended attributes: 0, or the errno.
int attributeNames(int fd, std::vector<char>& names)
{
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) return unsupported(errno) ? 0 : errno;
        names.resize(static_cast<std::size_t>(size));
        if (size == 0) return 0;
        const ssize_t got = ::flistxattr(fd, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            return 0;
        }
        if (errno != ERANGE) return errno;  // ERANGE: it grew meanwhile
    }
}

// One attribute's value: 0, ENODATA when it has none, or the errno.
int attributeValue(int fd, const char* name, std::string& value)
{
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
        if (size < 0) return errno;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(fd, name, value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return 0;
        }
        if (errno != ERANGE) return errno;
    }
}

ReplaceOutcome lostAttribute(int error, const char* name)
{
    return failure(error, Mending::extendedAttribute, name);
}

ReplaceOutcome keepOwnerAndGroup(const struct stat& status, int copy)
{
    if (::fchown(copy, status.st_uid, status.st_gid) == 0) return ReplaceOutcome{};
    if (errno != EPERM) return failure(errno);
    // A user who may not give a file away may still give it a group of theirs.
    if (::fchown(copy, static_cast<uid_t>(-1), status.st_gid) == 0) return ReplaceOutcome{};
    if (errno != EPERM) return failure(errno);
    if (groupMayDoMore(status.st_mode)) return failure(EPERM, Mending::group);
    return ReplaceOutcome{};
}

ReplaceOutcome keepAttributes(int original, int copy)
{
    std::vector<char> names;
    if (const int error = attributeNames(original, names)) return failure(error);
    bool accessAclKept = false;
    std::string value;
    std::string now;
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
        const char* name = names.data() + at;
        if (const int error = attributeValue(original, name, value)) {
            if (error == ENODATA) continue;  // removed since it was listed
            return lostAttribute(error, name);
        }
        if (std::strcmp(name, accessAcl) == 0) accessAclKept = true;
        // One the copy has already (a label its directory gave it) is not
        // set again: setting even the same may be refused.
        if (attributeValue(copy, name, now) == 0 && now == value) continue;
        if (::fsetxattr(copy, name, value.data(), value.size(), 0) != 0) return lostAttribute(errno, name);
    }
    // A copy made in a directory with a default ACL has an access ACL of
    // its own, which may let users in whom the original's mode kept out.
    if (!accessAclKept && attributeValue(copy, accessAcl, now) == 0 && ::fremovexattr(copy, accessAcl) != 0)
        return lostAttribute(errno, accessAcl);
    return ReplaceOutcome{};
}

ReplaceOutcome keepMode(const struct stat& status, int copy)
{
    const mode_t wanted = status.st_mode & 07777;
    if (::fchmod(copy, wanted) != 0) return failure(errno, Mending::mode);
    // The system drops a set-group-ID bit silently where the caller is no
    // member of the group.
    struct stat now = {};
    if (::fstat(copy, &now) != 0) return failure(errno);
    if ((now.st_mode & 07777) != wanted) return failure(EPERM, Mending::mode);
    return ReplaceOutcome{};
}

}  // namespace

ReplaceOutcome keepFileFlags(int original, int copy)
{
    int flags = 0;
    if (::ioctl(original, FS_IOC_GETFLAGS, &flags) != 0) return unsupported(errno) ? ReplaceOutcome{} : failure(errno);
    const int kept = flags & keptFlags;
    if (kept == 0) return ReplaceOutcome{};
    int now = 0;
    if (::ioctl(copy, FS_IOC_GETFLAGS, &now) != 0) return failure(errno, Mending::fileFlags);
    if ((now & kept) == kept) return ReplaceOutcome{};
    now |= kept;
    if (::ioctl(copy, FS_IOC_SETFLAGS, &now) != 0) return failure(errno, Mending::fileFlags);
    return ReplaceOutcome{};
}

ReplaceOutcome keepProperties(int original, const struct stat& status, int copy)
{
    ReplaceOutcome kept = keepOwnerAndGroup(status, copy);
    if (kept.result == ReplaceOutcome::done) kept = keepAttributes(original, copy);
    if (kept.result == ReplaceOutcome::done) kept = keepMode(status, copy);
    return kept;
}
