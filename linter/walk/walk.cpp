#include "linter/walk/walk.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "linter/system_calls.h"
#include "linter/texts.h"
#include "linter/rules/paths.h"

namespace {

constexpr const char* standardInputName = "(standard input)";

// The directory as an absolute path without links, or "" when it cannot be resolved.
std::string absoluteOf(const std::string& directory)
{
    return resolvedPath(directory);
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

bool NameWalk::reportGitProblem(const WorkTreeFound& found, const std::string& gitPath)
{
    if (found.kind == WorkTreeFound::refused)
        return reportFailure(gitPath, Problem{Problem::gitRefused, 0, found.said});
    // Said once for the run: each directory of a work tree would say it.
    if (gitFailureTold_) return true;
    gitFailureTold_ = true;
    return reportFailure(gitPath.substr(0, gitPath.size() - 5), Problem{Problem::gitUnavailable, 0, found.said});
}

bool NameWalk::add(FileJob job, std::uint64_t* added)
{
    if (added != nullptr) ++*added;
    return run_.add(std::move(job));
}

const WorkTreeFound& NameWalk::treeAround(const std::string& directory)
{
    auto known = treeOf_.find(directory);
    if (known != treeOf_.end()) return known->second;
    // git is asked once for all the directories that the same .git
    // places: a list of names holds many of each tree.
    WorkTreeFound found;
    const std::optional<std::string> placer = gitPlacer(directory);
    if (placer) {
        auto placed = placedBy_.find(*placer);
        if (placed == placedBy_.end()) {
            WorkTreeFound asked = WorkTree::find(directory);
            if (asked.tree != nullptr) {
                // One tree for all the directories in it: its questions asked once.
                auto [held, fresh] = trees_.emplace(asked.tree->top(), asked.tree);
                if (!fresh) asked.tree = held->second;
            }
            placed = placedBy_.emplace(*placer, std::move(asked)).first;
        }
        found = placed->second;
    }
    return treeOf_.emplace(directory, std::move(found)).first->second;
}

std::shared_ptr<const WorkTree> NameWalk::treeOfFile(const std::string& directory)
{
    const WorkTreeFound& found = treeAround(directory);
    // A file named in a tree whose .git git refuses is checked without the
    // tree's attributes; said once for each such .git, as a failure, so
    // that the run does not pass as clean.
    if (found.kind == WorkTreeFound::refused || found.kind == WorkTreeFound::gitMissing) {
        const std::string gitPath = gitNamedFor(directory);
        if (refusalsTold_.insert(gitPath).second) reportGitProblem(found, gitPath);
    }
    return found.tree;
}

FileRules NameWalk::rulesOf(const WorkTree* tree, const std::string& fromTop, const std::string& directory,
                            const std::string& name)
{
    if (settings_.format == Format::randveeg) return {};
    const RuleSay editorConfig = editorConfig_.rules(directory, name);
    std::shared_ptr<const SayToCome> attributes;
    if (tree != nullptr && tree->attributesMaySay(fromTop)) attributes = tree->attributesOf(fromTop + name);
    if (attributes == nullptr) return rulesFrom({walk_.commandLine, editorConfig});
    return FileRules(walk_.commandLine, std::move(attributes), editorConfig);
}

PathRules NameWalk::rulesOfPath(const std::string& path)
{
    const auto [directoryName, name] = directoryAndName(path);
    std::string directory = absoluteOf(directoryName);
    if (directory.empty()) {
        // A directory that does not exist: placed from here, as given.
        const std::string here = absoluteOf(".");
        directory = directoryName[0] == '/' ? directoryName : joined(here, directoryName);
    }
    const std::shared_ptr<const WorkTree> tree = treeOfFile(directory);
    FileRules rules = rulesOf(tree.get(), tree != nullptr ? placeBelow(tree->top(), directory) : "", directory, name);
    rules.settle();
    return rules;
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
        std::uint64_t added = 0;
        return directoryPath(name, name, &added);
    }
    if (!S_ISREG(st.st_mode)) return reportFailure(name, Problem{Problem::notRegular});
    return add(namedJob(name));
}

FileJob NameWalk::namedJob(const std::string& name)
{
    const auto [directoryName, base] = directoryAndName(name);
    // Resolved once for all the names in it: a list of names holds many
    // files of each directory, and resolving costs a call for each part.
    auto known = absoluteOf_.find(directoryName);
    if (known == absoluteOf_.end()) known = absoluteOf_.emplace(directoryName, absoluteOf(directoryName)).first;
    const std::string& absolute = known->second;
    const std::shared_ptr<const WorkTree> tree = absolute.empty() ? nullptr : treeOfFile(absolute);
    FileJob job{name, true};
    job.rules = rulesOf(tree.get(), tree != nullptr ? placeBelow(tree->top(), absolute) : "", absolute, base);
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
    std::uint64_t added = 0;
    return directoryPath(name, shownAs, &added);
}

void NameWalk::done()
{
    for (const std::unique_ptr<GitAttributes>& asking : asking_) asking->endQuestions();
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
