#include "linter/rules/git_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// As many gits as share out a directory's entries at most, and the entries
// past which one alone lists them (each is named on its command line).
constexpr std::size_t mostRuns = 8;
constexpr std::size_t mostNamed = 2048;
constexpr std::size_t entriesPerRun = 64;

// The entries of `directory` (relative to where we run, "" for here),
// each as git sorts the paths below it ("a/" for a directory), prefixed
// with `prefix`, onto `entries`; a directory that holds a .git too when
// `gitToo` says so. False when it cannot be read or they pass `most`.
bool entriesOf(const std::string& directory, const std::string& prefix, std::size_t most,
               std::vector<std::string>* entries, bool* gitToo = nullptr)
{
    DIR* listing = opendir(directory.empty() ? "." : directory.c_str());
    if (listing == nullptr) return false;
    bool fits = true;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (name == ".git") {
            if (gitToo != nullptr) *gitToo = true;
            continue;
        }
        bool isDirectory = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st;
            isDirectory = fstatat(dirfd(listing), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        entries->push_back(prefix + (isDirectory ? name + "/" : name));
        if (entries->size() > most) {
            fits = false;
            break;
        }
    }
    closedir(listing);
    return fits;
}

// The entries of the directory and of those directly in it, as git sorts
// the paths below them ("a/b/" for a directory): no one of them begins
// another, so the paths below them follow each other in the order of the
// entries. A directory that holds a repository is not looked into: git
// lists that as one entry. One level only where the second holds too
// many; none where the first does.
std::vector<std::string> entriesOf(const std::string& directory)
{
    std::vector<std::string> first;
    if (!entriesOf(directory, "", mostNamed, &first)) return {};
    std::vector<std::string> entries;
    bool fits = true;
    for (const std::string& entry : first) {
        if (!fits || entry.back() != '/') {
            entries.push_back(entry);
            continue;
        }
        std::vector<std::string> below;
        bool gitToo = false;
        const bool read = entriesOf(directory.empty() ? entry : directory + "/" + entry, entry, mostNamed, &below,
                                    &gitToo);
        fits = fits && entries.size() + below.size() <= mostNamed;
        if (read && !gitToo && !below.empty() && fits) entries.insert(entries.end(), below.begin(), below.end());
        else entries.push_back(entry);
    }
    if (!fits) entries = first;
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::unique_ptr<GitProcess> listing(const std::vector<std::string>& arguments, const std::string& directory,
                                    int* failure)
{
    return GitProcess::start(arguments, directory, false, failure);
}

}  // namespace

std::unique_ptr<GitFiles> GitFiles::start(const std::string& directory, int* failure)
{
    std::unique_ptr<GitFiles> files(new GitFiles);
    files->cached_.git = listing({"ls-files", "-z", "--cached", "--stage"}, directory, failure);
    if (files->cached_.git == nullptr) return nullptr;
    files->cached_.records = std::make_unique<GitRecords>(*files->cached_.git);
    // Runs of entries, each one after the last in git's order: the paths
    // below them follow each other in the same order. An entry named as a
    // literal path: a name may hold "*".
    const std::vector<std::string> entries = entriesOf(directory);
    const std::vector<std::string> others = {"ls-files", "-z", "--others", "--exclude-standard"};
    // Each git reads the whole index: only a large directory is worth
    // more than one, and the number of its entries tells its size.
    const std::size_t runs = std::max<std::size_t>(1, std::min(mostRuns, entries.size() / entriesPerRun));
    for (std::size_t run = 0; run < runs; ++run) {
        std::vector<std::string> arguments = others;
        if (runs > 1) {
            arguments.push_back("--");
            for (std::size_t at = run * entries.size() / runs; at < (run + 1) * entries.size() / runs; ++at)
                arguments.push_back(":(literal)" + entries[at]);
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
    const std::string patterns = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(files->patternsFile_);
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
