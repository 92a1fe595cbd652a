#include "linter/fix/replace_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "linter/fix/replacement_name.h"
#include "platform/breaks.h"
#include "platform/line_rules.h"

namespace {

ReplaceOutcome failure(int error)
{
    return ReplaceOutcome{ReplaceOutcome::failed, error};
}

// Closes the descriptor when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // The close's own result: a write-back error may show only there.
    int close()
    {
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            if (wrote == 0) errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
}

std::string directoryOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A name beside the original that no one else uses: hidden, and telling
// whose it is should a kill leave it behind.
int createBeside(const std::string& path, std::string& temporary)
{
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        temporary = directory + "." + base + ownReplacementMark() + std::to_string(attempt);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// The owner and group where permitted: a user who may not give a file away
// may still give it a group of theirs; the mode after them, since a change
// of owner clears the set-user-ID and set-group-ID bits.
int keepOwnerAndMode(int fd, const struct stat& status)
{
    if (::fchown(fd, status.st_uid, status.st_gid) != 0) {
        if (errno != EPERM) return errno;
        if (::fchown(fd, static_cast<uid_t>(-1), status.st_gid) != 0) {
            // Neither: the new file is the user's own, as an editor's save leaves it.
        }
    }
    return ::fchmod(fd, status.st_mode & 07777) == 0 ? 0 : errno;
}

// A break signal that came while the copy was written may not have been
// taken yet by the thread that waits for the breaks: it waits pending, as
// the break signals are blocked everywhere else. It counts as taken, so
// that a break that came before the rename leaves the old file.
bool breakCame()
{
    if (breakTaken()) return true;
    sigset_t pending;
    if (sigpending(&pending) != 0) return false;
    for (const int number : breakSignals)
        if (sigismember(&pending, number) == 1) return true;
    return breakTaken();
}

}  // namespace

ReplaceOutcome readOriginal(const std::string& name, OriginalFile& into)
{
    char resolved[PATH_MAX];
    if (::realpath(name.c_str(), resolved) == nullptr) return failure(errno);
    into.path = resolved;
    Descriptor file(::open(into.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0) return failure(errno);
    if (::fstat(file.get(), &into.status) != 0) return failure(errno);
    if (!S_ISREG(into.status.st_mode)) return ReplaceOutcome{ReplaceOutcome::notRegular};
    if (into.status.st_nlink > 1) return ReplaceOutcome{ReplaceOutcome::hardLinks};
    into.bytes.clear();
    into.bytes.reserve(static_cast<std::size_t>(into.status.st_size));
    char block[fileReadSize];
    for (;;) {
        const ssize_t got = ::read(file.get(), block, sizeof block);
        if (got < 0 && errno == EINTR) {
            if (breakTaken()) return ReplaceOutcome{ReplaceOutcome::interrupted};
            continue;
        }
        if (got < 0) return failure(errno);
        if (got == 0) break;
        into.bytes.append(block, static_cast<std::size_t>(got));
    }
    if (static_cast<off_t>(into.bytes.size()) != into.status.st_size) return ReplaceOutcome{ReplaceOutcome::changed};
    return ReplaceOutcome{};
}

ReplaceOutcome replaceFile(const OriginalFile& original, std::string_view bytes)
{
    Descriptor directory(::open(directoryOf(original.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0) return failure(errno);
    std::string temporary;
    Descriptor file(createBeside(original.path, temporary));
    if (file.get() < 0) return failure(errno);
    // From here on every way out but the rename removes the new file.
    const auto dropped = [&temporary](ReplaceOutcome outcome) {
        ::unlink(temporary.c_str());
        return outcome;
    };
    if (const int error = keepOwnerAndMode(file.get(), original.status)) return dropped(failure(error));
    if (!writeAll(file.get(), bytes) || ::fsync(file.get()) != 0 || file.close() != 0)
        return dropped(failure(errno));
    if (breakCame()) return dropped(ReplaceOutcome{ReplaceOutcome::interrupted});
    struct stat now = {};
    if (::stat(original.path.c_str(), &now) != 0) return dropped(failure(errno));
    if (!sameFile(now, original.status)) return dropped(ReplaceOutcome{ReplaceOutcome::changed});
    if (::rename(temporary.c_str(), original.path.c_str()) != 0) return dropped(failure(errno));
    // The rename itself is durable once the directory is.
    if (::fsync(directory.get()) != 0) return failure(errno);
    return ReplaceOutcome{};
}
