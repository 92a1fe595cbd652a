#include "linter/rules/git_files.h"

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

// The pathspecs of the gits that judge the candidates (sorted), each
// git's after the one before in git's order: as literal names, for one
// git; more than that, and each directory at the top that holds
// candidates is named whole instead, a few of them a git, so that the
// gits share the look through the tree that one would make alone (names
// of several such directories make a git look through the whole tree,
// and match each name against every pathspec). Empty: one git looks
// through all.
std::vector<std::vector<std::string>> judgingRuns(const std::vector<std::string>& candidates)
{
    std::vector<std::vector<std::string>> runs;
    if (candidates.size() <= namesPerRun) {
        if (!candidates.empty()) runs.emplace_back();
        for (const std::string& candidate : candidates) runs.back().push_back(":(literal)" + candidate);
        return runs;
    }
    // The paths below a directory at the top follow each other in git's
    // order: each such group is one pathspec, a name at the top its own.
    struct Group {
        std::string pathspec;
        std::size_t candidates;
    };
    std::vector<Group> groups;
    std::string_view last;
    for (const std::string& candidate : candidates) {
        const std::size_t slash = candidate.find('/');
        const bool below = slash != std::string::npos && slash + 1 < candidate.size();
        const std::string_view key = below ? std::string_view(candidate).substr(0, slash + 1) : candidate;
        if (!groups.empty() && key == last) {
            ++groups.back().candidates;
            continue;
        }
        last = key;
        groups.push_back(Group{":(literal)" + std::string(key), 1});
    }
    if (groups.size() > namesPerRun * mostRuns) return {};
    const std::size_t share = (candidates.size() + mostRuns - 1) / mostRuns;
    std::size_t inRun = share;
    for (Group& group : groups) {
        if (inRun >= share || runs.back().size() == namesPerRun) {
            runs.emplace_back();
            inRun = 0;
        }
        runs.back().push_back(std::move(group.pathspec));
        inRun += group.candidates;
    }
    return runs;
}

}  // namespace

std::unique_ptr<GitFiles> GitFiles::start(const std::string& directory, const std::string& absolute, int* failure)
{
    std::unique_ptr<GitFiles> files(new GitFiles);
    files->cached_.git = listing({"ls-files", "-z", "--cached", "--stage"}, directory, failure);
    if (files->cached_.git == nullptr) return nullptr;
    files->cached_.records = std::make_unique<GitRecords>(*files->cached_.git);
    // What git does not track: the directories are read here, on a few
    // threads, while the index's paths come, and git judges only the
    // names the index does not hold (those that can be untracked at all).
    // Its own look through the tree would take the whole of it, on one
    // thread, before it lists anything.
    UntrackedScan scan(absolute == "/" ? absolute : absolute + "/", scanThreads);
    std::unique_ptr<GitProcess> index = listing({"ls-files", "-z", "--cached"}, directory, failure);
    if (index == nullptr) return nullptr;
    std::optional<IndexPaths> paths;
    std::string said;
    if (!readIndexPaths(*index, &paths, &said)) {
        // git says why when the listing above is finished.
        return files;
    }
    std::vector<std::string> candidates = scan.candidates(*paths);
    // In git's order, in runs each after the one before: the paths below
    // them follow each other in that order. As literal paths: a name may
    // hold "*".
    std::sort(candidates.begin(), candidates.end());
    const std::vector<std::string> others = {"ls-files", "-z", "--others", "--exclude-standard"};
    std::vector<std::vector<std::string>> runs = judgingRuns(candidates);
    if (runs.empty() && !candidates.empty()) runs.emplace_back();
    for (const std::vector<std::string>& pathspecs : runs) {
        std::vector<std::string> arguments = others;
        if (!pathspecs.empty()) {
            arguments.push_back("--");
            arguments.insert(arguments.end(), pathspecs.begin(), pathspecs.end());
        }
        Stream stream;
        stream.git = listing(arguments, directory, failure);
        if (stream.git == nullptr) return nullptr;
        stream.records = std::make_unique<GitRecords>(*stream.git);
        files->others_.push_back(std::move(stream));
    }
    return files;
}

std::unique_ptr<GitFiles> GitFiles::startIgnored(const std::string& directory, const std::string& absolute,
                                                const std::string& gitDirectory, const std::string& namePatterns,
                                                int* failure)
{
    std::unique_ptr<GitFiles> files(new GitFiles);
    files->cached_.git = listing({"ls-files", "-z", "--cached", "--stage"}, directory, failure);
    if (files->cached_.git == nullptr) return nullptr;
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
    others.git = GitProcess::start({"ls-files", "-z", "--others", "--exclude-per-directory=.gitignore",
                                    "--exclude-from=" + patterns},
                                   directory, false, failure,
                                   {"GIT_DIR=" + gitDirectory, "GIT_WORK_TREE=" + absolute,
                                    "GIT_INDEX_FILE=" + gitDirectory + "/randveeg-check-no-index"});
    if (others.git == nullptr) return nullptr;
    others.records = std::make_unique<GitRecords>(*others.git);
    files->cached_.records = std::make_unique<GitRecords>(*files->cached_.git);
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
            return;
        }
        if (!cached) {
            // A directory there is a repository git does not look into.
            // Its "/" stays until it is taken: git sorts it with it.
            const bool repository = !record.empty() && record.back() == '/';
            stream.file = GitFile{std::string(record), repository ? GitFile::repository : GitFile::file};
            stream.held = true;
            return;
        }
        // "<mode> <object> <stage>\t<path>": a file in a merge conflict comes
        // once for each stage it has; one is enough.
        const std::size_t tab = record.find('\t');
        if (tab == std::string_view::npos) continue;
        const std::string_view mode = record.substr(0, record.find(' '));
        const std::string_view path = record.substr(tab + 1);
        if (stream.file.path == path && !stream.file.path.empty()) continue;
        GitFile::Kind kind = GitFile::file;
        if (mode == "120000") kind = GitFile::link;
        else if (mode == "160000") kind = GitFile::repository;
        stream.file = GitFile{std::string(path), kind};
        stream.held = true;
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

bool GitFiles::next(GitFile* file)
{
    fill(cached_, true);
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
