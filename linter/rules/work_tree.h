// A git work tree as git itself places it (`git rev-parse`), once for
// each: its top, where it keeps what it says, and whether any attributes
// file could say something of a place in it.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "linter/rules/git_attributes.h"
#include "linter/rules/index_file.h"

class WorkTree;

// What git makes of a directory: in no work tree (or only in a bare
// repository), in one, or refused: git will not take the repository
// (dubious ownership, a .git that leads nowhere, a broken configuration,
// an extension it does not know), or git cannot be run at all.
struct WorkTreeFound {
    enum Kind { none, inTree, refused, gitMissing } kind = none;
    std::shared_ptr<const WorkTree> tree = nullptr;
    std::string said = {};  // refused: git's words; gitMissing: why it cannot run
};

// The .git that a refusal names for a directory (absolute): the one git
// was told of, else the nearest one above.
std::string gitNamedFor(const std::string& directory);
// What places the directory (absolute) in git's eyes: the nearest
// directory in it or above that holds a .git, which all the directories
// below it share; "" where git's environment names the repository (the
// same for every directory); none outside any, where git is never asked.
std::optional<std::string> gitPlacer(const std::string& directory);

class WorkTree {
public:
    // What git, run in `directory` (absolute), makes of it.
    static WorkTreeFound find(const std::string& directory);
    ~WorkTree();
    WorkTree(const WorkTree&) = delete;
    WorkTree& operator=(const WorkTree&) = delete;

    // The top as an absolute path, with a final "/".
    const std::string& top() const { return top_; }
    // The repository, as an absolute path.
    const std::string& gitDirectory() const { return gitDirectory_; }
    // Its index, where git keeps it (GIT_INDEX_FILE too).
    const IndexFile& index() const { return index_; }
    // The paths the index holds, from the top, read from its file once;
    // nullptr where it cannot be (readIndexFile), and git is asked.
    std::shared_ptr<const IndexPaths> indexPaths() const;
    // Whether git ignores the directory at this place ("a/b/") or every
    // name in it, asked of git.
    bool ignoresAsAWhole(const std::string& placeFromTop) const;
    // The patterns that judge a name wherever it lies (no "/" but at the
    // end) of core.excludesFile, info/exclude and the .gitignore files
    // above the place ("a/b/"), least weighty first, as the lines of an
    // ignore file.
    std::string namePatternsAbove(const std::string& placeFromTop) const;
    // Whether any attributes file could say something of the line ends of
    // a file in the directory at this place from the top ("" or "a/b/"):
    // the system's, the user's, the repository's info/attributes, or a
    // .gitattributes of the work tree (or where it has none, the index's)
    // in the directory or above it, that names text, eol, crlf, binary or
    // whitespace.
    // In most trees none does, and then no file's attributes need asking.
    // Safe to ask from any thread.
    bool attributesMaySay(const std::string& placeFromTop) const;
    // Whether an attributes file git reads before any other could say
    // something of the line ends of a file it tracks: one outside the
    // tree (as for attributesMaySay), or a .gitattributes the index
    // holds. Then git's listing of the tracked files carries what each
    // one's attributes say (GitFiles::start). An untracked .gitattributes
    // is found by attributesMaySay for its place.
    bool attributesMaySayOfTracked() const;
    // Whether an attributes file of the tracked files could name git's
    // `whitespace` attribute, which git's listing does not carry: then
    // many of them may be asked of git check-attr.
    bool whitespaceAttributes() const;
    // Whether an attributes file could name `whitespace` for a file in the
    // directory at this place ("" or "a/b/"): one outside the tree that may
    // say anything, or a .gitattributes of the work tree (else the index's)
    // in the directory or above it. Then its tracked files are asked of git
    // check-attr as the others are. Safe to ask from any thread.
    bool whitespaceMaySay(const std::string& placeFromTop) const;
    // What the attributes say of one path from the top, asked of a git
    // kept for the files named in the tree; nullptr when git cannot be
    // started.
    std::shared_ptr<const SayToCome> attributesOf(const std::string& pathFromTop) const;
    // core.autocrlf and core.eol as git's configuration has them for the
    // tree. Safe to ask from any thread.
    const GitCheckout& checkout() const;
    // What git's whitespace rules say of a path whose attributes are not
    // asked: core.whitespace, else git's default (git_whitespace.h).
    const RuleSay& whitespaceSay() const;
    // core.whitespace, unset where it is not configured.
    std::optional<std::string> coreWhitespaceValue() const;

private:
    WorkTree(std::string top, std::string gitDirectory, std::string infoAttributes, std::string infoExclude, int topFd);
    bool outsideMaySay() const;
    bool placeHoldsAttributes(const std::string& placeFromTop) const;
    // The .gitattributes paths the index holds; nullptr when git cannot tell.
    const std::unordered_set<std::string>* stagedAttributes() const;
    std::shared_ptr<const IndexPaths> indexPathsHeld() const;
    // Its core.whitespace, once read; the lock held.
    const std::optional<std::string>& coreWhitespace() const;

    std::string top_;
    std::string gitDirectory_;
    std::string infoAttributes_;
    std::string infoExclude_;
    IndexFile index_;
    int topFd_;  // the top, opened once: the tree's .gitattributes are read below it, through no link
    mutable std::mutex mutex_;  // guards all below
    mutable std::optional<bool> outsideSays_;
    mutable std::unordered_map<std::string, bool> placeSays_;  // by place, for it and above
    // The .gitattributes of the index, by path from the top, once asked.
    mutable std::optional<std::unordered_set<std::string>> staged_;
    mutable bool indexRead_ = false;
    mutable std::shared_ptr<const IndexPaths> indexPaths_;
    // Started beside the rev-parse that found the tree, read when first
    // needed: core.attributesFile, and the .gitattributes the index holds.
    mutable std::unique_ptr<GitProcess> configAsked_;
    mutable std::unique_ptr<GitProcess> stagedAsked_;
    mutable std::unique_ptr<GitProcess> checkoutAsked_;
    mutable std::optional<GitCheckout> checkout_;
    mutable std::unique_ptr<GitProcess> whitespaceAsked_;
    mutable std::optional<std::optional<std::string>> coreWhitespace_;
    mutable std::optional<RuleSay> whitespaceSay_;
    mutable std::optional<bool> whitespaceAttributes_;
    mutable std::unordered_map<std::string, bool> placeNamesWhitespace_;  // by place, for it and above
    mutable std::unique_ptr<GitAttributes> named_;
    mutable bool namedFailed_ = false;
};
