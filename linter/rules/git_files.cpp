#include "linter/rules/git_files.h"

#include "linter/rules/git_attributes.h"
#include "linter/rules/untracked_files.h"
#include "linter/system_calls.h"

#include <algorithm>
#include <optional>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// The threads that read the directories for what git may not track, the
// names a git judges at most, and the gits that judge them at most.
constexpr unsigned scanThreads = 4;
constexpr std::size_t namesPerRun = 250;
constexpr std::size_t mostRuns = 8;

std::unique_ptr<GitProcess> listing(const std::vector<std::string>& arguments, const std::string& directory,
                                    int* failure)
{
    return GitProcess::start(arguments, directory, false, failure);
}

// The groups of candidates (sorted) that one pathspec names: the paths
// below a directory `depth` levels down follow each other in git's
// order; a name above that depth is a group of its own.
struct Group {
    std::string pathspec;
    std::size_t candidates;
};

std::vector<Group> groupsOf(const std::vector<std::string>& candidates, unsigned depth)
{
    std::vector<Group> groups;
    std::string_view last;
    for (const std::string& candidate : candidates) {
        std::size_t end = 0;
        for (unsigned level = 0; level < depth && end != std::string::npos; ++level) {
            end = candidate.find('/', end);
            if (end != std::string::npos) ++end;
        }
        const bool below = end != std::string::npos && end < candidate.size();
        const std::string_view key = below ? std::string_view(candidate).substr(0, end) : candidate;
        if (!groups.empty() && key == last) {
            ++groups.back().candidates;
            continue;
        }
        last = key;
        groups.push_back(Group{":(literal)" + std::string(key), 1});
    }
    return groups;
}

// The pathspecs of the gits that judge the candidates (sorted), each
// git's after the one before in git's order: as literal names, for one
// git; more than that, and each directory two levels down (else one)
// that holds candidates is named whole instead, a few of them a git, so
// that the gits share the look through the tree that one would make
// alone (names of several such directories make a git look through the
// whole tree, and match each name against every pathspec). Empty: one
// git looks through all.
//
// The walk waits for the first git before it hands on anything after
// its first candidate, and for each later one only when it gets there:
// the first judges the fewest, each after it twice as many.
std::vector<std::vector<std::string>> judgingRuns(const std::vector<std::string>& candidates)
{
    std::vector<std::vector<std::string>> runs;
    if (candidates.size() <= namesPerRun) {
        if (!candidates.empty()) runs.emplace_back();
        for (const std::string& candidate : candidates) runs.back().push_back(":(literal)" + candidate);
        return runs;
    }
    std::vector<Group> groups = groupsOf(candidates, 2);
    if (groups.size() > namesPerRun * mostRuns) groups = groupsOf(candidates, 1);
    if (groups.size() > namesPerRun * mostRuns) return {};
    const std::size_t parts = (std::size_t{1} << mostRuns) - 1;
    std::size_t share = 0;
    std::size_t inRun = 0;
    for (Group& group : groups) {
        if (runs.empty() || inRun >= share || runs.back().size() == namesPerRun) {
            const std::size_t doubling = std::min(runs.size(), mostRuns - 1);
            share = std::max<std::size_t>(1, candidates.size() * (std::size_t{1} << doubling) / parts);
            runs.emplace_back();
            inRun = 0;
        }
        runs.back().push_back(std::move(group.pathspec));
        inRun += group.candidates;
    }
    return runs;
}

}  // namespace

bool GitFiles::startCached(int* failure)
{
    // git's own answer on each path's line ends comes with its path at a
    // tenth of what check-attr takes to say it on its own.
    const std::vector<std::string> arguments =
        withAttributes_ ? std::vector<std::string>{"ls-files", "-z", "--cached",
                                                   "--format=%(objectmode) %(stage) %(eolattr)%x09%(path)"}
                        : std::vector<std::string>{"ls-files", "-z", "--cached", "--stage"};
    cached_.records = nullptr;
    cached_.git = listing(arguments, directory_, failure);
    if (cached_.git == nullptr) return false;
    cached_.records = std::make_unique<GitRecords>(*cached_.git);
    return true;
}

std::unique_ptr<GitFiles> GitFiles::start(const std::string& directory, const std::string& absolute,
                                          bool withAttributes, const GitCheckout& checkout, const std::string& noted,
                                          const std::shared_ptr<const IndexPaths>& index, const std::string& place,
                                          int* failure)
{
    std::unique_ptr<GitFiles> files(new GitFiles);
    files->directory_ = directory;
    files->withAttributes_ = withAttributes;
    files->checkout_ = checkout;
    if (!files->startCached(failure)) return nullptr;
    // What git does not track: the directories are read here, on a few
    // threads, while the index's paths come, and git judges only the
    // names the index does not hold (those that can be untracked at all).
    // Its own look through the tree would take the whole of it, on one
    // thread, before it lists anything.
    UntrackedScan scan(absolute == "/" ? absolute : absolute + "/", scanThreads, noted);
    // The index's paths from its file, else as git lists them.
    std::shared_ptr<const IndexPaths> paths = index;
    if (index != nullptr && !place.empty()) {
        std::string listing;
        for (const std::string_view path : IndexPaths::below(index->all(), place)) {
            listing.append(path.substr(place.size()));
            listing.push_back('\0');
        }
        paths = std::make_shared<const IndexPaths>(std::move(listing));
    }
    if (paths == nullptr) {
        std::unique_ptr<GitProcess> cached = listing({"ls-files", "-z", "--cached"}, directory, failure);
        if (cached == nullptr) return nullptr;
        std::optional<IndexPaths> listed;
        std::string said;
        if (!readIndexPaths(*cached, &listed, &said)) {
            // git says why when the listing above is finished.
            return files;
        }
        paths = std::make_shared<const IndexPaths>(std::move(*listed));
    }
    std::vector<std::string> candidates = scan.candidates(*paths);
    files->notes_ = scan.takeNotes();
    // In git's order, in runs each after the one before: the paths below
    // them follow each other in that order. As literal paths: a name may
    // hold "*".
    std::sort(candidates.begin(), candidates.end());
    std::vector<std::string> others = {"ls-files", "-z", "--others", "--exclude-standard"};
    // What git does not track comes with its attributes too, where those
    // it tracks do: git reads such a file for the listing, which costs
    // less than asking another git of it while the checks wait.
    if (withAttributes) others.push_back("--eol");
    files->othersWithAttributes_ = withAttributes;
    std::vector<std::vector<std::string>> runs = judgingRuns(candidates);
    if (runs.empty() && !candidates.empty()) runs.emplace_back();
    for (const std::vector<std::string>& pathspecs : runs) {
        std::vector<std::string> arguments = others;
        if (!pathspecs.empty()) {
            arguments.push_back("--");
            arguments.insert(arguments.end(), pathspecs.begin(), pathspecs.end());
        }
        Stream stream;
        // The least path it can list: its first candidate, or below it.
        if (!pathspecs.empty()) stream.from = pathspecs.front().substr(std::string_view(":(literal)").size());
        stream.git = listing(arguments, directory, failure);
        if (stream.git == nullptr) return nullptr;
        stream.records = std::make_unique<GitRecords>(*stream.git);
        files->others_.push_back(std::move(stream));
    }
    return files;
}

std::unique_ptr<GitFiles> GitFiles::startIgnored(const std::string& directory, const std::string& absolute,
                                                const std::string& gitDirectory, const std::string& namePatterns,
                                                bool withAttributes, const GitCheckout& checkout, int* failure)
{
    std::unique_ptr<GitFiles> files(new GitFiles);
    files->directory_ = directory;
    files->withAttributes_ = withAttributes;
    files->checkout_ = checkout;
    if (!files->startCached(failure)) return nullptr;
    // The patterns in a file of their own, which git reads as it reads
    // info/exclude: an ignore file inside the directory weighs more.
    files->patternsFile_ = memfd_create("name patterns", MFD_CLOEXEC);
    if (files->patternsFile_ < 0 ||
        write(files->patternsFile_, namePatterns.data(), namePatterns.size()) != static_cast<ssize_t>(namePatterns.size())) {
        *failure = errno;
        return nullptr;
    }
    const std::string patterns = descriptorPath(files->patternsFile_);
    // An index that does not exist is an empty one: nothing is tracked
    // there, what is tracked comes from the listing above.
    Stream others;
    std::vector<std::string> arguments = {"ls-files", "-z", "--others", "--exclude-per-directory=.gitignore",
                                          "--exclude-from=" + patterns};
    // Its git takes the directory for the top of the work tree: the
    // attributes of what it lists are asked of check-attr, not of it.
    others.git = GitProcess::start(arguments,
                                   directory, false, failure,
                                   {"GIT_DIR=" + gitDirectory, "GIT_WORK_TREE=" + absolute,
                                    "GIT_INDEX_FILE=" + gitDirectory + "/randveeg-check-no-index"});
    if (others.git == nullptr) return nullptr;
    others.records = std::make_unique<GitRecords>(*others.git);
    files->others_.push_back(std::move(others));
    return files;
}

GitFiles::~GitFiles()
{
    // The gits first: they may be reading the patterns.
    cached_ = Stream{};
    others_.clear();
    if (patternsFile_ >= 0) close(patternsFile_);
}

void GitFiles::fill(Stream& stream, bool cached)
{
    while (!stream.held && !stream.ended) {
        std::string_view record;
        if (!stream.records->next(&record)) {
            stream.ended = true;
            break;
        }
        if (!cached) {
            // With the attributes: "i/<...> w/<...> attr/<attributes>\t<path>".
            std::optional<RuleSay> attributes;
            if (othersWithAttributes_) {
                const std::size_t tab = record.find('\t');
                const std::size_t attr = record.find("attr/");
                if (tab == std::string_view::npos || attr == std::string_view::npos || attr > tab) continue;
                std::string_view words = record.substr(attr + 5, tab - attr - 5);
                while (words.ends_with(' ')) words.remove_suffix(1);
                attributes = listedAttributesSay(words, checkout_);
                record.remove_prefix(tab + 1);
            }
            // A directory there is a repository git does not look into.
            // Its "/" stays until it is taken: git sorts it with it.
            const bool repository = !record.empty() && record.back() == '/';
            stream.file.path.assign(record);
            stream.file.kind = repository ? GitFile::repository : GitFile::file;
            stream.file.attributes = attributes;
            stream.held = true;
            return;
        }
        // "<mode> <object> <stage>\t<path>", or with the attributes
        // "<mode> <stage> <attributes>\t<path>": a file in a merge
        // conflict comes once for each stage it has; one is enough.
        const std::size_t tab = record.find('\t');
        if (tab == std::string_view::npos) continue;
        anyTracked_ = true;
        const std::size_t space = record.find(' ');
        const std::string_view mode = record.substr(0, space);
        const std::string_view path = record.substr(tab + 1);
        if (stream.file.path == path && !stream.file.path.empty()) continue;
        GitFile::Kind kind = GitFile::file;
        if (mode == "120000") kind = GitFile::link;
        else if (mode == "160000") kind = GitFile::repository;
        stream.file.path.assign(path);
        stream.file.kind = kind;
        stream.file.attributes = std::nullopt;
        if (withAttributes_) {
            const std::size_t words = record.find(' ', space + 1);
            if (words != std::string_view::npos && words < tab)
                stream.file.attributes = listedAttributesSay(record.substr(words + 1, tab - words - 1), checkout_);
        }
        stream.held = true;
    }
    // A git older than its listing's format fails at once, before any
    // path: the paths come again without the attributes, which are then
    // asked of check-attr.
    if (cached && stream.ended && !anyTracked_ && withAttributes_) {
        std::string said;
        if (stream.git->finish(&said)) return;
        withAttributes_ = false;
        std::unique_ptr<GitRecords> failedRecords = std::move(stream.records);
        std::unique_ptr<GitProcess> failed = std::move(stream.git);
        int failure = 0;
        if (!startCached(&failure)) {
            // Its failure is what finish says.
            stream.git = std::move(failed);
            return;
        }
        stream.ended = false;
        fill(stream, true);
    }
}

GitFiles::Stream* GitFiles::othersHead()
{
    for (; othersAt_ < others_.size(); ++othersAt_) {
        Stream& run = others_[othersAt_];
        fill(run, false);
        if (run.held) return &run;
    }
    return nullptr;
}

bool GitFiles::beforeOthers(const std::string& path) const
{
    // Each run lists only paths after the run before it lists, and none
    // before its first candidate.
    for (std::size_t at = othersAt_; at < others_.size(); ++at) {
        const Stream& run = others_[at];
        if (run.held) return path < run.file.path;
        if (!run.ended) return path < run.from;
    }
    return true;
}

bool GitFiles::next(GitFile* file)
{
    fill(cached_, true);
    // A tracked file that comes before every name the others could list
    // is handed on without waiting for them: git takes its time over the
    // names it judges, and the checks need not wait for what comes after.
    if (cached_.held && beforeOthers(cached_.file.path)) {
        cached_.held = false;
        *file = cached_.file;
        return true;
    }
    Stream* others = othersHead();
    if (!cached_.held && others == nullptr) return false;
    // A path that both list is taken once, as the index has it.
    Stream* first = &cached_;
    if (!cached_.held || (others != nullptr && others->file.path < cached_.file.path)) first = others;
    if (first == &cached_ && others != nullptr && others->file.path == cached_.file.path) others->held = false;
    first->held = false;
    *file = first->file;
    if (first != &cached_ && file->kind == GitFile::repository) file->path.pop_back();
    return true;
}

bool GitFiles::finish(std::string* said)
{
    bool done = cached_.git->finish(said);
    for (Stream& run : others_) {
        std::string runSaid;
        if (!run.git->finish(&runSaid) && done) {
            *said = runSaid;
            done = false;
        }
    }
    return done;
}
