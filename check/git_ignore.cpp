/*
 * Tells whether git would ignore a path, for a directory inside a work tree. Opening a repository
 * hands its handle to one GitWorkTree, which places the directory below the top and reads the
 * index into two sets: tracked files and the directories above them. A query looks in those sets
 * first and asks the ignore rules only about what is not tracked. The GitCalls table is kept by
 * pointer, so it has to outlive the tree.
 */
#include "git_ignore.h"

#include <climits>
#include <cstdlib>
#include <utility>

namespace {

// The directory's path below the work tree's top, with a final "/", or
// nothing when it cannot be placed there.
bool placeInWorkTree(const GitCalls& git, git_repository* repository, const std::string& directory,
                     std::string* prefix)
{
    const char* top = git.workdir(repository);  // ends in "/"
    if (top == nullptr) return false;
    char* resolved = realpath(directory.c_str(), nullptr);
    if (resolved == nullptr) return false;
    std::string path = resolved;
    std::free(resolved);
    path += '/';
    const std::string topPath = top;
    // Both paths end in "/", so a top of /w/a/ does not match its sibling /w/ab/; the top itself
    // gives an empty prefix.
    if (path.compare(0, topPath.size(), topPath) != 0) return false;
    *prefix = path.substr(topPath.size());
    return true;
}


}  // namespace

GitWorkTree GitWorkTree::around(const GitCalls& git, const std::string& directory)
{
    git_repository* repository = nullptr;
    if (git.openRepositoryAround(&repository, directory.c_str(), 0, nullptr) != 0) return {};
    return opened(git, repository, directory);
}

GitWorkTree GitWorkTree::at(const GitCalls& git, const std::string& directory)
{
    git_repository* repository = nullptr;
    if (git.openRepository(&repository, directory.c_str()) != 0) return {};
    return opened(git, repository, directory);
}

GitWorkTree GitWorkTree::opened(const GitCalls& git, git_repository* repository, const std::string& directory)
{
    GitWorkTree tree;
    tree.git_ = &git;
    tree.repository_ = repository;
    // The tree already owns the repository here, so this early return frees it through the
    // destructor.
    if (!placeInWorkTree(git, repository, directory, &tree.prefix_)) return {};
    tree.readIndex();
    return tree;
}

GitWorkTree::~GitWorkTree()
{
    if (repository_ != nullptr) git_->freeRepository(repository_);
}

// Leaves `other` without a repository, so that the handle is freed only once.
GitWorkTree::GitWorkTree(GitWorkTree&& other) noexcept
    : git_(other.git_),
      repository_(std::exchange(other.repository_, nullptr)),
      prefix_(std::move(other.prefix_)),
      trackedFiles_(std::move(other.trackedFiles_)),
      trackedDirectories_(std::move(other.trackedDirectories_))
{
}

void GitWorkTree::readIndex()
{
    git_index* index = nullptr;
    // Without an index every entry goes to the ignore rules.
    if (git_->index(&index, repository_) != 0) return;
    const std::size_t count = git_->entryCount(index);
    trackedFiles_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const git_index_entry* entry = git_->entry(index, i);
        if (entry == nullptr) continue;
        const std::string path = entry->path;
        trackedFiles_.insert(path);
        // For a/b/c.txt this adds a/ and a/b/, with the final slash by which ignores() knows a
        // directory.
        for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
            trackedDirectories_.insert(path.substr(0, slash + 1));
    }
    git_->freeIndex(index);
}

GitWorkTree& GitWorkTree::operator=(GitWorkTree&& other) noexcept
{
    // Without this test, assigning a tree to itself would free the handle it goes on using.
    if (this != &other) {
        if (repository_ != nullptr) git_->freeRepository(repository_);
        git_ = other.git_;
        repository_ = std::exchange(other.repository_, nullptr);
        prefix_ = std::move(other.prefix_);
        trackedFiles_ = std::move(other.trackedFiles_);
        trackedDirectories_ = std::move(other.trackedDirectories_);
    }
    return *this;
}

bool GitWorkTree::ignores(const std::string& pathFromTop) const
{
    if (repository_ == nullptr) return false;
    const bool directory = !pathFromTop.empty() && pathFromTop.back() == '/';
    // As in git, a tracked entry is not ignored even when a rule matches it.
    if ((directory ? trackedDirectories_ : trackedFiles_).count(pathFromTop) != 0) return false;
    int ignored = 0;
    // An entry git cannot judge is checked: better a finding too many than
    // a file passed over.
    return git_->isIgnored(&ignored, repository_, pathFromTop.c_str()) == 0 &&
           ignored != 0;
}
