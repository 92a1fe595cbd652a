#include "linter/walk/git_ignore.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <memory>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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

std::string lastErrorText(const GitCalls& git)
{
    const git_error* error = git.lastError();
    return error != nullptr && error->message != nullptr ? error->message : "";
}

// core.ignorecase: libgit2's index then finds a path in any case, which
// the paths read do not.
bool ignoresCase(const GitCalls& git, git_repository* repository)
{
    git_config* config = nullptr;
    if (git.configSnapshot(&config, repository) != 0) return true;
    git_config_entry* entry = nullptr;
    bool ignores = false;
    if (git.configEntry(&entry, config, "core.ignorecase") == 0) {
        const char* value = entry->value != nullptr ? entry->value : "";
        ignores = strcasecmp(value, "false") != 0 && strcasecmp(value, "no") != 0 && strcasecmp(value, "off") != 0 &&
                  std::strcmp(value, "0") != 0;
        git.freeConfigEntry(entry);
    }
    git.freeConfig(config);
    return ignores;
}

bool isRegularFile(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The nearest .git upwards from `directory`, as far as its file system
// goes, as an absolute path; with `filesOnly`, the nearest .git file (a
// link to a repository elsewhere), passing by .git directories. Empty when
// there is none.
std::string gitAbove(const std::string& directory, bool filesOnly)
{
    char* resolved = realpath(directory.c_str(), nullptr);
    if (resolved == nullptr) return {};
    std::string path = resolved;
    std::free(resolved);
    struct stat start;
    if (stat(path.c_str(), &start) != 0) return {};
    for (;;) {
        const std::string git = (path == "/" ? "" : path) + "/.git";
        struct stat st;
        if (lstat(git.c_str(), &st) == 0 && (!filesOnly || S_ISREG(st.st_mode))) return git;
        if (path == "/") return {};
        const std::size_t slash = path.find_last_of('/');
        path = slash == 0 ? "/" : path.substr(0, slash);
        if (stat(path.c_str(), &st) != 0 || st.st_dev != start.st_dev) return {};
    }
}

// "a/b/" → "a/", "a/" → "".
std::string parentPlaceOf(const std::string& place)
{
    if (place.size() < 2) return {};
    const std::size_t slash = place.rfind('/', place.size() - 2);
    return slash == std::string::npos ? std::string() : place.substr(0, slash + 1);
}

}  // namespace

GitWorkTree GitWorkTree::around(const GitCalls& git, const std::string& directory,
                                std::optional<GitRefusal>* refused)
{
    git_repository* repository = nullptr;
    const int rc = git.openRepositoryAround(&repository, directory.c_str(), 0, nullptr);
    if (rc == 0) {
        GitWorkTree tree = opened(git, repository, directory);
        tree.openedAround_ = true;
        return tree;
    }
    // A repository libgit2 found and could not open is refused, as git
    // refuses it; and so is a .git file that leads nowhere, for which
    // libgit2 says "not found" as where there is no .git at all. A .git
    // directory that is no repository git passes by, and looks further up.
    const std::string reason = lastErrorText(git);
    const std::string found = gitAbove(directory, rc == GIT_ENOTFOUND);
    if (rc != GIT_ENOTFOUND || !found.empty())
        *refused = GitRefusal{found.empty() ? directory + "/.git" : found, reason};
    return {};
}

GitWorkTree GitWorkTree::at(const GitCalls& git, const std::string& directory, std::optional<GitRefusal>* refused)
{
    git_repository* repository = nullptr;
    const int rc = git.openRepository(&repository, directory.c_str());
    if (rc != 0) {
        // A .git directory that is no repository is an ordinary directory
        // to git (and the walk leaves it out); anything else it refuses.
        if (rc != GIT_ENOTFOUND || isRegularFile(directory + "/.git"))
            *refused = GitRefusal{directory + "/.git", lastErrorText(git)};
        return {};
    }
    return opened(git, repository, directory);
}

GitWorkTree GitWorkTree::opened(const GitCalls& git, git_repository* repository, const std::string& directory)
{
    GitWorkTree tree;
    tree.git_ = &git;
    tree.repository_ = repository;
    if (!placeInWorkTree(git, repository, directory, &tree.prefix_)) return {};
    tree.top_ = git.workdir(repository);
    tree.openedFrom_ = directory;
    tree.spares_ = std::make_unique<Spares>();
    tree.spares_->gitState = 1;
    // The index file read here where it can be, else libgit2's index.
    const char* gitDirectory = git.gitDirectory(repository);
    auto paths = std::make_unique<TrackedPaths>();
    if (gitDirectory != nullptr && !ignoresCase(git, repository) &&
        paths->read(std::string(gitDirectory) + "index") == TrackedPaths::Read::done) {
        tree.paths_ = std::move(paths);
    } else if (git.index(&tree.index_, repository) != 0) {
        tree.index_ = nullptr;
    }
    return tree;
}

GitWorkTree GitWorkTree::plain(const std::optional<PlainRepository>& repository, const std::string& directory,
                               bool around, GitLoader load)
{
    if (!repository) return {};
    GitWorkTree tree;
    // The index read here, or the tree is left to libgit2.
    auto paths = std::make_unique<TrackedPaths>();
    if (paths->read(repository->gitDirectory + "index") != TrackedPaths::Read::done) return {};
    // Placed as libgit2 places it: the directory without links, below the top.
    char* resolved = realpath(directory.c_str(), nullptr);
    if (resolved == nullptr) return {};
    std::string path = resolved;
    std::free(resolved);
    path += path == "/" ? "" : "/";
    if (path.compare(0, repository->top.size(), repository->top) != 0) return {};
    tree.prefix_ = path.substr(repository->top.size());
    tree.top_ = repository->top;
    tree.paths_ = std::move(paths);
    tree.openedFrom_ = directory;
    tree.openedAround_ = around;
    tree.spares_ = std::make_unique<Spares>();
    tree.plain_ = true;
    tree.load_ = std::move(load);
    tree.attributesFileSet_ = repository->attributesFileSet;
    tree.gitDirectory_ = repository->gitDirectory;
    tree.systemAttributes_ = repository->systemAttributes;
    tree.userAttributes_ = repository->userAttributes;
    return tree;
}

GitWorkTree GitWorkTree::plainAround(const std::string& directory, const std::string& top, GitLoader load)
{
    return plain(plainRepositoryAround(directory, top), directory, true, std::move(load));
}

GitWorkTree GitWorkTree::plainAt(const std::string& directory, GitLoader load)
{
    return plain(plainRepositoryAt(directory), directory, false, std::move(load));
}

bool GitWorkTree::gitReady() const
{
    if (spares_ == nullptr) return false;
    const int state = spares_->gitState.load(std::memory_order_acquire);
    if (state != 0) return state == 1;
    const std::lock_guard<std::mutex> held(spares_->opening);
    if (spares_->gitState.load(std::memory_order_relaxed) != 0) return spares_->gitState == 1;
    const GitCalls* git = load_ ? load_() : nullptr;
    git_repository* repository = nullptr;
    bool ready = false;
    if (git != nullptr) {
        const int rc = openedAround_ ? git->openRepositoryAround(&repository, openedFrom_.c_str(), 0, nullptr)
                                     : git->openRepository(&repository, openedFrom_.c_str());
        // Opened as the walk placed it; anything else it does not answer for.
        const char* top = rc == 0 ? git->workdir(repository) : nullptr;
        ready = top != nullptr && top_ == top;
        if (!ready && repository != nullptr) git->freeRepository(repository);
        if (ready) {
            git_ = git;
            repository_ = repository;
        }
    }
    spares_->gitState.store(ready ? 1 : 2, std::memory_order_release);
    return ready;
}

void GitWorkTree::release()
{
    if (spares_ != nullptr && git_ != nullptr)
        for (git_repository* spare : spares_->repositories) git_->freeRepository(spare);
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
      paths_(std::move(other.paths_)),
      index_(std::exchange(other.index_, nullptr)),
      openedFrom_(std::move(other.openedFrom_)),
      openedAround_(other.openedAround_),
      spares_(std::move(other.spares_)),
      plain_(other.plain_),
      load_(std::move(other.load_)),
      attributesFileSet_(other.attributesFileSet_),
      gitDirectory_(std::move(other.gitDirectory_)),
      systemAttributes_(std::move(other.systemAttributes_)),
      userAttributes_(std::move(other.userAttributes_))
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
        paths_ = std::move(other.paths_);
        openedFrom_ = std::move(other.openedFrom_);
        openedAround_ = other.openedAround_;
        spares_ = std::move(other.spares_);
        plain_ = other.plain_;
        load_ = std::move(other.load_);
        attributesFileSet_ = other.attributesFileSet_;
        gitDirectory_ = std::move(other.gitDirectory_);
        systemAttributes_ = std::move(other.systemAttributes_);
        userAttributes_ = std::move(other.userAttributes_);
    }
    return *this;
}

bool GitWorkTree::tracked(const std::string& pathFromTop, bool directory) const
{
    if (paths_ != nullptr) return directory ? paths_->holdsBelow(pathFromTop) : paths_->holdsFile(pathFromTop);
    if (index_ == nullptr) return false;
    // A file is tracked at any stage (a conflict has no stage 0); a
    // directory holds a tracked file when an entry's path begins "a/b/".
    std::size_t at = 0;
    return (directory ? git_->findPrefix : git_->findPath)(&at, index_, pathFromTop.c_str()) == 0;
}

bool GitWorkTree::ignores(const std::string& pathFromTop, bool* gitMissing) const
{
    return ignores(pathFromTop, pathFromTop, gitMissing);
}

bool GitWorkTree::ignores(const std::string& pathFromTop, const std::string& askAs, bool* gitMissing) const
{
    if (!*this) return false;
    const bool directory = !pathFromTop.empty() && pathFromTop.back() == '/';
    int ignored = 0;
    // An entry git cannot judge is checked: better a finding too many than
    // a file passed over.
    if (paths_ != nullptr) {
        // Asked of the paths read, and of a repository of the thread's own,
        // no thread waits for another.
        if (tracked(pathFromTop, directory)) return false;
        if (!gitReady()) {
            if (gitMissing != nullptr) *gitMissing = true;
            return false;
        }
        if (git_repository* spare = takeSpare()) {
            const bool says = git_->isIgnored(&ignored, spare, askAs.c_str()) == 0 && ignored != 0;
            giveBack(spare);
            return says;
        }
    }
    const std::lock_guard<std::mutex> held(spares_->firstInUse);
    if (tracked(pathFromTop, directory)) return false;
    return git_->isIgnored(&ignored, repository_, askAs.c_str()) == 0 && ignored != 0;
}

git_repository* GitWorkTree::noSpares() const
{
    const std::lock_guard<std::mutex> held(spares_->mutex);
    spares_->noneOpen = true;
    return nullptr;
}

git_repository* GitWorkTree::takeSpare() const
{
    {
        const std::lock_guard<std::mutex> held(spares_->mutex);
        if (!spares_->repositories.empty()) {
            git_repository* spare = spares_->repositories.back();
            spares_->repositories.pop_back();
            return spare;
        }
        if (spares_->noneOpen) return nullptr;
    }
    git_repository* spare = nullptr;
    const int rc = openedAround_ ? git_->openRepositoryAround(&spare, openedFrom_.c_str(), 0, nullptr)
                                 : git_->openRepository(&spare, openedFrom_.c_str());
    if (rc != 0) return noSpares();
    // Another tree than this one (the directory was swapped meanwhile): its
    // answers are not this tree's.
    const char* top = git_->workdir(spare);
    if (top == nullptr || top_ != top) {
        git_->freeRepository(spare);
        return noSpares();
    }
    return spare;
}

void GitWorkTree::giveBack(git_repository* repository) const
{
    const std::lock_guard<std::mutex> held(spares_->mutex);
    spares_->repositories.push_back(repository);
}

RuleSay GitWorkTree::attributes(const std::string& pathFromTop) const
{
    if (!*this || !gitReady()) return {};
    if (git_repository* spare = takeSpare()) {
        const RuleSay say = attributesIn(spare, pathFromTop);
        giveBack(spare);
        return say;
    }
    const std::lock_guard<std::mutex> held(spares_->firstInUse);
    return attributesIn(repository_, pathFromTop);
}

RuleSay GitWorkTree::attributesIn(git_repository* repository, const std::string& pathFromTop) const
{
    RuleSay say;
    const char* names[] = {"text", "eol"};
    const char* values[2] = {};
    // The work tree's .gitattributes first, then the index's, as for the
    // ignore rules: what git itself would apply to the file checked out.
    if (git_->attributes(values, repository, GIT_ATTR_CHECK_FILE_THEN_INDEX, pathFromTop.c_str(), 2, names) != 0)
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

namespace {

enum class AttributesFile { absent, silent, mayTell };

// What an attributes file could say of a file's line ends. Only a line
// that names `text`, `eol`, `crlf` or the macro `binary` can set them; a
// file that holds none of these words (most say only `diff=` or
// `linguist-`) cannot. A macro that sets them names them where it is
// defined: in the top's .gitattributes or a file outside the tree, which
// are asked for every place. Whatever cannot be read may tell.
AttributesFile attributesFile(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? AttributesFile::absent : AttributesFile::mayTell;
    struct stat st;
    // Far longer than any attributes file: read no further, and say yes.
    constexpr off_t longest = 1 << 20;
    std::string text;
    bool read = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= longest;
    if (read) {
        text.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (read && got < text.size()) {
            const ssize_t part = ::read(fd, text.data() + got, text.size() - got);
            if (part < 0 && errno == EINTR) continue;
            read = part > 0;
            if (read) got += static_cast<std::size_t>(part);
        }
    }
    close(fd);
    if (!read) return AttributesFile::mayTell;
    for (const char* word : {"text", "eol", "crlf", "binary"})
        if (text.find(word) != std::string::npos) return AttributesFile::mayTell;
    return AttributesFile::silent;
}

// Whether a file of this name that may tell line ends lies in any
// directory of libgit2's search path at `level` (a list separated by ":");
// true when the path cannot be had.
bool inSearchPath(const GitCalls& git, int level, const char* name)
{
    git_buf list = GIT_BUF_INIT;
    if (git.options(GIT_OPT_GET_SEARCH_PATH, level, &list) != 0) return true;
    const std::string directories = list.ptr != nullptr ? list.ptr : "";
    git.disposeBuffer(&list);
    std::size_t from = 0;
    for (;;) {
        const std::size_t colon = directories.find(':', from);
        const std::string directory = directories.substr(from, colon - from);
        if (!directory.empty() && attributesFile(directory + "/" + name) == AttributesFile::mayTell) return true;
        if (colon == std::string::npos) return false;
        from = colon + 1;
    }
}

}  // namespace

bool GitWorkTree::outsideMaySay() const
{
    if (outsideSays_) return *outsideSays_;
    if (plain_) {
        // The places libgit2 would name, as the configurations were read.
        outsideSays_ = attributesFile(systemAttributes_) == AttributesFile::mayTell || attributesFileSet_ ||
                       attributesFile(userAttributes_) == AttributesFile::mayTell ||
                       attributesFile(gitDirectory_ + "info/attributes") == AttributesFile::mayTell;
        return *outsideSays_;
    }
    // Where libgit2 looks, and wherever in doubt, yes.
    bool says = inSearchPath(*git_, GIT_CONFIG_LEVEL_SYSTEM, "gitattributes");
    git_config* config = nullptr;
    const std::lock_guard<std::mutex> asking(spares_->firstInUse);
    if (!says && git_->configSnapshot(&config, repository_) == 0) {
        git_config_entry* entry = nullptr;
        if (git_->configEntry(&entry, config, "core.attributesfile") == 0) {
            says = true;
            git_->freeConfigEntry(entry);
        }
        git_->freeConfig(config);
    } else if (!says) {
        says = true;
    }
    if (!says) says = inSearchPath(*git_, GIT_CONFIG_LEVEL_XDG, "attributes");
    for (const char* directory : {git_->gitDirectory(repository_), git_->commonDirectory(repository_)})
        if (!says)
            says = directory == nullptr ||
                   attributesFile(std::string(directory) + "info/attributes") == AttributesFile::mayTell;
    outsideSays_ = says;
    return says;
}

bool GitWorkTree::placeHoldsAttributes(const std::string& placeFromTop) const
{
    const std::string name = placeFromTop + ".gitattributes";
    // The work tree's file, or where it is missing the index's, as libgit2
    // reads them: the index's is not looked into.
    const AttributesFile file = attributesFile(top_ + name);
    if (file != AttributesFile::absent) return file == AttributesFile::mayTell;
    const std::lock_guard<std::mutex> held(spares_->firstInUse);
    return tracked(name, false);
}

bool GitWorkTree::attributesMaySay(const std::string& placeFromTop) const
{
    if (!*this) return false;
    const std::lock_guard<std::mutex> held(spares_->places);
    if (outsideMaySay()) return true;
    // The place's own, then those above it, as libgit2 walks up to the top:
    // the places not known yet, from the nearest known one (or the top) down,
    // without a call for each (a tree may be deeper than the stack).
    std::vector<std::string> unknown;
    bool says = false;
    for (std::string place = placeFromTop;; place = parentPlaceOf(place)) {
        const auto known = placeSays_.find(place);
        if (known != placeSays_.end()) {
            says = known->second;
            break;
        }
        unknown.push_back(place);
        if (place.empty()) break;
    }
    for (auto place = unknown.rbegin(); place != unknown.rend(); ++place) {
        says = says || placeHoldsAttributes(*place);
        placeSays_.emplace(*place, says);
    }
    return says;
}
