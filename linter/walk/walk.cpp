#include "linter/walk/walk.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "linter/texts.h"
#include "linter/walk/joined_path.h"

namespace {

constexpr const char* standardInputName = "(standard input)";

// The directory as an absolute path without links, or "" when it cannot be resolved.
std::string absoluteOf(const std::string& directory)
{
    return resolvedPath(directory);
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
    : settings_(settings), walk_(walk), excludes_(walk.excludes), run_(run), descriptors_(descriptors),
      ahead_(
          walk.listers, [this](WalkDirectory& directory, bool byTheWalk) { return list(directory, byTheWalk); },
          [this](WalkDirectory& directory, bool) {
              judge(directory);
              return true;
          })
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

const GitCalls* NameWalk::gitCalls()
{
    const std::lock_guard<std::mutex> held(gitMutex_);
    if (!git_) git_.emplace();
    return git_->calls();
}

GitLoader NameWalk::gitLoader()
{
    return [this] { return gitCalls(); };
}

bool NameWalk::gitWanted(const GitWorkTree& tree, const std::string& directory)
{
    if (tree.gitReady()) return true;
    if (gitCalls() == nullptr) tellGitFailure(directory);
    return false;
}

void NameWalk::tellGitFailure(const std::string& directory)
{
    // Without libgit2 the run goes on, but what git ignores is checked
    // too and its attributes are not applied: said once, as a failure,
    // so that the run does not pass as clean.
    if (gitFailureTold_) return;
    gitFailureTold_ = true;
    reportFailure(directory, Problem{Problem::gitUnavailable, 0, git_->failure()});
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
            // A plain repository is placed, and its index read, without
            // libgit2: it is loaded when a question needs it.
            if (found.tree == nullptr) {
                auto plain = std::make_shared<GitWorkTree>(GitWorkTree::plainAround(directory, top, gitLoader()));
                if (*plain) {
                    found.tree = plain;
                    trees_.push_back(std::move(plain));
                }
            }
            const GitCalls* git = found.tree == nullptr ? gitCalls() : nullptr;
            if (git == nullptr && found.tree == nullptr) tellGitFailure(directory);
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
    const bool attributesMaySay =
        tree != nullptr && tree->attributesMaySay(fromTop) && gitWanted(*tree, directory);
    const RuleSay attributes = attributesMaySay ? tree->attributes(fromTop + name) : RuleSay{};
    const RuleSay editorConfig = editorConfig_.rules(directory, name);
    return rulesFrom({walk_.commandLine, attributes, editorConfig});
}

void NameWalk::deferRules(FileJob& job, const Place& at, const EditorConfigs& editorConfigs,
                          const DirectoryRules& rules, const std::string& name)
{
    if (settings_.format == Format::randveeg) return;
    const bool attributesMaySay = rules.attributesMaySay;
    const RuleSay editorConfig =
        rules.editorConfigs ? EditorConfig::rules(editorConfigs, at.absolute, name) : RuleSay{};
    if (!attributesMaySay || !walk_.attributesByChecks) {
        const RuleSay attributes = attributesMaySay ? at.tree->attributes(at.fromTop + name) : RuleSay{};
        job.rules = rulesFrom({walk_.commandLine, attributes, editorConfig});
        return;
    }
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
        Place place;
        bool going = true;
        const std::shared_ptr<WalkDirectory> top = placedTop(name, name, &place, &going);
        if (top == nullptr) return going;
        // Named, a directory that git ignores is walked all the same, with
        // the rules that ignore entries on their own: asked where nothing
        // above ignores them.
        const GitWorkTree* tree = place.tree.get();
        bool gitMissing = false;
        if (tree != nullptr && !place.fromTop.empty() && tree->ignores(place.fromTop, &gitMissing)) {
            std::string askAt = parentPlace(place.fromTop);
            while (!askAt.empty() && tree->ignores(askAt)) askAt = parentPlace(askAt);
            place.askAt = askAt;
        }
        if (gitMissing && gitCalls() == nullptr) tellGitFailure(place.absolute);
        std::uint64_t added = 0;
        if (!directory(top, place, &added)) return false;
        return added != 0 || reportFailure(name, Problem{Problem::nothingToCheck});
    }
    if (!S_ISREG(st.st_mode)) return reportFailure(name, Problem{Problem::notRegular});
    return add(namedJob(name));
}

FileJob NameWalk::namedJob(const std::string& name)
{
    const auto [directoryName, base] = split(name);
    // Resolved once for all the names in it: a list of names holds many
    // files of each directory, and resolving costs a call for each part.
    auto known = absoluteOf_.find(directoryName);
    if (known == absoluteOf_.end()) known = absoluteOf_.emplace(directoryName, absoluteOf(directoryName)).first;
    const std::string& absolute = known->second;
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
    Place place;
    bool going = true;
    const std::shared_ptr<WalkDirectory> top = placedTop(name, shownAs, &place, &going);
    if (top == nullptr) return going;
    std::uint64_t added = 0;
    return directory(top, place, &added);
}

std::shared_ptr<WalkDirectory> NameWalk::placedTop(const std::string& name, const std::string& shownAs, Place* place,
                                                   bool* going)
{
    // Listed while its work tree is looked for, and libgit2 loaded.
    int openFailure = 0;
    const std::shared_ptr<WalkDirectory> top = begin(name, shownAs, &openFailure);
    const std::string absolute = absoluteOf(name);
    std::optional<GitRefusal> refused;
    const std::shared_ptr<const GitWorkTree> tree = absolute.empty() ? nullptr : treeAround(absolute, &refused);
    // As git refuses a repository it cannot open, so does the walk:
    // without its rules it would check what git ignores.
    if (refused) {
        if (top != nullptr) ahead_.drop(top);
        *going = reportRefusal(*refused);
        return nullptr;
    }
    if (top == nullptr) {
        *going = reportFailure(name, Problem{Problem::cannotList, openFailure});
        return nullptr;
    }
    // The .editorconfig files above the top are read by path, its own and
    // those below it through the walk's descriptors.
    const bool asked = settings_.format != Format::randveeg && !absolute.empty() && absolute != "/";
    EditorConfigs above = asked ? editorConfig_.at(parentOf(absolute)) : nullptr;
    *place = Place{name,         shownAs, absolute, tree, tree != nullptr ? placeBelow(*tree, absolute) : "",
                   std::nullopt, std::move(above)};
    return top;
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
