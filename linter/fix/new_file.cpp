#include "linter/fix/new_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <mutex>
#include <unistd.h>
#include <vector>

#include "linter/fix/replacement_name.h"

namespace {

// The copies that have a name and are not yet renamed over their
// originals. A name is made, and renamed away, only while the lock is
// held, so that removeCopiesLeft, which takes it, misses none.
struct NamedCopy {
    pid_t thread;   // whose table `directory` is on: a check's may be its own
    int directory;
    std::string name;
};

struct NamedCopies {
    std::mutex mutex;
    std::vector<NamedCopy> copies;
    bool ending = false;  // a break ends the process: no copy is named now
};

NamedCopies& namedCopies()
{
    static NamedCopies copies;
    return copies;
}

void forget(NamedCopies& all, int directory, const std::string& name)
{
    std::erase_if(all.copies, [&](const NamedCopy& copy) {
        return copy.thread == gettid() && copy.directory == directory && copy.name == name;
    });
}

// A unlink of a name in the directory that another thread holds open, on
// a table of descriptors that may be its own: reached through that
// thread's view of its descriptors.
void removeCopy(const NamedCopy& copy)
{
    const std::string own =
        "/proc/self/task/" + std::to_string(copy.thread) + "/fd/" + std::to_string(copy.directory);
    const int directory = ::open(own.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ::unlinkat(directory >= 0 ? directory : copy.directory, copy.name.c_str(), 0);
    if (directory >= 0) ::close(directory);
}

ReplaceOutcome interrupted()
{
    return ReplaceOutcome{ReplaceOutcome::interrupted};
}

// A file system without unnamed files says so in one of these.
bool noUnnamedFiles(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT;
}

// Gives the unnamed file `fd` the name in `directory`: by its descriptor
// where the process may (CAP_DAC_READ_SEARCH), else through the thread's
// view of its descriptors in /proc.
int linkUnnamed(int fd, int directory, const std::string& name)
{
    if (::linkat(fd, "", directory, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno == EEXIST) return EEXIST;
    const std::string own = "/proc/thread-self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, own.c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// Tries names until one is free: a clash of six letters or digits drawn
// at random (56 billion names) is all but never.
constexpr int namesTried = 100;

}  // namespace

NewFile::~NewFile()
{
    if (name_.empty() || placed_) return;
    NamedCopies& all = namedCopies();
    const std::lock_guard<std::mutex> held(all.mutex);
    ::unlinkat(directory_, name_.c_str(), 0);
    forget(all, directory_, name_);
}

ReplaceOutcome NewFile::create(int directory)
{
    directory_ = directory;
    file_ = Descriptor(::openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (file_.get() >= 0) return ReplaceOutcome{};
    if (!noUnnamedFiles(errno)) return failure(errno);
    NamedCopies& all = namedCopies();
    const std::lock_guard<std::mutex> held(all.mutex);
    if (all.ending) return interrupted();
    for (int attempt = 0; attempt < namesTried; ++attempt) {
        const std::string name = drawReplacementName();
        file_ = Descriptor(
            ::openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file_.get() >= 0) {
            name_ = name;
            all.copies.push_back(NamedCopy{gettid(), directory, name});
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
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return wrote == 0 ? EIO : errno;
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return 0;
}

int NewFile::cut(std::uint64_t at, std::string_view tail)
{
    if (::ftruncate(file_.get(), static_cast<off_t>(at)) != 0) return errno;
    if (::lseek(file_.get(), static_cast<off_t>(at), SEEK_SET) < 0) return errno;
    return write(tail);
}

// The copy and the original trade names (RENAME_EXCHANGE): the original
// under the copy's name is then looked at before it goes, and any other
// file that was put in its place a moment before goes back under the
// original's name, with the copy under its own again. A plain rename would
// put the copy over whatever the name held by then. Where the file system
// cannot exchange, the rename it is, over a name that held the original
// when last looked at.
ReplaceOutcome NewFile::swapIn(const OriginalFile& original)
{
    const char* copy = name_.c_str();
    const char* target = original.name.c_str();
    if (::renameat2(directory_, copy, directory_, target, RENAME_EXCHANGE) != 0) {
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return failure(errno);
        return ::renameat(directory_, copy, directory_, target) == 0 ? ReplaceOutcome{} : failure(errno);
    }
    struct stat was = {};
    const bool theOriginal = ::fstatat(directory_, copy, &was, AT_SYMLINK_NOFOLLOW) == 0 &&
                             was.st_dev == original.status.st_dev && was.st_ino == original.status.st_ino;
    if (!theOriginal) {
        const int error = errno;
        if (::renameat2(directory_, copy, directory_, target, RENAME_EXCHANGE) != 0) {
            // The copy stays in place of the stranger, which keeps the copy's name.
            name_.clear();
            return failure(errno);
        }
        return was.st_ino != 0 ? ReplaceOutcome{ReplaceOutcome::changed} : failure(error);
    }
    if (::unlinkat(directory_, copy, 0) != 0) {
        const int error = errno;
        // The old file cannot go: it is put back under its name, and the
        // copy goes instead. Should even that fail, the file is mended and
        // the old one stays under the copy's name, which walks pass over.
        if (::renameat2(directory_, copy, directory_, target, RENAME_EXCHANGE) != 0) {
            name_.clear();
            return ReplaceOutcome{};
        }
        return failure(error);
    }
    return ReplaceOutcome{};
}

ReplaceOutcome NewFile::putInPlace(const OriginalFile& original)
{
    {
        NamedCopies& all = namedCopies();
        const std::lock_guard<std::mutex> held(all.mutex);
        if (all.ending) return interrupted();
        if (name_.empty()) {
            int linked = EEXIST;
            for (int attempt = 0; attempt < namesTried && linked == EEXIST; ++attempt) {
                const std::string name = drawReplacementName();
                linked = linkUnnamed(file_.get(), directory_, name);
                if (linked == 0) name_ = name;
            }
            if (linked != 0) return failure(linked);
        }
        const ReplaceOutcome swapped = swapIn(original);
        if (swapped.result != ReplaceOutcome::done) {
            ::unlinkat(directory_, name_.c_str(), 0);
            forget(all, directory_, name_);
            placed_ = true;  // gone
            return swapped;
        }
        placed_ = true;
        forget(all, directory_, name_);
    }
    // The rename itself is durable once the directory is.
    if (::fsync(directory_) != 0) return failure(errno);
    return ReplaceOutcome{};
}

void removeCopiesLeft()
{
    NamedCopies& all = namedCopies();
    const std::lock_guard<std::mutex> held(all.mutex);
    all.ending = true;
    for (const NamedCopy& copy : all.copies) removeCopy(copy);
    all.copies.clear();
}
