#include "linter/walk/walk.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "linter/texts.h"
#include "platform/posix/open_below.h"

struct NameWalkEntry {
    std::string name;
    unsigned char type;
};

// A directory the walk is in: its entries, and how far it has come in them.
// The walk keeps one for each directory from its top down to the one it
// lists, on the heap: a deep tree costs memory, not the stack.
struct NameWalk::Level {
    std::string shown;     // its name in the reports ("" for the implied ".")
    std::string fromTop;   // its path below the walk's top: "" or "a/b/"
    std::vector<NameWalkEntry> entries;
    std::size_t next = 0;  // entries[0, next) are done
    GitWorkTree own;       // set when it is the top of a work tree of its own
    const GitWorkTree* tree = nullptr;  // the rules that apply in it
    std::string base;      // its path from that work tree's top: "" or "a/b/"
};

namespace {

std::string joined(const std::string& directory, const std::string& name)
{
    if (directory.empty()) return name;
    if (directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

constexpr int directoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// The descriptor `open` gives, or -1 with errno. Out of descriptors, it
// waits for a check to give one back, while one may.
template <typename Open>
int openWaiting(DescriptorWait* descriptors, Open open)
{
    for (;;) {
        const int fd = open();
        if (fd >= 0 || (errno != EMFILE && errno != ENFILE) || descriptors == nullptr) return fd;
        const int failed = errno;
        if (!descriptors->wait(false)) {
            errno = failed;
            return -1;
        }
    }
}

// The type of an entry whose directory does not tell it (d_type), a link
// not followed.
unsigned char typeAt(int directory, const char* name)
{
    struct stat st;
    if (fstatat(directory, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
    if (S_ISREG(st.st_mode)) return DT_REG;
    if (S_ISDIR(st.st_mode)) return DT_DIR;
    return DT_UNKNOWN;
}

// The entries of the open directory `fd`, which it takes over, but "." and
// "..", sorted bytewise; errno on failure.
int listEntries(int fd, std::vector<NameWalkEntry>* entries)
{
    DIR* stream = fdopendir(fd);
    if (stream == nullptr) {
        const int failed = errno;
        close(fd);
        return failed;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(stream);
        if (entry == nullptr) break;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        const unsigned char type = entry->d_type != DT_UNKNOWN ? entry->d_type : typeAt(fd, entry->d_name);
        entries->push_back(NameWalkEntry{entry->d_name, type});
    }
    const int failed = errno;
    closedir(stream);
    std::sort(entries->begin(), entries->end(),
              [](const NameWalkEntry& a, const NameWalkEntry& b) { return a.name < b.name; });
    return failed;
}

}  // namespace

bool NameWalk::reportFailure(const std::string& name, const Problem& problem)
{
    ReportBuffers buffers;
    const FileTally tally = reportProblem(FileJob{name, true}, settings_, buffers, problem);
    return run_.addDone(tally, std::move(buffers));
}

const GitCalls* NameWalk::gitCalls(const std::string& directory)
{
    if (!git_) {
        git_.emplace();
        // Without libgit2 the walk goes on, but what git ignores is checked
        // too: said once, as a failure, so that the run does not pass as clean.
        if (git_->calls() == nullptr)
            reportFailure(directory, Problem{Problem::gitUnavailable, 0, git_->failure()});
    }
    return git_->calls();
}

bool NameWalk::path(const std::string& name, const std::string& shownAs)
{
    struct stat st;
    const bool found = stat(name.c_str(), &st) == 0;
    if (found && S_ISDIR(st.st_mode)) {
        const GitCalls* git = gitCalls(name);
        std::optional<GitRefusal> refused;
        const GitWorkTree tree = git != nullptr ? GitWorkTree::around(*git, name, &refused) : GitWorkTree();
        // As git refuses a repository it cannot open, so does the walk:
        // without its rules it would check what git ignores.
        if (refused) return reportFailure(refused->gitPath, Problem{Problem::gitRefused, 0, refused->reason});
        return walkTree(name, shownAs, tree);
    }
    // randveeg itself says what it makes of any other name.
    if (settings_.format == Format::randveeg) return run_.add(FileJob{name, true});
    if (!found) return reportFailure(name, Problem{Problem::cannotOpen, errno});
    if (!S_ISREG(st.st_mode)) return reportFailure(name, Problem{Problem::notRegular});
    return run_.add(FileJob{name, true});
}

bool NameWalk::walkTree(const std::string& name, const std::string& shownAs, const GitWorkTree& outer)
{
    // The directory named is followed, a link too; nothing below it is.
    const int fd = openWaiting(descriptors_, [&] { return open(name.c_str(), directoryFlags); });
    if (fd < 0) return reportFailure(shownAs.empty() ? name : shownAs, Problem{Problem::cannotList, errno});
    const auto top = std::make_shared<const WalkTop>(fd);
    // Each file's name is this, then its path below the top.
    const std::size_t belowFrom = joined(shownAs, "").size();
    std::deque<Level> levels;
    if (!enter(levels, *top, shownAs, "", outer, outer.prefix())) return false;
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.entries.size()) {
            levels.pop_back();
            continue;
        }
        const NameWalkEntry& entry = level.entries[level.next++];
        if (entry.name == ".git") continue;
        const std::string shown = joined(level.shown, entry.name);
        // Links are not followed: a walk stays inside the tree it was given.
        if (entry.type == DT_DIR) {
            const std::string below = level.base + entry.name + "/";
            if (level.tree->ignores(below)) continue;
            if (!enter(levels, *top, shown, level.fromTop + entry.name + "/", *level.tree, below)) return false;
        } else if (entry.type == DT_REG) {
            if (level.tree->ignores(level.base + entry.name)) continue;
            if (!run_.add(FileJob{shown, false, top, belowFrom})) return false;
        }
    }
    return true;
}

bool NameWalk::enter(std::deque<Level>& levels, const WalkTop& top, const std::string& shown,
                     const std::string& fromTop, const GitWorkTree& outer, const std::string& base)
{
    const std::string openAs = shown.empty() ? "." : shown;
    const int fd = openWaiting(descriptors_, [&] {
        return fromTop.empty() ? openat(top.fd, ".", directoryFlags)
                               : openBelow(top.fd, fromTop.c_str(), directoryFlags);
    });
    // Listed as a directory, it has become a link or a file since: the
    // walk passes over it, as over any link.
    if (fd < 0 && !fromTop.empty() && (errno == ELOOP || errno == ENOTDIR)) return true;
    if (fd < 0) return reportFailure(openAs, Problem{Problem::cannotList, errno});
    Level& level = levels.emplace_back();
    if (const int failed = listEntries(fd, &level.entries); failed != 0) {
        levels.pop_back();
        return reportFailure(openAs, Problem{Problem::cannotList, failed});
    }
    level.shown = shown;
    level.fromTop = fromTop;
    // A directory that holds a .git is the top of a work tree of its own
    // (a submodule, a repository inside another): its own rules apply. The
    // top of the outer tree itself is that tree already.
    const bool holdsGit = std::any_of(level.entries.begin(), level.entries.end(),
                                      [](const NameWalkEntry& e) { return e.name == ".git"; });
    const bool outerTop = outer && base.empty();
    const GitCalls* git = holdsGit && !outerTop ? gitCalls(openAs) : nullptr;
    if (git != nullptr) {
        std::optional<GitRefusal> refused;
        level.own = GitWorkTree::at(*git, openAs, &refused);
        if (refused) {
            levels.pop_back();
            return reportFailure(joined(shown, ".git"), Problem{Problem::gitRefused, 0, refused->reason});
        }
    }
    level.tree = level.own ? &level.own : &outer;
    level.base = level.own ? level.own.prefix() : base;
    return true;
}

bool NameWalk::namesFrom(const std::string& listName)
{
    const bool standardInput = listName == "-";
    FILE* list = standardInput ? stdin : std::fopen(listName.c_str(), "rbe");
    if (list == nullptr)
        return reportFailure(listName, Problem{Problem::cannotReadNames, errno});
    char* line = nullptr;
    std::size_t capacity = 0;
    bool going = true;
    std::uint64_t number = 0;
    for (;;) {
        errno = 0;
        const ssize_t length = getdelim(&line, &capacity, '\0', list);
        if (length < 0) break;
        ++number;
        std::string name(line, static_cast<std::size_t>(length));
        if (!name.empty() && name.back() == '\0') name.pop_back();
        // A list that ends in a NUL has no empty name after it.
        going = name.empty() ? reportFailure(listName + ":" + std::to_string(number), Problem{Problem::zeroLengthName})
                             : path(name, name);
        if (!going) break;
    }
    const int failed = std::ferror(list) ? errno : 0;
    std::free(line);
    if (!standardInput) std::fclose(list);
    if (going && failed != 0)
        going = reportFailure(listName, Problem{Problem::cannotReadNames, failed});
    return going;
}
