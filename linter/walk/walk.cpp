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

void NameWalk::foundAhead(const std::string& directory, WorkTreeFound found)
{
    const std::optional<std::string> placer = gitPlacer(directory);
    if (!placer || placedBy_.contains(*placer)) return;
    if (found.tree != nullptr) trees_.emplace(found.tree->top(), found.tree);
    placedBy_.emplace(*placer, std::move(found));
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
    const RuleSay later = sayFrom({editorConfig_.rules(directory, name), walk_.defaults});
    std::shared_ptr<const SayToCome> attributes;
    if (tree != nullptr && tree->attributesMaySay(fromTop)) attributes = tree->attributesOf(fromTop + name);
    if (attributes != nullptr) return FileRules(walk_.commandLine, std::move(attributes), later);
    // No attribute says anything: git's configuration may, for text, and
    // git's whitespace rules are core.whitespace's or git's default.
    const RuleSay git = tree != nullptr ? sayFrom({tree->whitespaceSay(), tree->checkout().unattributed()}) : RuleSay{};
    return rulesFrom({walk_.commandLine, git, later});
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
    rules.settle(name);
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
    job.rules = walk_.stdinPath ? rulesOfPath(*walk_.stdinPath) : rulesFrom({walk_.commandLine, walk_.defaults});
    return add(std::move(job));
}

bool NameWalk::namedFile(const std::string& name, const ListedName* lookedUp)
{
    struct stat st;
    if (lookedUp != nullptr) {
        if (lookedUp->failure != 0) return reportFailure(name, Problem{Problem::cannotOpen, lookedUp->failure});
        st = lookedUp->status;
    } else if (stat(name.c_str(), &st) != 0) {
        return reportFailure(name, Problem{Problem::cannotOpen, errno});
    }
    if (S_ISDIR(st.st_mode)) {
        std::uint64_t added = 0;
        return directoryPath(name, name, &added);
    }
    if (!S_ISREG(st.st_mode)) return reportFailure(name, Problem{Problem::notRegular});
    return add(namedJob(name));
}

FileJob NameWalk::namedJob(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    const std::string_view directoryName = slash == std::string::npos ? std::string_view(".")
                                           : slash == 0               ? std::string_view("/")
                                                                      : std::string_view(name).substr(0, slash);
    const std::string_view base = slash == std::string::npos ? std::string_view(name) : std::string_view(name).substr(slash + 1);
    // A list names the files of a directory one after another: what the
    // directory says is made once for them.
    if (!lastNamed_ || lastNamed_->name != directoryName) lastNamed_ = namedDirectory(std::string(directoryName));
    const NamedDirectory& in = *lastNamed_;
    FileJob job{name, true};
    if (settings_.format == Format::randveeg) return job;
    std::shared_ptr<const SayToCome> attributes;
    if (in.attributesMaySay) attributes = in.tree->attributesOf(in.fromTop + std::string(base));
    // Where no attribute says anything, git's configuration may, for text,
    // and git's whitespace rules are core.whitespace's or git's default.
    const RuleSay git = in.tree != nullptr ? sayFrom({in.whitespace, in.tree->checkout().unattributed()}) : RuleSay{};
    job.rules = FileRules(walk_.commandLine, git, std::move(attributes), in.editorConfig, walk_.defaults);
    return job;
}

NameWalk::NamedDirectory NameWalk::namedDirectory(const std::string& name)
{
    NamedDirectory in{name};
    // Resolved once for all the names in it, wherever they come in the
    // list: resolving costs a call for each part.
    auto known = absoluteOf_.find(name);
    if (known == absoluteOf_.end()) known = absoluteOf_.emplace(name, absoluteOf(name)).first;
    const std::string& absolute = known->second;
    in.tree = absolute.empty() ? nullptr : treeOfFile(absolute);
    if (settings_.format == Format::randveeg) return in;
    if (in.tree != nullptr) {
        in.fromTop = placeBelow(in.tree->top(), absolute);
        in.attributesMaySay = in.tree->attributesMaySay(in.fromTop);
        in.whitespace = in.tree->whitespaceSay();
    }
    const EditorConfigs configs = editorConfig_.at(absolute);
    if (EditorConfig::mayApply(configs)) in.editorConfig = std::make_shared<const EditorConfigSay>(configs, absolute);
    return in;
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
        job.removed = file.removed;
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
    job.removed = file.removed;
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

bool NameWalk::path(const std::string& name, const std::string& shownAs, bool listed, const ListedName* lookedUp)
{
    // randveeg itself says what it makes of any name but a directory's.
    if (settings_.format == Format::randveeg) {
        struct stat st;
        if (stat(name.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return run_.add(FileJob{name, true});
    }
    if (name == "-") return standardInput();
    if (listed && !excludes_.empty() && excludes_.excludesAnyPart(name)) return true;
    if (!shownAs.empty()) return namedFile(name, lookedUp);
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
    const int list = standardInput ? STDIN_FILENO : open(listName.c_str(), O_RDONLY | O_CLOEXEC);
    if (list < 0) return reportFailure(listName, Problem{Problem::cannotReadNames, errno});
    bool going = true;
    std::uint64_t number = 0;
    {
        // The threads that list directories beside the walk stand idle
        // while it takes a list: a few look the names up, their cores
        // check.
        run_.allowWorkers(walk_.checksInWorkTrees);
        NamesAhead ahead(list, 2);
        for (ListedName listed; going && ahead.next(&listed);) {
            ++number;
            going = listed.name.empty()
                        ? reportFailure(listName + ":" + std::to_string(number), Problem{Problem::zeroLengthName})
                        : path(listed.name, listed.name, true, &listed);
        }
        if (going && ahead.readFailure() != 0)
            going = reportFailure(listName, Problem{Problem::cannotReadNames, ahead.readFailure()});
    }
    if (!standardInput) close(list);
    return going;
}
