#include "linter/walk/walk.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "linter/texts.h"

namespace {

constexpr const char* standardInputName = "(standard input)";

std::string joined(const std::string& directory, const std::string& name)
{
    if (directory.empty()) return name;
    if (directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

struct Entry {
    std::string name;
    unsigned char type;
};

// The directory's entries but "." and "..", sorted bytewise; errno on failure.
int listEntries(const std::string& directory, std::vector<Entry>* entries)
{
    DIR* stream = opendir(directory.c_str());
    if (stream == nullptr) return errno;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(stream);
        if (entry == nullptr) break;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        entries->push_back(Entry{entry->d_name, entry->d_type});
    }
    const int failed = errno;
    closedir(stream);
    std::sort(entries->begin(), entries->end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return failed;
}

unsigned char typeOf(const std::string& path, unsigned char known)
{
    if (known != DT_UNKNOWN) return known;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return DT_UNKNOWN;
    if (S_ISREG(st.st_mode)) return DT_REG;
    if (S_ISDIR(st.st_mode)) return DT_DIR;
    return DT_UNKNOWN;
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

NameWalk::NameWalk(const CheckSettings& settings, const WalkSettings& walk, OrderedRun& run)
    : settings_(settings), walk_(walk), excludes_(walk.excludes), run_(run)
{
}

bool NameWalk::reportFailure(const std::string& name, const Problem& problem)
{
    ReportBuffers buffers;
    const FileTally tally = reportProblem(FileJob{name, true}, settings_, buffers, problem);
    return run_.addDone(tally, std::move(buffers));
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

const GitWorkTree* NameWalk::treeAround(const std::string& directory)
{
    if (const auto known = treeOf_.find(directory); known != treeOf_.end()) return known->second;
    // The nearest directory that holds a .git, looked for before libgit2 is
    // loaded: outside any work tree it never is.
    std::string top;
    for (std::string at = directory;; at = parentOf(at)) {
        struct stat st;
        if (lstat(joined(at, ".git").c_str(), &st) == 0) {
            top = at == "/" ? "/" : at + "/";
            break;
        }
        if (at == "/") break;
    }
    const GitWorkTree* tree = nullptr;
    if (!top.empty()) {
        for (const auto& open : trees_)
            if (open->top() == top) tree = open.get();
        const GitCalls* git = tree == nullptr ? gitCalls(directory) : nullptr;
        if (git != nullptr) {
            auto opened = std::make_unique<GitWorkTree>(GitWorkTree::around(*git, directory));
            if (*opened) {
                tree = opened.get();
                trees_.push_back(std::move(opened));
            }
        }
    }
    treeOf_.emplace(directory, tree);
    return tree;
}

PathRules NameWalk::rulesOf(const GitWorkTree* tree, const std::string& fromTop, const std::string& directory,
                            const std::string& name)
{
    if (settings_.format == Format::randveeg) return {};
    const RuleSay attributes = tree != nullptr ? tree->attributes(fromTop + name) : RuleSay{};
    const RuleSay editorConfig = editorConfig_.rules(directory, name);
    return rulesFrom({walk_.commandLine, attributes, editorConfig});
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
    const GitWorkTree* tree = treeAround(directory);
    return rulesOf(tree, tree != nullptr ? placeBelow(*tree, directory) : "", directory, name);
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
        const GitWorkTree* tree = absolute.empty() ? nullptr : treeAround(absolute);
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
    const auto [directoryName, base] = split(name);
    const std::string absolute = absoluteOf(directoryName);
    const GitWorkTree* tree = absolute.empty() ? nullptr : treeAround(absolute);
    FileJob job{name, true};
    job.rules = rulesOf(tree, tree != nullptr ? placeBelow(*tree, absolute) : "", absolute, base);
    return add(std::move(job));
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
    const GitWorkTree* tree = absolute.empty() ? nullptr : treeAround(absolute);
    std::uint64_t added = 0;
    return directory(Place{name, shownAs, absolute, tree, tree != nullptr ? placeBelow(*tree, absolute) : "",
                           std::nullopt},
                     &added);
}

bool NameWalk::directory(const Place& place, std::uint64_t* added)
{
    std::vector<Entry> entries;
    if (const int failed = listEntries(place.openAs, &entries); failed != 0)
        return reportFailure(place.shownAs.empty() ? place.openAs : place.shownAs,
                             Problem{Problem::cannotList, failed});
    // A directory that holds a .git is the top of a work tree of its own
    // (a submodule, a repository inside another): its own rules apply. The
    // top of the outer tree itself is that tree already.
    const bool top = std::any_of(entries.begin(), entries.end(), [](const Entry& e) { return e.name == ".git"; });
    const bool outerTop = place.tree != nullptr && place.fromTop.empty();
    const GitCalls* git = top && !outerTop ? gitCalls(place.openAs) : nullptr;
    GitWorkTree own = git != nullptr ? GitWorkTree::at(*git, place.openAs) : GitWorkTree();
    const GitWorkTree* tree = own ? &own : place.tree;
    const std::string& base = own ? own.prefix() : place.fromTop;
    const std::optional<std::string> askAt = own ? std::nullopt : place.askAt;
    for (const Entry& entry : entries) {
        if (entry.name == ".git") continue;
        const std::string path = joined(place.openAs, entry.name);
        const std::string shown = joined(place.shownAs, entry.name);
        const unsigned char type = typeOf(path, entry.type);
        // Links are not followed: a walk stays inside the tree it was given.
        if (type != DT_DIR && type != DT_REG) continue;
        const std::string below = base + entry.name + (type == DT_DIR ? "/" : "");
        const std::string asked = askAt ? *askAt + entry.name + (type == DT_DIR ? "/" : "") : below;
        if (tree != nullptr && tree->ignores(below, asked)) continue;
        if (!excludes_.empty() && excludes_.excludes(type == DT_DIR ? shown + "/" : shown)) continue;
        if (type == DT_DIR) {
            const Place inner{path, shown, place.absolute.empty() ? "" : joined(place.absolute, entry.name), tree,
                              below, askAt};
            if (!directory(inner, added)) return false;
            continue;
        }
        FileJob job{shown, false};
        job.rules = rulesOf(tree, base, place.absolute, entry.name);
        if (!add(std::move(job), added)) return false;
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
