// The original of --fix on Windows (linter/fix/replace_file.h): opened as
// the check opened it, below the walk's top without a reparse point (a
// link, a junction) on the way, or in the directory a name given leads
// to; its last part never a reparse point. Others may go on reading and
// writing it, and its name may be taken (new_file_win32.cpp): a writer's
// change since it was opened shows in its size or its time of writing,
// looked at before the rename.
#include "linter/fix/replace_file.h"
#include "linter/fix/original_place.h"

#include <cerrno>

#include "linter/system_calls.h"
#include "platform/posix/open_below.h"
#include "platform/win32/handles_below.h"

namespace {

// What the original was when opened, beyond what struct stat holds there
// (its size in 32 bits, its index in 16): a check thread mends one file
// at a time, from its open to its replacement.
struct Opened {
    DWORD volume;
    ULONGLONG index;
    ULONGLONG size;
    FILETIME written;
};

thread_local Opened opened = {};

bool informationOf(int fd, BY_HANDLE_FILE_INFORMATION* information)
{
    return GetFileInformationByHandle(handleOfDescriptor(fd), information) != 0;
}

ULONGLONG indexOf(const BY_HANDLE_FILE_INFORMATION& information)
{
    return (static_cast<ULONGLONG>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
}

bool sameFile(const BY_HANDLE_FILE_INFORMATION& information)
{
    return information.dwVolumeSerialNumber == opened.volume && indexOf(information) == opened.index;
}

}  // namespace

ReplaceOutcome failure(int error, Mending::Lost lost, std::string attribute)
{
    return ReplaceOutcome{ReplaceOutcome::failed, error, lost, std::move(attribute)};
}

ReplaceOutcome openOriginal(const std::string& name, const NameFrom& from, const FileIdentity& checked,
                            OriginalFile& into)
{
    OriginalPlace place;
    if (const std::optional<ReplaceOutcome> kept = placeOriginal(name, from, "/\\", &place, &into.name)) return *kept;
    const bool walked = place.walked;
    const int top = place.top;
    const std::string& directory = place.directory;
    constexpr int directoryFlags = O_RDONLY | O_DIRECTORY;
    // A name from git stays below the current directory without a link on
    // the way; one the user gave is theirs to name.
    const bool below = walked || from.fromGit;
    into.directory = Descriptor(below ? openBelow(top, directory.c_str(), directoryFlags)
                                      : openat(AT_FDCWD, directory.c_str(), directoryFlags));
    if (into.directory.get() < 0 && from.fromGit && errno == EXDEV)
        into.directory = Descriptor(openat(AT_FDCWD, directory.c_str(), directoryFlags));
    if (into.directory.get() < 0) {
        if (from.fromGit && errno == ELOOP) return ReplaceOutcome{ReplaceOutcome::symbolicLink};
        if (below && treeChanged(errno)) return ReplaceOutcome{ReplaceOutcome::changed};
        return failure(errno);
    }
    into.file = Descriptor(openat(into.directory.get(), into.name.c_str(), O_RDONLY | O_NOFOLLOW));
    if (into.file.get() < 0) {
        if (errno == ELOOP) return ReplaceOutcome{walked ? ReplaceOutcome::changed : ReplaceOutcome::symbolicLink};
        if (walked && errno == ENOENT) return ReplaceOutcome{ReplaceOutcome::changed};
        return failure(errno);
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!informationOf(into.file.get(), &information)) return failure(errnoOf(GetLastError()));
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return ReplaceOutcome{ReplaceOutcome::notRegular};
    opened = Opened{information.dwVolumeSerialNumber, indexOf(information),
                    (static_cast<ULONGLONG>(information.nFileSizeHigh) << 32) | information.nFileSizeLow,
                    information.ftLastWriteTime};
    if (opened.volume != checked.device || opened.index != checked.inode) return ReplaceOutcome{ReplaceOutcome::changed};
    if (information.nNumberOfLinks > 1) return ReplaceOutcome{ReplaceOutcome::hardLinks};
    // Holes read as NULs: a copy would have none.
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_SPARSE_FILE) != 0) return ReplaceOutcome{ReplaceOutcome::sparse};
    into.status.st_mode = S_IFREG;
    into.status.st_nlink = 1;
    return ReplaceOutcome{};
}

ReplaceOutcome stillInPlace(const OriginalFile& original)
{
    BY_HANDLE_FILE_INFORMATION now;
    if (!informationOf(original.file.get(), &now)) return failure(errnoOf(GetLastError()));
    const ULONGLONG size = (static_cast<ULONGLONG>(now.nFileSizeHigh) << 32) | now.nFileSizeLow;
    if (!sameFile(now) || size != opened.size || CompareFileTime(&now.ftLastWriteTime, &opened.written) != 0)
        return ReplaceOutcome{ReplaceOutcome::changed};
    const int again = openat(original.directory.get(), original.name.c_str(), O_PATH | O_NOFOLLOW);
    if (again < 0) return errno == ENOENT || errno == ELOOP ? ReplaceOutcome{ReplaceOutcome::changed} : failure(errno);
    const bool known = informationOf(again, &now);
    close(again);
    if (!known) return failure(errnoOf(GetLastError()));
    if (!sameFile(now)) return ReplaceOutcome{ReplaceOutcome::changed};
    return ReplaceOutcome{};
}
