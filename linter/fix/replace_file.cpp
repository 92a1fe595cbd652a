/*
 * Opens the original of a file to mend and makes sure it is still the one that was read.
 * openOriginal fills an OriginalFile with the directory's descriptor, the name in it, the file's
 * descriptor and its status. stillInPlace compares against that status later, so it needs an
 * OriginalFile for which openOriginal returned done. Any other result says why the file is left as
 * it is, and failed carries the errno.
 */
#include "linter/fix/replace_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "linter/fix/original_place.h"
#include "platform/posix/open_below.h"

namespace {

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool unchanged(const struct stat& a, const struct stat& b)
{
    return sameFile(a, b) && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Holes read as NULs: a copy would have none.
ReplaceOutcome leftForItsHoles(const OriginalFile& original)
{
    // A file without holes has one implied at its end: with 4096 bytes of data the answer is 4096,
    // which is not below the size. An answer below st_size is a real hole.
    const off_t hole = ::lseek(original.file.get(), 0, SEEK_HOLE);
    // EINVAL comes where SEEK_HOLE is not known, ENXIO where offset 0 is already the end, as in an
    // empty file. Both count as having no holes.
    if (hole < 0 && errno != EINVAL && errno != ENXIO) return failure(errno);
    if (hole >= 0 && hole < original.status.st_size) return ReplaceOutcome{ReplaceOutcome::sparse};
    // The search for a hole moved the offset, so it is set back for reads that start at the first
    // byte.
    if (::lseek(original.file.get(), 0, SEEK_SET) != 0) return failure(errno);
    return ReplaceOutcome{};
}

}  // namespace

ReplaceOutcome failure(int error, Mending::Lost lost, std::string attribute)
{
    return ReplaceOutcome{ReplaceOutcome::failed, error, lost, std::move(attribute)};
}

// The directory of a name given or found by git, by its name: below the
// current directory without following a link, where the name stays below
// it and came from git.
int openNamedDirectory(const std::string& directory, bool fromGit, int flags)
{
    if (!fromGit) return ::open(directory.c_str(), flags);
    const int fd = openBelow(AT_FDCWD, directory.c_str(), flags);
    // Absolute, or with "..": the part the user gave leads out of the
    // current directory, and is theirs to name.
    if (fd < 0 && errno == EXDEV) return ::open(directory.c_str(), flags);
    return fd;
}

ReplaceOutcome openOriginal(const std::string& name, const NameFrom& from, const FileIdentity& checked,
                            OriginalFile& into)
{
    OriginalPlace place;
    // For a walked "docs/a/b.txt" with walkedFrom 5, the directory becomes "a/" and the name
    // "b.txt"; a name without a slash gets the directory ".". A value here means the file is left
    // alone before anything is opened.
    if (const std::optional<ReplaceOutcome> kept = placeOriginal(name, from, "/", &place, &into.name)) return *kept;
    const bool walked = place.walked;
    const int top = place.top;
    const std::string& directory = place.directory;
    constexpr int directoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    into.directory = Descriptor(walked ? openBelow(top, directory.c_str(), directoryFlags)
                                       : openNamedDirectory(directory, from.fromGit, directoryFlags));
    if (into.directory.get() < 0) {
        // This test must come before the next, as treeChanged accepts ELOOP too: a link on the way
        // is reported as symbolicLink for git's names, but as changed for a walk's.
        if (from.fromGit && errno == ELOOP) return ReplaceOutcome{ReplaceOutcome::symbolicLink};
        if ((walked || from.fromGit) && treeChanged(errno)) return ReplaceOutcome{ReplaceOutcome::changed};
        return failure(errno);
    }
    // The kind of file is known only after fstat, so the open must be harmless for others:
    // O_NONBLOCK keeps a FIFO from waiting for a writer, and O_NOCTTY keeps a terminal from
    // becoming the controlling one.
    into.file = Descriptor(::openat(into.directory.get(), into.name.c_str(),
                                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (into.file.get() < 0) {
        // A walk meets no link: one there now was swapped in since.
        if (errno == ELOOP) return ReplaceOutcome{walked ? ReplaceOutcome::changed : ReplaceOutcome::symbolicLink};
        if (walked && errno == ENOENT) return ReplaceOutcome{ReplaceOutcome::changed};
        return failure(errno);
    }
    if (::fstat(into.file.get(), &into.status) != 0) return failure(errno);
    if (!S_ISREG(into.status.st_mode)) return ReplaceOutcome{ReplaceOutcome::notRegular};
    // An inode number is unique only within its device, so both must match.
    if (static_cast<ULONGLONG>(into.status.st_dev) != checked.device ||
        static_cast<ULONGLONG>(into.status.st_ino) != checked.inode)
        return ReplaceOutcome{ReplaceOutcome::changed};
    if (into.status.st_nlink > 1) return ReplaceOutcome{ReplaceOutcome::hardLinks};
    return leftForItsHoles(into);
}

// Looks twice: through the descriptor, for a file written to since it was opened, and then by the
// name, for another file put in its place, which the descriptor would not show.
ReplaceOutcome stillInPlace(const OriginalFile& original)
{
    struct stat now = {};
    if (::fstat(original.file.get(), &now) != 0) return failure(errno);
    if (!unchanged(now, original.status)) return ReplaceOutcome{ReplaceOutcome::changed};
    // Without following links, a link now under the name is compared by its own inode, and so
    // counts as changed even if it leads to the original.
    if (::fstatat(original.directory.get(), original.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return ReplaceOutcome{ReplaceOutcome::changed};
        return failure(errno);
    }
    if (!sameFile(now, original.status)) return ReplaceOutcome{ReplaceOutcome::changed};
    return ReplaceOutcome{};
}
