// The mended copy of a file on Windows (linter/fix/new_file.h): made new
// in the directory that holds the original, below that directory's handle,
// under a name that replacement_name.h gives, and put in the original's
// place by ReplaceFileW, which gives it the original's attributes and
// access control list as it takes the original's name. A copy that is not
// put in place goes again, also when a break ends the process
// (removeCopiesLeft). An original that another program holds open, so
// that its name cannot be taken from it, is left whole: the copy goes,
// and the error says so (EBUSY).
#include "linter/fix/new_file.h"

#include <cerrno>
#include <mutex>
#include <vector>

#include "linter/fix/replacement_name.h"
#include "linter/system_calls.h"
#include "platform/win32/handles_below.h"

namespace {

// The copies not yet put in place, by their full path. A copy is made, and
// put in place, only while the lock is held, so that removeCopiesLeft,
// which takes it, misses none.
struct NamedCopies {
    std::mutex mutex;
    std::vector<std::wstring> copies;
    bool ending = false;  // a break ends the process: no copy is made now
};

NamedCopies& namedCopies()
{
    static NamedCopies copies;
    return copies;
}

std::wstring wide(const std::string& text)
{
    std::wstring out(text.size() + 1, L'\0');
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), static_cast<int>(out.size()));
    out.resize(size > 0 ? static_cast<std::size_t>(size) - 1 : 0);
    return out;
}

// The full path of `name` in the open directory; "" where it has none.
std::wstring pathIn(int directory, const std::string& name)
{
    const std::string path = descriptorPath(directory);
    if (path.empty()) return {};
    return wide(path + (path.back() == '\\' ? "" : "\\") + name);
}

void forget(NamedCopies& all, const std::wstring& path)
{
    std::erase(all.copies, path);
}

constexpr int namesTried = 100;

}  // namespace

NewFile::~NewFile()
{
    if (name_.empty() || placed_) return;
    NamedCopies& all = namedCopies();
    const std::lock_guard<std::mutex> held(all.mutex);
    const std::wstring path = pathIn(directory_, name_);
    // Removed once its handle is closed, right after this.
    if (!path.empty()) DeleteFileW(path.c_str());
    forget(all, path);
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
            all.copies.push_back(pathIn(directory, name));
            return ReplaceOutcome{};
        }
        if (errno != EEXIST) return failure(errno);
    }
    return failure(EEXIST);
}

int NewFile::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        const int part = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 30));
        const int wrote = ::write(file_.get(), bytes.data(), static_cast<unsigned>(part));
        if (wrote <= 0) return wrote == 0 ? EIO : errno;
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return 0;
}

ReplaceOutcome NewFile::putInPlace(const OriginalFile& original)
{
    NamedCopies& all = namedCopies();
    const std::lock_guard<std::mutex> held(all.mutex);
    if (all.ending) return ReplaceOutcome{ReplaceOutcome::interrupted};
    const std::wstring copy = pathIn(directory_, name_);
    const std::wstring target = pathIn(directory_, original.name);
    if (copy.empty() || target.empty()) return failure(ENOENT);
    // An original that another program holds open without letting its
    // name go is told before ReplaceFileW is asked, which may leave a file
    // of its own behind where it fails (wine's does).
    const int removable = openat(directory_, original.name.c_str(), openForRemoval | O_NOFOLLOW);
    if (removable < 0) return failure(errno);
    close(removable);
    // Written and flushed (FlushFileBuffers): its handle goes, as
    // ReplaceFileW opens it anew.
    if (file_.close() != 0) return failure(errno);
    if (!ReplaceFileW(target.c_str(), copy.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
        const DWORD error = GetLastError();
        // The original keeps its name and its bytes; the copy goes.
        DeleteFileW(copy.c_str());
        forget(all, copy);
        placed_ = true;  // gone
        return failure(errnoOf(error));
    }
    placed_ = true;
    forget(all, copy);
    return ReplaceOutcome{};
}

void removeCopiesLeft()
{
    NamedCopies& all = namedCopies();
    const std::lock_guard<std::mutex> held(all.mutex);
    all.ending = true;
    for (const std::wstring& copy : all.copies) DeleteFileW(copy.c_str());
    all.copies.clear();
}
