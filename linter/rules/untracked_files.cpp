#include "linter/rules/untracked_files.h"


#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "linter/rules/git_process.h"
#include "linter/system_calls.h"

namespace {

// git matches each path against every pathspec in turn: 250 names take
// it a few milliseconds, 1,500 longer than a listing of the whole Linux
// tree. So the candidates go to several gits at once, 250 each, and past
// what 8 of them take (a tree full of build output that git ignores) one
// git lists the whole tree.
constexpr std::size_t namesPerGit = 250;
constexpr std::size_t mostGits = 8;

// The names in a directory (from the top), each ended by a NUL, a
// directory's with a final "/"; false when it cannot be read. One string
// for them all: a tree has many more names than directories.
bool readDirectory(const std::string& top, const std::string& directory, std::string* names)
{
    DIR* entries = opendir((top + directory).c_str());
    if (entries == nullptr) return false;
    const std::unique_ptr<DIR, int (*)(DIR*)> closing(entries, closedir);
    while (const dirent* entry = readdir(entries)) {
        const std::string_view name = entry->d_name;
        // git looks at no ".git" anywhere: a repository's own, or a
        // linked work tree's file.
        if (name == "." || name == ".." || name == ".git") continue;
        bool isDirectory = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st;
            isDirectory =
                lstat((top + directory + std::string(name)).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        names->append(name);
        if (isDirectory) *names += '/';
        *names += '\0';
    }
    return true;
}

// Each name of `names`, as readDirectory gives them.
template <typename Each> void forEachName(std::string_view names, Each each)
{
    for (std::size_t at = 0, end; (end = names.find('\0', at)) != std::string_view::npos; at = end + 1)
        each(names.substr(at, end - at));
}

// A directory git enters: the top, or one that holds a tracked path (not
// a submodule, which is a path of the index itself).
bool entered(const IndexPaths& index, const std::string& directory)
{
    return directory.empty() || !IndexPaths::below(index.all(), directory).empty();
}

// A directory's names judged: the directories to enter go to `below`, the
// candidates to `found`, each a path from the top.
void judge(const IndexPaths& index, const std::string& directory, std::string_view names,
           std::vector<std::string>* below, std::vector<std::string>* found)
{
    const IndexPaths::Paths here =
        directory.empty() ? index.all() : IndexPaths::below(index.all(), directory);
    std::string path = directory;
    forEachName(names, [&](std::string_view name) {
        path.resize(directory.size());
        path += name;
        if (!name.ends_with('/')) {
            if (!IndexPaths::holds(here, path)) found->push_back(path);
            return;
        }
        // A directory the index holds as a path is a submodule, or a
        // tracked file that became a directory, whose files git lists:
        // git tells which.
        if (!IndexPaths::below(here, path).empty())
            below->push_back(path);
        else
            found->push_back(path);
    });
}

}  // namespace

std::vector<std::string> indexListing()
{
    return {"ls-files", "-z", "--cached", "--full-name", "--", ":/"};
}

IndexPaths::IndexPaths(std::string listing) : listing_(std::make_unique<const std::string>(std::move(listing)))
{
    const std::string& listed = *listing_;
    for (std::size_t at = 0; at < listed.size();) {
        const std::size_t end = listed.find('\0', at);
        if (end == std::string::npos) break;
        const std::string_view path(listed.data() + at, end - at);
        // A file in a merge conflict comes once for each side.
        if (paths_.empty() || paths_.back() != path) paths_.push_back(path);
        at = end + 1;
    }
    // git's order is the index's, which is bytewise; one that is not (a
    // version to come) is put in it.
    if (!std::is_sorted(paths_.begin(), paths_.end())) std::sort(paths_.begin(), paths_.end());
}

IndexPaths::Paths IndexPaths::below(Paths within, std::string_view directory)
{
    const auto first = std::lower_bound(within.begin(), within.end(), directory);
    const auto last = std::partition_point(
        first, within.end(), [directory](std::string_view path) { return path.starts_with(directory); });
    return within.subspan(static_cast<std::size_t>(first - within.begin()),
                          static_cast<std::size_t>(last - first));
}

bool IndexPaths::holds(Paths within, std::string_view path)
{
    return std::binary_search(within.begin(), within.end(), path);
}

bool readIndexPaths(GitProcess& listing, std::optional<IndexPaths>* index, std::string* failure)
{
    std::string paths;
    char block[1 << 16];
    for (ssize_t got; (got = listing.read(block, sizeof block)) > 0;)
        paths.append(block, static_cast<std::size_t>(got));
    if (!listing.finish(failure)) return false;
    index->emplace(std::move(paths));
    return true;
}

UntrackedScan::UntrackedScan(std::string top, unsigned threads, std::string noted)
    : top_(std::move(top)), threadCount_(std::max(threads, 1U)), noted_(std::move(noted))
{
    for (unsigned i = 0; i < threadCount_; ++i) threads_.emplace_back([this] { work(); });
}

UntrackedScan::~UntrackedScan()
{
    {
        const std::lock_guard<std::mutex> held(lock_);
        stopping_ = true;
    }
    more_.notify_all();
}

void UntrackedScan::work()
{
    std::unique_lock<std::mutex> held(lock_);
    for (;;) {
        more_.wait(held, [this] { return stopping_ || !waiting_.empty() || reading_ == 0; });
        if (stopping_ || waiting_.empty()) break;
        const std::string directory = std::move(waiting_.back());
        waiting_.pop_back();
        ++reading_;
        const IndexPaths* index = index_;
        held.unlock();
        std::string names;
        std::vector<std::string> below;
        std::vector<std::string> found;
        const bool looked = index == nullptr || entered(*index, directory);
        const bool read = looked && readDirectory(top_, directory, &names);
        bool holdsNoted = false;
        if (read && !noted_.empty())
            forEachName(names, [&](std::string_view name) { holdsNoted = holdsNoted || name == noted_; });
        // One that cannot be read is left to git, which says what it makes
        // of it.
        if (looked && !read) found.push_back(directory);
        if (read && index != nullptr) {
            judge(*index, directory, names, &below, &found);
        } else if (read) {
            // Before the index is there: every directory is entered, and
            // what it holds is judged once the index is known.
            forEachName(names, [&](std::string_view name) {
                if (name.ends_with('/')) below.push_back(directory + std::string(name));
            });
        }
        held.lock();
        for (std::string& next : below) waiting_.push_back(std::move(next));
        for (std::string& path : found) found_.push_back(std::move(path));
        if (read && !noted_.empty()) notes_.emplace(directory, holdsNoted);
        if (read && index == nullptr) early_.push_back(Listing{directory, std::move(names)});
        --reading_;
        // Those waiting go on when there is more to read, or nothing left
        // to wait for.
        if (reading_ == 0 && waiting_.empty()) more_.notify_all();
        for (std::size_t woken = 1; woken < below.size() && woken < threadCount_; ++woken) more_.notify_one();
    }
}

std::vector<std::string> UntrackedScan::candidates(const IndexPaths& index)
{
    {
        const std::lock_guard<std::mutex> held(lock_);
        index_ = &index;
    }
    work();
    threads_.clear();
    // The directories read before the index came, those git enters,
    // judged on as many threads.
    std::vector<std::vector<std::string>> found(threadCount_);
    {
        std::vector<std::jthread> judges;
        for (unsigned part = 0; part < threadCount_; ++part) {
            judges.emplace_back([this, &index, &found, part] {
                std::vector<std::string> below;
                for (std::size_t at = part; at < early_.size(); at += threadCount_)
                    if (entered(index, early_[at].directory))
                        judge(index, early_[at].directory, early_[at].names, &below, &found[part]);
            });
        }
    }
    early_.clear();
    for (std::vector<std::string>& part : found)
        found_.insert(found_.end(), std::make_move_iterator(part.begin()),
                      std::make_move_iterator(part.end()));
    return std::move(found_);
}

bool untrackedFiles(const std::string& directory, const std::string& top,
                    const std::vector<std::string>& candidates, std::vector<std::string>* untracked,
                    std::string* failure)
{
    const std::vector<std::string> listing = {"ls-files", "-z", "--others", "--exclude-standard", "--full-name",
                                              "--"};
    std::vector<std::unique_ptr<GitProcess>> gits;
    for (std::size_t first = 0; first < candidates.size(); first += namesPerGit) {
        std::vector<std::string> arguments = listing;
        if (candidates.size() > namesPerGit * mostGits) {
            arguments.push_back(":/");
            first = candidates.size();
        } else {
            for (std::size_t at = first; at < std::min(first + namesPerGit, candidates.size()); ++at)
                arguments.push_back(":(top,literal)" + candidates[at]);
        }
        gits.push_back(GitProcess::start(arguments, directory, false, failure));
        if (!gits.back()) return false;
    }
    for (const std::unique_ptr<GitProcess>& others : gits) {
        GitRecords records(*others);
        for (std::string_view name; records.next(&name);) {
            struct stat st;
            if (!name.ends_with('/') && lstat((top + std::string(name)).c_str(), &st) == 0 &&
                S_ISREG(st.st_mode))
                untracked->emplace_back(name);
        }
        if (!others->finish(failure)) return false;
    }
    return true;
}
