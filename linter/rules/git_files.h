// The files of a directory in a git work tree as git lists them: those it
// tracks (`git ls-files --cached --stage`) and those it does not track and
// does not ignore (`git ls-files --others --exclude-standard`), started at
// once, their lists merged as they come: bytewise by path, as git sorts
// them.
//
// git lists what it does not track only once it has looked through the
// whole directory, on one thread (a tenth of a second on the Linux
// sources), and the merge must wait for it. So the directories are read
// here first, on a few threads, and git judges only the names the index
// does not hold (rules/untracked_files.h): most trees have none.
#pragma once

#include <memory>
#include <optional>
#include <unordered_map>
#include <string>
#include <string_view>
#include <vector>

#include "linter/rules/git_checkout.h"
#include "linter/rules/git_process.h"
#include "linter/rules/untracked_files.h"
#include "linter/rules/path_rules.h"

struct GitFile {
    std::string path;  // from the directory listed
    enum Kind {
        file,        // a file, tracked or not, as the index or the directory has it
        link,        // tracked as a symbolic link
        repository,  // a submodule (tracked) or a repository git does not track: a work tree of its own
    } kind = file;
    // A tracked file's attributes as git's listing gave them, where it was
    // asked to (GitFiles::start); unset: not asked, or not tracked.
    std::optional<RuleSay> attributes = std::nullopt;
};

class GitFiles {
public:
    // The listing of `directory` (as the run names it) begun; nullptr with
    // errno in `*failure` when git cannot be started.
    // `absolute`: the directory as an absolute path without links.
    // `withAttributes`: each tracked file comes with what its attributes
    // say of its line ends, as git itself applies them with the work
    // tree's configuration `checkout`, from the same listing: no question
    // about it is left to ask.
    // `noted`: a name whose presence in each directory read for what git
    // may not track is kept (holdsNoted). `index`: the paths of the work
    // tree's index, from its top, where its file could be read (else
    // nullptr: git lists them), the directory's `place` in the tree (""
    // or "a/b/").
    static std::unique_ptr<GitFiles> start(const std::string& directory, const std::string& absolute,
                                           bool withAttributes, const GitCheckout& checkout, const std::string& noted,
                                           const std::shared_ptr<const IndexPaths>& index, const std::string& place,
                                           int* failure);
    // The same for a directory that git ignores as a whole, named all the
    // same: what it does not track is judged by the .gitignore files
    // inside it, as if it were the top of the work tree, and, weighing
    // less, by `namePatterns`, the lines of an ignore file.
    static std::unique_ptr<GitFiles> startIgnored(const std::string& directory, const std::string& absolute,
                                                  const std::string& gitDirectory, const std::string& namePatterns,
                                                  bool withAttributes, const GitCheckout& checkout, int* failure);
    ~GitFiles();
    // The next file in order; false at the end of both lists (or at a
    // break, or when either cannot be read).
    bool next(GitFile* file);
    // Whether the directory ("" or "a/b/", below the one listed) holds a
    // name `noted` (start): nullopt where the listing did not read it.
    std::optional<bool> holdsNoted(const std::string& directory) const
    {
        const auto note = notes_.find(directory);
        return note == notes_.end() ? std::nullopt : std::optional<bool>(note->second);
    }
    // Whether the tracked files come with their attributes: asked to, and
    // git could.
    bool carriesAttributes() const { return withAttributes_; }
    // Both gits done: true when both exited 0; otherwise `*said` is what
    // the one that failed said.
    bool finish(std::string* said);

private:
    struct Stream {
        std::unique_ptr<GitProcess> git;
        std::unique_ptr<GitRecords> records;
        bool held = false;  // `file` holds its next, not yet taken
        bool ended = false;
        GitFile file;
        std::string from;  // what is not tracked: the least path it can list
    };
    // The listing of what is tracked begun, into cached_.
    bool startCached(int* failure);
    // The stream's next file into its `file`, unless it holds one.
    void fill(Stream& stream, bool cached);
    // The next of the others, from the run that holds it.
    Stream* othersHead();
    // Whether `path` comes before every path the others have still to
    // list, whatever they are: known without waiting for them.
    bool beforeOthers(const std::string& path) const;

    Stream cached_;
    std::string directory_;
    bool withAttributes_ = false;
    GitCheckout checkout_;  // the configuration the attributes are applied with
    bool othersWithAttributes_ = false;  // what is not tracked comes with them too
    bool anyTracked_ = false;  // the listing of what is tracked gave a file
    std::unordered_map<std::string, bool> notes_;
    int patternsFile_ = -1;  // startIgnored's name patterns, for git to read
    // What is not tracked, each run's after the one before it.
    std::vector<Stream> others_;
    std::size_t othersAt_ = 0;
};
