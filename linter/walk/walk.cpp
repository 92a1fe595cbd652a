#include "linter/walk/walk.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "linter/fix/replacement_name.h"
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
    Place place;           // tree, fromTop and askAt: those that apply in it
    std::string belowTop;  // its path below the walk's top: "" or "a/b/"
    std::vector<NameWalkEntry> entries;
    std::size_t next = 0;  // entries[0, next) are done
    std::shared_ptr<const GitWorkTree> own;  // set when it is the top of a work tree of its own
};

namespace {

constexpr const char* standardInputName = "(standard input)";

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

// The directory as an absolute path without links, or "" when it cannot be resolved.
std::string absoluteOf(const std::string& directory)
{
    char* resolved = realpath(directory.c_str(), nullptr);
    if (resolved == nullptr) return {};
    std::string path = resolved;
    std::free(resolved);
    return path;
}

std::string parentOf(const std::string& absolute)
{
    const std::size_t slash = absolute.rfind('/');
    return slash == std::string::npos || slash == 0 ? "/" : absolute.substr(0, slash);
}

// A name's directory ("." for none) and its last part.
std::pair<std::string, std::string> split(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos) return {".", name};
    return {slash == 0 ? "/" : name.substr(0, slash), name.substr(slash + 1)};
}

// An absolute directory's place below the top of its work tree: "" or "a/b/".
std::string placeBelow(const GitWorkTree& tree, const std::string& directory)
{
    const std::string path = directory == "/" ? "/" : directory + "/";
    if (path.compare(0, tree.top().size(), tree.top()) != 0) return {};
    return path.substr(tree.top().size());
}

// "a/b/" → "a/", "a/" → "".
std::string parentPlace(const std::string& place)
{
    if (place.size() < 2) return {};
    const std::size_t slash = place.rfind('/', place.size() - 2);
    return slash == std::string::npos ? std::string() : place.substr(0, slash + 1);
}

}  // namespace


NameWalk::NameWalk(const CheckSettings& settings, const WalkSettings& walk, OrderedRun& run,
                   DescriptorWait* descriptors)
    : settings_(settings), walk_(walk), excludes_(walk.excludes), run_(run), descriptors_(descriptors)
{
}

bool NameWalk::reportFailure(const std::string& name, const Problem& problem)
{
    ReportBuffers buffers;
    const FileTally tally = reportProblem(FileJob{name, true}, settings_, buffers, problem);
    return run_.addDone(tally, std::move(buffers));
}

bool NameWalk::reportRefusal(const GitRefusal& refused)
{
    return reportFailure(refused.gitPath, Problem{Problem::gitRefused, 0, refused.reason});
}

bool NameWalk::add(FileJob job, std::uint64_t* added)
{
    if (added != nullptr) ++*added;
    return run_.add(std::move(job));
}

const GitCalls* NameWalk::gitCalls(const std::string& directory)
{
    if (!git_) {
        git_.emplace();
        // Without libgit2 the run goes on, but what git ignores is checked
        // too and its attributes are not applied: said once, as a failure,
        // so that the run does not pass as clean.
        if (git_->calls() == nullptr)
            reportFailure(directory, Problem{Problem::gitUnavailable, 0, git_->failure()});
    }
    return git_->calls();
}

std::shared_ptr<const GitWorkTree> NameWalk::treeAround(const std::string& directory,
                                                        std::optional<GitRefusal>* refused)
{
    auto known = treeOf_.find(directory);
    if (known == treeOf_.end()) {
        // The nearest directory that holds a .git, looked for before libgit2
        // is loaded: outside any work tree it never is.
        std::string top;
        for (std::string at = directory;; at = parentOf(at)) {
            struct stat st;
            if (lstat(joined(at, ".git").c_str(), &st) == 0) {
                top = at == "/" ? "/" : at + "/";
                break;
            }
            if (at == "/") break;
        }
        TreeAround found{nullptr, std::nullopt};
        if (!top.empty()) {
            for (const auto& open : trees_)
                if (open->top() == top) found.tree = open;
            const GitCalls* git = found.tree == nullptr ? gitCalls(directory) : nullptr;
            if (git != nullptr) {
                auto opened = std::make_shared<GitWorkTree>(GitWorkTree::around(*git, directory, &found.refused));
                if (*opened) {
                    found.tree = opened;
                    trees_.push_back(std::move(opened));
                }
            }
        }
        known = treeOf_.emplace(directory, std::move(found)).first;
    }
    if (refused != nullptr) *refused = known->second.refused;
    return known->second.tree;
}

std::shared_ptr<const GitWorkTree> NameWalk::treeOfFile(const std::string& directory)
{
    std::optional<GitRefusal> refused;
    std::shared_ptr<const GitWorkTree> tree = treeAround(directory, &refused);
    // A file named in a tree whose .git git refuses is checked without the
    // tree's attributes; said once for each such .git, as a failure, so
    // that the run does not pass as clean.
    if (refused && refusalsTold_.insert(refused->gitPath).second) reportRefusal(*refused);
    return tree;
}

PathRules NameWalk::rulesOf(const GitWorkTree* tree, const std::string& fromTop, const std::string& directory,
                            const std::string& name)
{
    if (settings_.format == Format::randveeg) return {};
    const RuleSay attributes =
        tree != nullptr && tree->attributesMaySay(fromTop) ? tree->attributes(fromTop + name) : RuleSay{};
    const RuleSay editorConfig = editorConfig_.rules(directory, name);
    return rulesFrom({walk_.commandLine, attributes, editorConfig});
}

void NameWalk::deferRules(FileJob& job, const Place& at, const std::string& name)
{
    if (at.tree == nullptr || !walk_.attributesByChecks || settings_.format == Format::randveeg ||
        !at.tree->attributesMaySay(at.fromTop)) {
        job.rules = rulesOf(at.tree.get(), at.fromTop, at.absolute, name);
        return;
    }
    const RuleSay editorConfig = editorConfig_.rules(at.absolute, name);
    job.attributesFrom = at.tree;
    job.attributesPath = at.fromTop + name;
    job.sayFirst = walk_.commandLine;
    job.sayLast = editorConfig;
}

void askTheAttributes(FileJob& job)
{
    if (job.attributesFrom == nullptr) return;
    job.rules = rulesFrom({job.sayFirst, job.attributesFrom->attributes(job.attributesPath), job.sayLast});
    // The tree goes with its last file, which the check holds no longer.
    job.attributesFrom = nullptr;
}

PathRules NameWalk::rulesOfPath(const std::string& path)
{
    const auto [directoryName, name] = split(path);
    std::string directory = absoluteOf(directoryName);
    if (directory.empty()) {
        // A directory that does not exist: placed from here, as given.
        const std::string here = absoluteOf(".");
        directory = directoryName[0] == '/' ? directoryName : joined(here, directoryName);
    }
    const std::shared_ptr<const GitWorkTree> tree = treeOfFile(directory);
    return rulesOf(tree.get(), tree != nullptr ? placeBelow(*tree, directory) : "", directory, name);
}

bool NameWalk::standardInput()
{
    // Read whole into a file of its own: the checks read a file twice.
    const int copy = memfd_create("standard input", MFD_CLOEXEC);
    if (copy < 0) return reportFailure(standardInputName, Problem{Problem::cannotRead, errno});
    std::vector<char> block(128 * 1024);
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, block.data(), block.size());
        if (got == 0) break;
        if (got < 0 && errno == EINTR) continue;
        const bool written = got > 0 && ::write(copy, block.data(), static_cast<std::size_t>(got)) == got;
        if (!written) {
            const int failed = errno;
            close(copy);
            return reportFailure(standardInputName, Problem{Problem::cannotRead, failed});
        }
    }
    // The copy stays open until the run ends; the checks open it by name.
    FileJob job{"/proc/self/fd/" + std::to_string(copy), true};
    job.shownAs = standardInputName;
    job.rules = walk_.stdinPath ? rulesOfPath(*walk_.stdinPath) : rulesFrom({walk_.commandLine});
    return add(std::move(job));
}

bool NameWalk::namedFile(const std::string& name)
{
    struct stat st;
    if (stat(name.c_str(), &st) != 0) return reportFailure(name, Problem{Problem::cannotOpen, errno});
    if (S_ISDIR(st.st_mode)) {
        const std::string absolute = absoluteOf(name);
        std::optional<GitRefusal> refused;
        const std::shared_ptr<const GitWorkTree> tree = absolute.empty() ? nullptr : treeAround(absolute, &refused);
        // As git refuses a repository it cannot open, so does the walk:
        // without its rules it would check what git ignores.
        if (refused) return reportRefusal(*refused);
        const std::string fromTop = tree != nullptr ? placeBelow(*tree, absolute) : "";
        Place place{name, name, absolute, tree, fromTop, std::nullopt};
        // Named, a directory that git ignores is walked all the same, with
        // the rules that ignore entries on their own: asked where nothing
        // above ignores them.
        if (tree != nullptr && !fromTop.empty() && tree->ignores(fromTop)) {
            std::string askAt = parentPlace(fromTop);
            while (!askAt.empty() && tree->ignores(askAt)) askAt = parentPlace(askAt);
            place.askAt = askAt;
        }
        std::uint64_t added = 0;
        if (!directory(place, &added)) return false;
        return added != 0 || reportFailure(name, Problem{Problem::nothingToCheck});
    }
    if (!S_ISREG(st.st_mode)) return reportFailure(name, Problem{Problem::notRegular});
    return add(namedJob(name));
}

FileJob NameWalk::namedJob(const std::string& name)
{
    const auto [directoryName, base] = split(name);
    const std::string absolute = absoluteOf(directoryName);
    const std::shared_ptr<const GitWorkTree> tree = absolute.empty() ? nullptr : treeOfFile(absolute);
    FileJob job{name, true};
    job.rules = rulesOf(tree.get(), tree != nullptr ? placeBelow(*tree, absolute) : "", absolute, base);
    return job;
}

bool NameWalk::changedFile(const ChangedFile& file, const std::string& shownAs)
{
    if (!file.staged) {
        // What the work tree holds now: the diff said what it held then.
        struct stat st;
        if (stat(shownAs.c_str(), &st) != 0) return reportFailure(shownAs, Problem{Problem::cannotOpen, errno});
        if (!S_ISREG(st.st_mode)) return reportFailure(shownAs, Problem{Problem::notRegular});
        FileJob job = namedJob(shownAs);
        job.judged = file.lines;
        return add(std::move(job));
    }
    // The staged content, in a file of its own as standard input is: the
    // checks read a file by name, twice.
    const int copy = memfd_create("staged", MFD_CLOEXEC);
    if (copy < 0) return reportFailure(shownAs, Problem{Problem::cannotRead, errno});
    auto held = std::make_shared<const WalkTop>(copy);
    for (std::size_t at = 0; at < file.staged->size();) {
        const ssize_t put = ::write(copy, file.staged->data() + at, file.staged->size() - at);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return reportFailure(shownAs, Problem{Problem::cannotRead, errno});
        at += static_cast<std::size_t>(put);
    }
    FileJob job{"/proc/self/fd/" + std::to_string(copy), true};
    job.shownAs = shownAs;
    job.rules = rulesOfPath(shownAs);
    job.judged = file.lines;
    job.stagedCopy = std::move(held);
    return add(std::move(job));
}

bool NameWalk::changedFiles(const Changes& changes, const std::vector<std::string>& paths)
{
    // Each PATH as an absolute path, to find the changed files below it.
    std::vector<std::pair<std::string, std::string>> places;
    if (paths.empty()) places.emplace_back(absoluteOf("."), "");
    for (const std::string& path : paths) {
        const std::string absolute = absoluteOf(path);
        if (absolute.empty()) {
            if (!reportFailure(path, Problem{Problem::cannotOpen, errno})) return false;
            continue;
        }
        places.emplace_back(absolute, path);
    }
    for (const ChangedFile& file : changes.files) {
        const std::string absolute = changes.top + file.fromTop;
        for (const auto& [place, given] : places) {
            std::string shown;
            if (absolute == place) {
                shown = given;
            } else if (absolute.compare(0, place.size(), place) == 0 &&
                       (place == "/" || absolute[place.size()] == '/')) {
                shown = joined(given, absolute.substr(place == "/" ? 1 : place.size() + 1));
            } else {
                continue;
            }
            if (!excludes_.empty() && excludes_.excludesAnyPart(shown)) break;
            if (!changedFile(file, shown)) return false;
            break;
        }
    }
    return true;
}

bool NameWalk::path(const std::string& name, const std::string& shownAs, bool listed)
{
    // randveeg itself says what it makes of any name but a directory's.
    if (settings_.format == Format::randveeg) {
        struct stat st;
        if (stat(name.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return run_.add(FileJob{name, true});
    }
    if (name == "-") return standardInput();
    if (listed && !excludes_.empty() && excludes_.excludesAnyPart(name)) return true;
    if (!shownAs.empty()) return namedFile(name);
    // The implied ".": its entries named without "./", nothing said when it
    // holds nothing to check.
    const std::string absolute = absoluteOf(name);
    std::optional<GitRefusal> refused;
    const std::shared_ptr<const GitWorkTree> tree = absolute.empty() ? nullptr : treeAround(absolute, &refused);
    if (refused) return reportRefusal(*refused);
    std::uint64_t added = 0;
    return directory(Place{name, shownAs, absolute, tree, tree != nullptr ? placeBelow(*tree, absolute) : "",
                           std::nullopt},
                     &added);
}

bool NameWalk::directory(const Place& place, std::uint64_t* added)
{
    // The directory named is followed, a link too; nothing below it is.
    const int fd = openWaiting(descriptors_, [&] { return open(place.openAs.c_str(), directoryFlags); });
    if (fd < 0)
        return reportFailure(place.shownAs.empty() ? place.openAs : place.shownAs,
                             Problem{Problem::cannotList, errno});
    const auto top = std::make_shared<const WalkTop>(fd);
    // Each file's name is this, then its path below the top.
    const std::size_t belowFrom = joined(place.shownAs, "").size();
    std::deque<Level> levels;
    if (!enter(levels, *top, place, "")) return false;
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.entries.size()) {
            levels.pop_back();
            continue;
        }
        const NameWalkEntry& entry = level.entries[level.next++];
        if (entry.name == ".git") continue;
        // A file that --fix is writing beside its original is no file of the tree.
        if (isOwnReplacement(entry.name)) continue;
        // Links are not followed: a walk stays inside the tree it was given.
        if (entry.type != DT_DIR && entry.type != DT_REG) continue;
        const bool isDirectory = entry.type == DT_DIR;
        const Place& at = level.place;
        const std::string shown = joined(at.shownAs, entry.name);
        const std::string below = at.fromTop + entry.name + (isDirectory ? "/" : "");
        const std::string asked = at.askAt ? *at.askAt + entry.name + (isDirectory ? "/" : "") : below;
        if (at.tree != nullptr && at.tree->ignores(below, asked)) continue;
        if (!excludes_.empty() && excludes_.excludes(isDirectory ? shown + "/" : shown)) continue;
        if (isDirectory) {
            const Place inner{joined(at.openAs, entry.name), shown,
                              at.absolute.empty() ? "" : joined(at.absolute, entry.name), at.tree, below, at.askAt};
            if (!enter(levels, *top, inner, level.belowTop + entry.name + "/")) return false;
            continue;
        }
        FileJob job{shown, false};
        deferRules(job, at, entry.name);
        job.walkTop = top;
        job.belowFrom = belowFrom;
        if (!add(std::move(job), added)) return false;
    }
    return true;
}

bool NameWalk::enter(std::deque<Level>& levels, const WalkTop& top, const Place& place, const std::string& belowTop)
{
    const std::string& reportAs = place.shownAs.empty() ? place.openAs : place.shownAs;
    const int fd = openWaiting(descriptors_, [&] {
        return belowTop.empty() ? openat(top.fd, ".", directoryFlags)
                                : openBelow(top.fd, belowTop.c_str(), directoryFlags);
    });
    // Listed as a directory, it has become a link or a file since: the
    // walk passes over it, as over any link.
    if (fd < 0 && !belowTop.empty() && (errno == ELOOP || errno == ENOTDIR)) return true;
    if (fd < 0) return reportFailure(reportAs, Problem{Problem::cannotList, errno});
    Level& level = levels.emplace_back();
    if (const int failed = listEntries(fd, &level.entries); failed != 0) {
        levels.pop_back();
        return reportFailure(reportAs, Problem{Problem::cannotList, failed});
    }
    level.place = place;
    level.belowTop = belowTop;
    // A directory that holds a .git is the top of a work tree of its own
    // (a submodule, a repository inside another): its own rules apply. The
    // top of the outer tree itself is that tree already.
    const bool holdsGit = std::any_of(level.entries.begin(), level.entries.end(),
                                      [](const NameWalkEntry& e) { return e.name == ".git"; });
    const bool outerTop = place.tree != nullptr && place.fromTop.empty();
    const GitCalls* git = holdsGit && !outerTop ? gitCalls(place.openAs) : nullptr;
    if (git != nullptr) {
        std::optional<GitRefusal> refused;
        GitWorkTree own = GitWorkTree::at(*git, place.openAs, &refused);
        if (refused) {
            levels.pop_back();
            return reportFailure(joined(place.shownAs, ".git"), Problem{Problem::gitRefused, 0, refused->reason});
        }
        if (own) level.own = std::make_shared<const GitWorkTree>(std::move(own));
    }
    if (level.own) {
        level.place.tree = level.own;
        level.place.fromTop = level.own->prefix();
        level.place.askAt = std::nullopt;
    }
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
                             : path(name, name, true);
        if (!going) break;
    }
    const int failed = std::ferror(list) ? errno : 0;
    std::free(line);
    if (!standardInput) std::fclose(list);
    if (going && failed != 0)
        going = reportFailure(listName, Problem{Problem::cannotReadNames, failed});
    return going;
}
