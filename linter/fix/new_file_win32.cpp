// The mended copy of a file on Windows (linter/fix/new_file.h): made new
// in the directory that holds the original, below that directory's handle,
// under a name that replacement_name.h gives, and renamed over the
// original relative to the same handle, with the POSIX rename's semantics
// (NtSetInformationFile, FileRenameInformationEx; what MoveFileExW with
// MOVEFILE_REPLACE_EXISTING does by name): no path is looked up again,
// however long, and no link or junction is followed on the way. Where that
// rename is missing (before Windows 10 1607, FAT, wine), ReplaceFileW by
// the names. The copy has the original's access control list from before
// its first write (file_properties_win32.cpp), and takes its attributes
// and its creation time before the rename. A copy that is not put in place
// goes again, also when a break ends the process (removeCopiesLeft): it is
// marked for deletion through its own handle. An original that another
// program holds open, so that its name cannot be taken from it, is left
// whole: the copy goes, and the error says so (EBUSY).
#include "linter/fix/new_file.h"

#include <cerrno>
#include <mutex>
#include <vector>

#include "linter/fix/replacement_name.h"
#include "linter/system_calls.h"
#include "platform/win32/handles_below.h"

namespace {

// The copies not yet put in place, by their handles. A copy is made, and
// put in place, only while the lock is held, so that removeCopiesLeft,
// which takes it, misses none.
struct NamedCopies {
    std::mutex mutex;
    std::vector<HANDLE> copies;
    bool ending = false;  // a break ends the process: no copy is made now
};

NamedCopies& namedCopies()
{
    static NamedCopies copies;
    return copies;
}

// The file goes once its last handle is closed.
void markForDeletion(HANDLE copy)
{
    FILE_DISPOSITION_INFO deleted = {TRUE};
    SetFileInformationByHandle(copy, FileDispositionInfo, &deleted, sizeof deleted);
}

std::wstring wide(const std::string& text)
{
    std::wstring out(text.size() + 1, L'\0');
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), static_cast<int>(out.size()));
    out.resize(size > 0 ? static_cast<std::size_t>(size) - 1 : 0);
    return out;
}

// The original's attributes (but read-only, which would keep the copy
// from being renamed or removed) and its creation time, to the copy.
DWORD takeAttributes(HANDLE original, HANDLE copy)
{
    FILE_BASIC_INFO basic = {};
    if (!GetFileInformationByHandleEx(original, FileBasicInfo, &basic, sizeof basic)) return GetLastError();
    FILE_BASIC_INFO given = {};
    given.CreationTime = basic.CreationTime;
    given.FileAttributes = basic.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    if (given.FileAttributes == 0) given.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(copy, FileBasicInfo, &given, sizeof given) ? NO_ERROR : GetLastError();
}

// A system or file system without the POSIX rename (before Windows 10
// 1607, FAT, wine).
bool renameUnsupported(DWORD error)
{
    return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION;
}

// The full path of `name` in the open directory; "" where it has none.
std::wstring pathIn(int directory, const std::string& name)
{
    const std::string path = descriptorPath(directory);
    if (path.empty()) return {};
    return wide(path + (path.back() == '\\' ? "" : "\\") + name);
}

// Where the POSIX rename is missing, ReplaceFileW by the names: it takes
// the original's name while the original is open, and gives the copy its
// attributes and streams too. The copy's handle goes first, as it opens
// the copy anew; renamed, it is the original.
DWORD replaceByName(Descriptor& file, int directory, const std::string& copyName, const std::string& originalName)
{
    const std::wstring copy = pathIn(directory, copyName);
    const std::wstring target = pathIn(directory, originalName);
    if (copy.empty() || target.empty()) return ERROR_PATH_NOT_FOUND;
    if (file.close() != 0) return ERROR_WRITE_FAULT;
    if (ReplaceFileW(target.c_str(), copy.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
        return NO_ERROR;
    const DWORD error = GetLastError();
    DeleteFileW(copy.c_str());
    return error;
}

constexpr int namesTried = 100;

}  // namespace

NewFile::~NewFile()
{
    if (name_.empty() || placed_ || file_.get() < 0) return;  // a copy closed is gone or placed
    NamedCopies& all = namedCopies();
    const std::lock_guard<std::mutex> held(all.mutex);
    const HANDLE copy = handleOfDescriptor(file_.get());
    markForDeletion(copy);
    std::erase(all.copies, copy);
}

ReplaceOutcome NewFile::create(int directory)
{
    directory_ = directory;
    NamedCopies& all = namedCopies();
    const std::lock_guard<std::mutex> held(all.mutex);
    if (all.ending) return ReplaceOutcome{ReplaceOutcome::interrupted};
    for (int attempt = 0; attempt < namesTried; ++attempt) {
        const std::string name = drawReplacementName();
        file_ = Descriptor(openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW));
        if (file_.get() >= 0) {
            name_ = name;
            all.copies.push_back(handleOfDescriptor(file_.get()));
            return ReplaceOutcome{};
        }
        if (errno != EEXIST) return failure(errno);
    }
    return failure(EEXIST);
}

int NewFile::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(file_.get(), bytes.data(), bytes.size());
        if (wrote <= 0) return wrote == 0 ? EIO : errno;
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return 0;
}

int NewFile::cut(std::uint64_t at, std::string_view tail)
{
    // The copy ends at `at`, and is written on from there.
    const HANDLE copy = handleOfDescriptor(file_.get());
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(at);
    if (!SetFilePointerEx(copy, to, nullptr, FILE_BEGIN) || !SetEndOfFile(copy)) return errnoOf(GetLastError());
    return write(tail);
}

ReplaceOutcome NewFile::putInPlace(const OriginalFile& original)
{
    NamedCopies& all = namedCopies();
    const std::lock_guard<std::mutex> held(all.mutex);
    if (all.ending) return ReplaceOutcome{ReplaceOutcome::interrupted};
    const HANDLE copy = handleOfDescriptor(file_.get());
    // An original that another program holds open without letting its
    // name go is told as that, not as a failed rename.
    const int removable = openat(directory_, original.name.c_str(), openForRemoval | O_NOFOLLOW);
    if (removable < 0) return failure(errno);
    close(removable);
    DWORD error = takeAttributes(handleOfDescriptor(original.file.get()), copy);
    if (error == NO_ERROR) error = renameInto(copy, handleOfDescriptor(directory_), wide(original.name).c_str());
    // Renamed, the copy is the file: made durable as the copy's bytes were.
    if (error == NO_ERROR && !FlushFileBuffers(copy)) error = GetLastError();
    if (renameUnsupported(error)) error = replaceByName(file_, directory_, name_, original.name);
    std::erase(all.copies, copy);
    if (error != NO_ERROR) return failure(errnoOf(error));
    placed_ = true;
    return ReplaceOutcome{};
}

void removeCopiesLeft()
{
    NamedCopies& all = namedCopies();
    const std::lock_guard<std::mutex> held(all.mutex);
    all.ending = true;
    for (const HANDLE copy : all.copies) markForDeletion(copy);
    all.copies.clear();
}
