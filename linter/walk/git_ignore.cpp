#include "linter/walk/git_ignore.h"

#include <climits>
#include <cstring>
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
    if (!placeInWorkTree(git, repository, directory, &tree.prefix_)) return {};
    tree.top_ = git.workdir(repository);
    if (git.index(&tree.index_, repository) != 0) tree.index_ = nullptr;
    return tree;
}

void GitWorkTree::release()
{
    if (index_ != nullptr) git_->freeIndex(index_);
    if (repository_ != nullptr) git_->freeRepository(repository_);
}

GitWorkTree::~GitWorkTree()
{
    release();
}

GitWorkTree::GitWorkTree(GitWorkTree&& other) noexcept
    : git_(other.git_),
      repository_(std::exchange(other.repository_, nullptr)),
      prefix_(std::move(other.prefix_)),
      top_(std::move(other.top_)),
      index_(std::exchange(other.index_, nullptr))
{
}

GitWorkTree& GitWorkTree::operator=(GitWorkTree&& other) noexcept
{
    if (this != &other) {
        release();
        git_ = other.git_;
        repository_ = std::exchange(other.repository_, nullptr);
        prefix_ = std::move(other.prefix_);
        top_ = std::move(other.top_);
        index_ = std::exchange(other.index_, nullptr);
    }
    return *this;
}

bool GitWorkTree::tracked(const std::string& pathFromTop, bool directory) const
{
    if (index_ == nullptr) return false;
    // A file is tracked at any stage (a conflict has no stage 0); a
    // directory holds a tracked file when an entry's path begins "a/b/".
    std::size_t at = 0;
    return (directory ? git_->findPrefix : git_->findPath)(&at, index_, pathFromTop.c_str()) == 0;
}

bool GitWorkTree::ignores(const std::string& pathFromTop) const
{
    return ignores(pathFromTop, pathFromTop);
}

bool GitWorkTree::ignores(const std::string& pathFromTop, const std::string& askAs) const
{
    if (repository_ == nullptr) return false;
    const bool directory = !pathFromTop.empty() && pathFromTop.back() == '/';
    if (tracked(pathFromTop, directory)) return false;
    int ignored = 0;
    // An entry git cannot judge is checked: better a finding too many than
    // a file passed over.
    return git_->isIgnored(&ignored, repository_, askAs.c_str()) == 0 && ignored != 0;
}

RuleSay GitWorkTree::attributes(const std::string& pathFromTop) const
{
    RuleSay say;
    if (repository_ == nullptr) return say;
    const char* names[] = {"text", "eol"};
    const char* values[2] = {};
    // The work tree's .gitattributes first, then the index's, as for the
    // ignore rules: what git itself would apply to the file checked out.
    if (git_->attributes(values, repository_, GIT_ATTR_CHECK_FILE_THEN_INDEX, pathFromTop.c_str(), 2, names) != 0)
        return say;
    switch (git_->attributeValue(values[0])) {
    case GIT_ATTR_VALUE_TRUE: say.contents = PathRules::Contents::text; break;
    case GIT_ATTR_VALUE_FALSE: say.contents = PathRules::Contents::binary; break;
    default: break;  // unset, or text=auto: the contents tell
    }
    if (git_->attributeValue(values[1]) == GIT_ATTR_VALUE_STRING) {
        if (std::strcmp(values[1], "crlf") == 0) say.lineEnds = LineEndRule::crlf;
        else if (std::strcmp(values[1], "lf") == 0) say.lineEnds = LineEndRule::lf;
    }
    return say;
}
