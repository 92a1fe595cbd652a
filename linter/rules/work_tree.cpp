#include "linter/rules/work_tree.h"

#include "linter/rules/git_whitespace.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "linter/rules/paths.h"
#include "linter/system_calls.h"
#include "platform/posix/open_below.h"

namespace {

// All that a git writes, read to its end; false when it does not exit 0
// (then `*said` is all it said on standard error).
bool outputOf(GitProcess& git, std::string* output, std::string* said)
{
    char block[4096];
    for (ssize_t got; (got = git.read(block, sizeof block)) > 0;) output->append(block, static_cast<std::size_t>(got));
    std::string last;
    const bool done = git.finish(&last);
    if (!done && said != nullptr) *said = git.said();
    return done;
}

// The same for a git command started here; `*failure` is set when it
// cannot be started.
bool gitOutput(const std::vector<std::string>& arguments, const std::string& directory,
               const std::vector<std::string>& setting, std::string* output, std::string* said, int* failure)
{
    std::unique_ptr<GitProcess> git = GitProcess::start(arguments, directory, false, failure, setting);
    if (git == nullptr) return false;
    return outputOf(*git, output, said);
}

// The same for a git started before, whose output is wanted now; false
// too when it could not be started.
bool outputOfStarted(std::unique_ptr<GitProcess>& git, std::string* output, std::string* said)
{
    if (git == nullptr) return false;
    const bool done = outputOf(*git, output, said);
    git = nullptr;
    return done;
}

// git's reason, from all it said: its "fatal:" line without that, or its
// first line that holds anything; "not a git repository: " goes too,
// which the message that tells it says already.
std::string reasonIn(const std::string& said)
{
    std::string reason;
    for (std::size_t at = 0; at < said.size();) {
        std::size_t end = said.find('\n', at);
        if (end == std::string::npos) end = said.size();
        const std::string line = said.substr(at, end - at);
        at = end + 1;
        if (line.starts_with("fatal: ")) {
            reason = line.substr(7);
            break;
        }
        if (reason.empty()) reason = line;
    }
    if (reason.starts_with("not a git repository: ")) reason.erase(0, 22);
    return reason;
}

// Where git, asked in the C locale, found no work tree: no repository at
// all, or a bare one. Anything else it failed with is a refusal.
bool saysNoWorkTree(const std::string& said)
{
    for (const char* words : {"not a git repository (or any", "must be run in a work tree"})
        if (said.find(words) != std::string::npos) return true;
    return false;
}

enum class AttributesFile { absent, silent, mayTell };

// What an attributes file's text could say of a file's rules. Only a
// line that names `text`, `eol`, `crlf`, the macro `binary` or
// `whitespace` can set them; a file that holds none of these words (most
// say only `diff=` or `linguist-`) cannot. A macro that sets them names them where it is
// defined: in the top's .gitattributes or a file outside the tree, which
// are asked for every place.
constexpr std::initializer_list<const char*> ruleWords = {"text", "eol", "crlf", "binary", "whitespace"};

AttributesFile attributesIn(int fd, std::initializer_list<const char*> words = ruleWords)
{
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
    for (const char* word : words)
        if (text.find(word) != std::string::npos) return AttributesFile::mayTell;
    return AttributesFile::silent;
}

// All of an open file, which it closes.
std::string textOf(int fd)
{
    std::string text;
    char block[4096];
    for (ssize_t got; (got = ::read(fd, block, sizeof block)) > 0;) text.append(block, static_cast<std::size_t>(got));
    close(fd);
    return text;
}

// A file outside the tree that git reads (its own configuration names
// it): whatever cannot be read may tell.
AttributesFile attributesFile(const std::string& path, std::initializer_list<const char*> words = ruleWords)
{
    if (path.empty()) return AttributesFile::absent;
    const int fd = openat(AT_FDCWD, path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? AttributesFile::absent : AttributesFile::mayTell;
    return attributesIn(fd, words);
}

// What the question started for core.autocrlf and core.eol says; git
// exits 1 where neither is set, which leaves git's defaults.
GitCheckout checkoutOf(std::unique_ptr<GitProcess>& asked)
{
    std::string listing;
    std::string said;
    if (asked == nullptr) return {};
    outputOf(*asked, &listing, &said);
    asked = nullptr;
    return GitCheckout::parsed(listing);
}

bool variableTrue(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr) return false;
    const std::string_view text = value;
    return text == "1" || text == "true" || text == "yes" || text == "on";
}

}  // namespace

// The .git that a refusal names for a directory (absolute): the one git
// was told of, else the nearest one above.
std::string gitNamedFor(const std::string& directory)
{
    if (const char* told = std::getenv("GIT_DIR"); told != nullptr && *told != '\0')
        return told[0] == '/' ? std::string(told) : joined(resolvedPath("."), told);
    for (std::string at = directory;; at = parentOf(at)) {
        struct stat st;
        if (lstat(joined(at, ".git").c_str(), &st) == 0) return joined(at, ".git");
        if (at == "/") break;
    }
    return joined(directory, ".git");
}

std::optional<std::string> gitPlacer(const std::string& directory)
{
    for (const char* variable : {"GIT_DIR", "GIT_WORK_TREE"})
        if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') return std::string();
    for (std::string at = directory;; at = parentOf(at)) {
        struct stat st;
        if (lstat(joined(at, ".git").c_str(), &st) == 0) return at;
        if (at == "/") return std::nullopt;
    }
}

WorkTreeFound WorkTree::find(const std::string& directory)
{
    // Asked in the C locale, so that its words tell no work tree from a refusal.
    const std::vector<std::string> arguments = {"rev-parse",  "--show-toplevel", "--absolute-git-dir", "--git-path",
                                                "info/attributes", "--git-path", "info/exclude", "--git-path",
                                                "index", "--show-object-format"};
    // What the attributes' sources need of git, asked at the same time:
    // from any directory of the work tree the answers are the same, and
    // where there is none they are not read.
    int unread = 0;
    std::unique_ptr<GitProcess> config =
        GitProcess::start({"config", "--path", "--get", "core.attributesFile"}, directory, false, &unread);
    std::unique_ptr<GitProcess> staged = GitProcess::start(
        {"ls-files", "-z", "--cached", "--full-name", "--", ":(top).gitattributes", ":(top)*/.gitattributes"},
        directory, false, &unread);
    std::unique_ptr<GitProcess> checkout = GitProcess::start(GitCheckout::question(), directory, false, &unread);
    std::unique_ptr<GitProcess> whitespace =
        GitProcess::start({"config", "--null", "--get", "core.whitespace"}, directory, false, &unread);
    std::string output;
    std::string said;
    int failure = 0;
    if (gitOutput(arguments, directory, {"LC_ALL=C", "LANGUAGE="}, &output, &said, &failure)) {
        std::vector<std::string> lines;
        for (std::size_t at = 0, end; (end = output.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(output.substr(at, end - at));
        if (lines.size() != 6) return {};
        std::string top = pathFromGit(lines[0]);
        std::string info = pathFromGit(lines[2]);
        std::string exclude = pathFromGit(lines[3]);
        IndexFile index{pathFromGit(lines[4]), lines[5] == "sha1" ? 20U : lines[5] == "sha256" ? 32U : 0U};
        if (!exclude.starts_with("/")) exclude = joined(directory, exclude);
        if (!info.starts_with("/")) info = joined(directory, info);
        if (!index.path.starts_with("/")) index.path = joined(directory, index.path);
        if (!top.ends_with("/")) top += "/";
        const int topFd = openat(AT_FDCWD, top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (topFd < 0) return WorkTreeFound{WorkTreeFound::refused, nullptr, std::strerror(errno)};
        std::shared_ptr<WorkTree> tree(
            new WorkTree(std::move(top), pathFromGit(lines[1]), std::move(info), std::move(exclude), topFd));
        tree->index_ = std::move(index);
        tree->configAsked_ = std::move(config);
        tree->stagedAsked_ = std::move(staged);
        tree->checkoutAsked_ = std::move(checkout);
        tree->whitespaceAsked_ = std::move(whitespace);
        return WorkTreeFound{WorkTreeFound::inTree, std::move(tree)};
    }
    if (failure != 0) return WorkTreeFound{WorkTreeFound::gitMissing, nullptr, std::strerror(failure)};
    if (saysNoWorkTree(said)) return {};
    // git's words as the user's locale has them.
    std::string words;
    output.clear();
    if (gitOutput(arguments, directory, {}, &output, &words, &failure) || words.empty()) words = said;
    return WorkTreeFound{WorkTreeFound::refused, nullptr, reasonIn(words)};
}

WorkTree::WorkTree(std::string top, std::string gitDirectory, std::string infoAttributes, std::string infoExclude,
                   int topFd)
    : top_(std::move(top)), gitDirectory_(std::move(gitDirectory)), infoAttributes_(std::move(infoAttributes)),
      infoExclude_(std::move(infoExclude)), topFd_(topFd)
{
}

bool WorkTree::ignoresAsAWhole(const std::string& placeFromTop) const
{
    std::string output;
    int failure = 0;
    // The directory itself ("out/"), or whatever name stands in it
    // ("out/*"): a name no pattern that judges names picks out stands for
    // any. check-ignore takes a path as a name, never as a pattern.
    return gitOutput({"check-ignore", "--", placeFromTop, placeFromTop + "\x01"}, top_, {}, &output, nullptr,
                     &failure);
}

std::string WorkTree::namePatternsAbove(const std::string& placeFromTop) const
{
    // The texts, least weighty first: core.excludesFile, info/exclude,
    // then the .gitignore files from the top down.
    std::vector<std::string> texts;
    std::string named;
    int failure = 0;
    if (gitOutput({"config", "--path", "--get", "core.excludesFile"}, top_, {}, &named, nullptr, &failure)) {
        while (!named.empty() && named.back() == '\n') named.pop_back();
    } else {
        const char* xdg = std::getenv("XDG_CONFIG_HOME");
        const char* home = std::getenv("HOME");
        named = xdg != nullptr && *xdg != '\0' ? std::string(xdg) + "/git/ignore"
                : home != nullptr            ? std::string(home) + "/.config/git/ignore"
                                             : std::string();
    }
    for (const std::string& outside : {named, infoExclude_}) {
        const int fd =
            outside.empty() ? -1 : openat(AT_FDCWD, outside.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        texts.push_back(fd >= 0 ? textOf(fd) : std::string());
    }
    std::vector<std::string> inside;
    for (std::string place = parentPlace(placeFromTop);; place = parentPlace(place)) {
        const int fd = openBelow(topFd_, (place + ".gitignore").c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
        inside.insert(inside.begin(), fd >= 0 ? textOf(fd) : std::string());
        if (place.empty()) break;
    }
    texts.insert(texts.end(), inside.begin(), inside.end());
    // Of each, the lines that judge a name wherever it lies: no "/" but at
    // the end. git reads them itself.
    std::string patterns;
    for (const std::string& text : texts) {
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(at, end - at);
            at = end + 1;
            std::string body = line.starts_with("!") ? line.substr(1) : line;
            while (!body.empty() && body.back() == '/') body.pop_back();
            const bool blank = line.find_first_not_of(" \t\r\v\f") == std::string::npos;
            if (blank || line.starts_with("#") || body.find('/') != std::string::npos) continue;
            patterns += line;
            patterns += '\n';
        }
    }
    return patterns;
}

WorkTree::~WorkTree()
{
    named_.reset();
    close(topFd_);
}

bool WorkTree::outsideMaySay() const
{
    if (outsideSays_) return *outsideSays_;
    bool says = false;
    // The system's, where git looks for it, unless git is told not to.
    if (!variableTrue("GIT_ATTR_NOSYSTEM"))
        for (const char* system : {"/etc/gitattributes", "/usr/etc/gitattributes", "/usr/local/etc/gitattributes"})
            says = says || attributesFile(system) == AttributesFile::mayTell;
    // The user's: core.attributesFile as git's configuration has it, else
    // the one beside git's user configuration.
    std::string named;
    std::string said;
    if (!says) {
        const bool asked = configAsked_ != nullptr;
        if (outputOfStarted(configAsked_, &named, &said)) {
            while (!named.empty() && named.back() == '\n') named.pop_back();
            says = attributesFile(named) == AttributesFile::mayTell;
        } else if (!asked || !said.empty()) {
            says = true;  // git could not tell
        } else {
            const char* xdg = std::getenv("XDG_CONFIG_HOME");
            const char* home = std::getenv("HOME");
            const std::string user = xdg != nullptr && *xdg != '\0' ? std::string(xdg) + "/git/attributes"
                                     : home != nullptr           ? std::string(home) + "/.config/git/attributes"
                                                                 : std::string();
            says = attributesFile(user) == AttributesFile::mayTell;
        }
    }
    says = says || attributesFile(infoAttributes_) == AttributesFile::mayTell;
    outsideSays_ = says;
    return says;
}

std::shared_ptr<const IndexPaths> WorkTree::indexPaths() const
{
    const std::lock_guard<std::mutex> held(mutex_);
    return indexPathsHeld();
}

std::shared_ptr<const IndexPaths> WorkTree::indexPathsHeld() const
{
    if (!indexRead_) {
        indexRead_ = true;
        if (std::optional<IndexPaths> read = readIndexFile(index_, ""))
            indexPaths_ = std::make_shared<const IndexPaths>(std::move(*read));
    }
    return indexPaths_;
}

bool WorkTree::whitespaceAttributes() const
{
    const std::lock_guard<std::mutex> held(mutex_);
    if (whitespaceAttributes_) return *whitespaceAttributes_;
    const std::initializer_list<const char*> word = {"whitespace"};
    // Outside the tree: where they may say anything, they may say this.
    bool says = outsideMaySay();
    const std::unordered_set<std::string>* staged = stagedAttributes();
    says = says || staged == nullptr;
    if (!says) {
        for (const std::string& name : *staged) {
            // The work tree's file, else the index's, which is not looked into.
            const int fd = openBelow(topFd_, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
            says = fd >= 0 ? attributesIn(fd, word) == AttributesFile::mayTell : errno != ELOOP;
            if (says) break;
        }
    }
    whitespaceAttributes_ = says;
    return says;
}

bool WorkTree::whitespaceMaySay(const std::string& placeFromTop) const
{
    const std::lock_guard<std::mutex> held(mutex_);
    if (outsideMaySay()) return true;
    std::vector<std::string> unknown;
    bool says = false;
    for (std::string place = placeFromTop;; place = parentPlace(place)) {
        const auto known = placeNamesWhitespace_.find(place);
        if (known != placeNamesWhitespace_.end()) {
            says = known->second;
            break;
        }
        unknown.push_back(place);
        if (place.empty()) break;
    }
    for (auto place = unknown.rbegin(); place != unknown.rend(); ++place) {
        if (!says) {
            const std::string name = *place + ".gitattributes";
            const int fd = openBelow(topFd_, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
            if (fd >= 0) {
                says = attributesIn(fd, {"whitespace"}) == AttributesFile::mayTell;
            } else if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP) {
                says = true;
            } else if (errno != ELOOP) {
                // None in the work tree: the index's, which is not looked into.
                const std::unordered_set<std::string>* staged = stagedAttributes();
                says = staged == nullptr || staged->contains(name);
            }
        }
        placeNamesWhitespace_.emplace(*place, says);
    }
    return says;
}

const std::unordered_set<std::string>* WorkTree::stagedAttributes() const
{
    if (!staged_) {
        // From the index's own file where it can be read: git's look for
        // them through a large index took longer than reading all of it.
        if (const std::shared_ptr<const IndexPaths> index = indexPathsHeld()) {
            stagedAsked_.reset();
            staged_.emplace();
            for (const std::string_view path : index->all())
                if (path == ".gitattributes" || path.ends_with("/.gitattributes")) staged_->emplace(path);
            return &*staged_;
        }
        std::string listed;
        if (!outputOfStarted(stagedAsked_, &listed, nullptr)) return nullptr;  // cannot tell
        staged_.emplace();
        for (std::size_t at = 0; at < listed.size();) {
            const std::size_t end = listed.find('\0', at);
            if (end == std::string::npos) break;
            staged_->insert(listed.substr(at, end - at));
            at = end + 1;
        }
    }
    return &*staged_;
}

bool WorkTree::placeHoldsAttributes(const std::string& placeFromTop) const
{
    const std::string name = placeFromTop + ".gitattributes";
    // The work tree's file, which git reads through no link; where there is
    // none, the index's, which is not looked into.
    const int fd = openBelow(topFd_, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd >= 0) return attributesIn(fd) == AttributesFile::mayTell;
    if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP) return true;
    const std::unordered_set<std::string>* staged = stagedAttributes();
    return staged == nullptr || staged->contains(name);
}

bool WorkTree::attributesMaySayOfTracked() const
{
    const std::lock_guard<std::mutex> held(mutex_);
    if (outsideMaySay()) return true;
    const std::unordered_set<std::string>* staged = stagedAttributes();
    if (staged == nullptr) return true;
    for (const std::string& name : *staged) {
        const std::string place = name.substr(0, name.size() - std::string_view(".gitattributes").size());
        const auto known = placeSays_.find(place);
        if (known != placeSays_.end() ? known->second : placeHoldsAttributes(place)) return true;
    }
    return false;
}

bool WorkTree::attributesMaySay(const std::string& placeFromTop) const
{
    const std::lock_guard<std::mutex> held(mutex_);
    if (outsideMaySay()) return true;
    // The place's own, then those above it up to the top: the places not
    // known yet, from the nearest known one (or the top) down.
    std::vector<std::string> unknown;
    bool says = false;
    for (std::string place = placeFromTop;; place = parentPlace(place)) {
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

std::shared_ptr<const SayToCome> WorkTree::attributesOf(const std::string& pathFromTop) const
{
    std::unique_lock<std::mutex> held(mutex_);
    if (named_ == nullptr && !namedFailed_) {
        int failure = 0;
        // A list of names may name every file of the tree.
        if (!checkout_) checkout_ = checkoutOf(checkoutAsked_);
        named_ = GitAttributes::start(top_, *checkout_, false, coreWhitespace(), &failure);
        namedFailed_ = named_ == nullptr;
    }
    if (named_ == nullptr) return nullptr;
    return named_->ask(pathFromTop);
}

const GitCheckout& WorkTree::checkout() const
{
    const std::lock_guard<std::mutex> held(mutex_);
    if (!checkout_) checkout_ = checkoutOf(checkoutAsked_);
    return *checkout_;
}

const std::optional<std::string>& WorkTree::coreWhitespace() const
{
    if (!coreWhitespace_) {
        // Unset, or git could not tell: git's default.
        std::string value;
        coreWhitespace_.emplace();
        if (outputOfStarted(whitespaceAsked_, &value, nullptr) && value.ends_with('\0')) {
            value.pop_back();
            *coreWhitespace_ = std::move(value);
        }
    }
    return *coreWhitespace_;
}

std::optional<std::string> WorkTree::coreWhitespaceValue() const
{
    const std::lock_guard<std::mutex> held(mutex_);
    return coreWhitespace();
}

const RuleSay& WorkTree::whitespaceSay() const
{
    const std::lock_guard<std::mutex> held(mutex_);
    if (!whitespaceSay_) {
        RuleSay say;
        const std::optional<std::string>& core = coreWhitespace();
        takeGitWhitespace(gitWhitespaceOf("unspecified", core ? std::optional<std::string_view>(*core) : std::nullopt),
                          false, &say);
        whitespaceSay_ = say;
    }
    return *whitespaceSay_;
}
