// One directory PATH walked: opened, then each directory below it listed
// and judged (ahead of the walk where threads allow, directories_ahead.h),
// its files handed on in order.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "linter/fix/replacement_name.h"
#include "linter/walk/joined_path.h"
#include "linter/walk/walk.h"
#include "platform/posix/open_below.h"

namespace {

constexpr int directoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// The descriptor `open` gives, or -1 with errno. Out of descriptors, it
// waits for a check to give one back, or for the files handed to `run` to
// let go of a walk's top, while one may.
template <typename Open>
int openWaiting(DescriptorWait* descriptors, OrderedRun& run, Open open)
{
    for (;;) {
        const std::uint64_t topsClosed = WalkTop::closes.load(std::memory_order_acquire);
        const int fd = open();
        if (fd >= 0 || (errno != EMFILE && errno != ENFILE) || descriptors == nullptr) return fd;
        const int failed = errno;
        if (!descriptors->wait(false) && !run.waitForATopLetGo(topsClosed)) {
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
// "..", sorted bytewise; errno on failure. `whileOpen` is given the
// descriptor once they are read, before it is closed.
template <typename WhileOpen>
int listEntries(int fd, std::vector<WalkEntry>* entries, WhileOpen whileOpen)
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
        entries->push_back(WalkEntry{entry->d_name, type});
    }
    const int failed = errno;
    if (failed == 0) whileOpen(fd);
    closedir(stream);
    std::sort(entries->begin(), entries->end(),
              [](const WalkEntry& a, const WalkEntry& b) { return a.name < b.name; });
    return failed;
}

// Each directory named holds a descriptor while its files wait to be
// checked, and the window holds hundreds of files: at most a quarter of
// the limit on open files is held so, and the checks and the listings find
// descriptors beside them.
std::uint64_t topsHeldAtMost()
{
    static const std::uint64_t most = [] {
        rlimit limit;
        if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
        return std::max<std::uint64_t>(1, limit.rlim_cur / 4);
    }();
    return most;
}

}  // namespace

std::shared_ptr<WalkDirectory> NameWalk::begin(const std::string& openAs, const std::string& shownAs, int* failed)
{
    // Past the tops the walk may hold, it waits for one to be let go.
    for (std::uint64_t closed = WalkTop::closes.load(std::memory_order_acquire);
         WalkTop::opens.load(std::memory_order_relaxed) - closed >= topsHeldAtMost();
         closed = WalkTop::closes.load(std::memory_order_acquire))
        if (!run_.waitForATopLetGo(closed)) break;
    // The directory named is followed, a link too; nothing below it is.
    const int fd = openWaiting(descriptors_, run_, [&] { return open(openAs.c_str(), directoryFlags); });
    if (fd < 0) {
        *failed = errno;
        return nullptr;
    }
    auto top = std::make_shared<WalkDirectory>(std::make_shared<const WalkTop>(fd), "");
    // Each file's name is this, then its path below the top.
    top->belowFrom = joined(shownAs, "").size();
    ahead_.offer(top);
    return top;
}

bool NameWalk::directory(const std::shared_ptr<WalkDirectory>& top, const Place& place, std::uint64_t* added)
{
    top->place = place;
    ahead_.place(top);
    std::vector<Level> levels;
    bool going = enter(levels, top);
    while (going && !levels.empty()) {
        Level& level = levels.back();
        std::vector<WalkDirectory::Item>& items = level.directory->items;
        if (level.next == items.size()) {
            items.clear();
            levels.pop_back();
            continue;
        }
        WalkDirectory::Item& item = items[level.next++];
        going = item.directory != nullptr ? enter(levels, item.directory) : add(std::move(item.job), added);
    }
    ahead_.drop(top);
    return going;
}

bool NameWalk::enter(std::vector<Level>& levels, const std::shared_ptr<WalkDirectory>& directory)
{
    ahead_.ready(directory);
    const WalkDirectory& at = *directory;
    if (at.gone) return true;
    if (at.listFailure != 0)
        return reportFailure(at.place.shownAs.empty() ? at.place.openAs : at.place.shownAs,
                             Problem{Problem::cannotList, at.listFailure});
    if (!at.gitFailedAt.empty()) tellGitFailure(at.gitFailedAt);
    if (at.refused) return reportFailure(joined(at.place.shownAs, ".git"), *at.refused);
    levels.push_back(Level{directory});
    return true;
}

bool NameWalk::list(WalkDirectory& directory, bool byTheWalk)
{
    // Out of descriptors, only the walk waits for a check to give one back:
    // a listing ahead of it leaves the directory to it.
    const int fd = openWaiting(byTheWalk ? descriptors_ : nullptr, run_, [&] {
        return directory.belowTop.empty() ? openat(directory.top->fd, ".", directoryFlags)
                                          : openBelow(directory.top->fd, directory.belowTop.c_str(), directoryFlags);
    });
    if (fd < 0 && !byTheWalk && (errno == EMFILE || errno == ENFILE)) return false;
    if (fd < 0) {
        // Listed as a directory, it has become a link or a file since.
        if (!directory.belowTop.empty() && (errno == ELOOP || errno == ENOTDIR)) directory.gone = true;
        else directory.listFailure = errno;
        return true;
    }
    // Its .editorconfig, where it holds one, through its own descriptor:
    // no path, no link followed, no look where the listing shows none.
    const auto readOwnEditorConfig = [&](int open) {
        if (settings_.format == Format::randveeg) return;
        for (const WalkEntry& entry : directory.entries)
            if (entry.type == DT_REG && entry.name == editorConfig_.fileName())
                directory.ownEditorConfig = editorConfig_.readIn(open);
    };
    if (const int failed = listEntries(fd, &directory.entries, readOwnEditorConfig); failed != 0) {
        directory.entries.clear();
        directory.listFailure = failed;
        return true;
    }
    directory.holdsGit = std::erase_if(directory.entries, [](const WalkEntry& entry) {
                             return entry.name == ".git";
                         }) != 0;
    std::erase_if(directory.entries, [](const WalkEntry& entry) {
        // Links are not followed: a walk stays inside the tree it was
        // given. A file that --fix, of this run or another, is writing
        // beside its original is no file of the tree.
        return (entry.type != DT_DIR && entry.type != DT_REG) || isReplacementName(entry.name);
    });
    for (WalkEntry& entry : directory.entries) {
        if (entry.type != DT_DIR) continue;
        entry.directory = std::make_shared<WalkDirectory>(directory.top, directory.belowTop + entry.name + "/");
        entry.directory->belowFrom = directory.belowFrom;
    }
    return true;
}

void NameWalk::judge(WalkDirectory& directory)
{
    if (directory.gone || directory.listFailure != 0) return;
    // A directory that holds a .git is the top of a work tree of its own
    // (a submodule, a repository inside another): its own rules apply. The
    // top of the outer tree itself is that tree already.
    Place& at = directory.place;
    const bool outerTop = at.tree != nullptr && at.fromTop.empty();
    if (directory.holdsGit && !outerTop) {
        // A plain repository is opened without libgit2 (plain_repository.h).
        GitWorkTree own = GitWorkTree::plainAt(at.openAs, gitLoader());
        const GitCalls* git = own ? nullptr : gitCalls();
        if (!own && git == nullptr) directory.gitFailedAt = at.openAs;
        if (git != nullptr) {
            std::optional<GitRefusal> refused;
            own = GitWorkTree::at(*git, at.openAs, &refused);
            if (refused) {
                directory.refused = Problem{Problem::gitRefused, 0, refused->reason};
                return;
            }
        }
        if (own) {
            directory.own = std::make_shared<const GitWorkTree>(std::move(own));
            at.tree = directory.own;
            at.fromTop = directory.own->prefix();
            at.askAt = std::nullopt;
        }
    }
    const bool asked = settings_.format != Format::randveeg;
    const EditorConfigs editorConfigs = EditorConfig::joined(at.editorConfigsAbove, directory.ownEditorConfig, at.absolute);
    DirectoryRules rules{asked && at.tree != nullptr && at.tree->attributesMaySay(at.fromTop),
                         asked && EditorConfig::mayApply(editorConfigs)};
    // A plain repository's libgit2 is loaded here for the attributes, or
    // for an entry it does not track; where it cannot be, that is said as
    // the walk enters the directory.
    bool gitMissing = false;
    if (rules.attributesMaySay && !at.tree->gitReady()) {
        rules.attributesMaySay = false;
        gitMissing = true;
    }
    // --exclude matches each entry's path from the top of the walk.
    std::string fromWalkTop = directory.belowTop;
    for (WalkEntry& entry : directory.entries) {
        const bool isDirectory = entry.directory != nullptr;
        const std::string shown = joined(at.shownAs, entry.name);
        const std::string below = at.fromTop + entry.name + (isDirectory ? "/" : "");
        // Asked as if it stood elsewhere only inside a named directory git ignores.
        const std::string askedAt = at.askAt ? *at.askAt + entry.name + (isDirectory ? "/" : "") : std::string();
        if (at.tree != nullptr && at.tree->ignores(below, at.askAt ? askedAt : below, &gitMissing)) continue;
        if (!excludes_.empty()) {
            fromWalkTop.resize(directory.belowTop.size());
            fromWalkTop += entry.name;
            if (excludes_.excludes(fromWalkTop, isDirectory)) continue;
        }
        if (isDirectory) {
            entry.kept = true;
            entry.directory->place = Place{joined(at.openAs, entry.name), shown,
                                           at.absolute.empty() ? "" : joined(at.absolute, entry.name), at.tree,
                                           below, at.askAt, editorConfigs};
            directory.items.push_back(WalkDirectory::Item{FileJob{}, entry.directory});
            continue;
        }
        FileJob job{shown, false};
        deferRules(job, at, editorConfigs, rules, entry.name);
        job.walkTop = directory.top;
        job.belowFrom = directory.belowFrom;
        directory.items.push_back(WalkDirectory::Item{std::move(job), nullptr});
    }
    if (gitMissing && gitCalls() == nullptr)
        directory.gitFailedAt = directory.own != nullptr || at.absolute.empty() ? at.openAs : at.absolute;
}
