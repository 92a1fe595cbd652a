#include "linter/walk/walk.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "linter/texts.h"

namespace {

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
        const GitWorkTree tree = git != nullptr ? GitWorkTree::around(*git, name) : GitWorkTree();
        return directory(name, shownAs, tree, tree.prefix());
    }
    // randveeg itself says what it makes of any other name.
    if (settings_.format == Format::randveeg) return run_.add(FileJob{name, true});
    if (!found) return reportFailure(name, Problem{Problem::cannotOpen, errno});
    if (!S_ISREG(st.st_mode)) return reportFailure(name, Problem{Problem::notRegular});
    return run_.add(FileJob{name, true});
}

bool NameWalk::directory(const std::string& openAs, const std::string& shownAs, const GitWorkTree& outer,
                         const std::string& fromTop)
{
    std::vector<Entry> entries;
    if (const int failed = listEntries(openAs, &entries); failed != 0)
        return reportFailure(shownAs.empty() ? openAs : shownAs,
                       Problem{Problem::cannotList, failed});
    // A directory that holds a .git is the top of a work tree of its own
    // (a submodule, a repository inside another): its own rules apply. The
    // top of the outer tree itself is that tree already.
    const bool top = std::any_of(entries.begin(), entries.end(), [](const Entry& e) { return e.name == ".git"; });
    const bool outerTop = outer && fromTop.empty();
    const GitCalls* git = top && !outerTop ? gitCalls(openAs) : nullptr;
    GitWorkTree own = git != nullptr ? GitWorkTree::at(*git, openAs) : GitWorkTree();
    const GitWorkTree& tree = own ? own : outer;
    const std::string& base = own ? own.prefix() : fromTop;
    for (const Entry& entry : entries) {
        if (entry.name == ".git") continue;
        const std::string path = joined(openAs, entry.name);
        const std::string shown = joined(shownAs, entry.name);
        const unsigned char type = typeOf(path, entry.type);
        // Links are not followed: a walk stays inside the tree it was given.
        if (type == DT_DIR) {
            const std::string below = base + entry.name + "/";
            if (tree.ignores(below)) continue;
            if (!directory(path, shown, tree, below)) return false;
        } else if (type == DT_REG) {
            if (tree.ignores(base + entry.name)) continue;
            if (!run_.add(FileJob{shown, false})) return false;
        }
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
