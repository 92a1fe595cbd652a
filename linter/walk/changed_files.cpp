/*
 * Asks libgit2 for the diff between an old tree and the work tree or index, and gathers from it
 * the files to check with their added lines. changesAround opens the repository, has oldTree
 * resolve the old side and makes the diff; collect then finds renames and walks it, with fileSeen
 * and lineSeen filling one Collected. On failure the reason goes into `failure` and no changes are
 * returned.
 */
#include "linter/walk/changed_files.h"

#include <cstring>
#include <map>

namespace {

// Copies the text, as libgit2 owns the original and a later call may replace it.
std::string lastErrorText(const GitCalls& git)
{
    const git_error* error = git.lastError();
    return error != nullptr && error->message != nullptr ? error->message : "";
}

// The tree the revision names; nullptr, the empty tree, for the HEAD of a
// repository without a commit yet, whose every file is new.
bool oldTree(const GitCalls& git, git_repository* repository, const std::string& revision, git_tree** tree,
             std::string* failure)
{
    *tree = nullptr;
    // Only an answer of 1 means unborn; for anything else revparse decides, and reports what is
    // wrong.
    if (revision == "HEAD" && git.headUnborn(repository) == 1) return true;
    git_object* named = nullptr;
    if (git.revparse(&named, repository, revision.c_str()) != 0) {
        *failure = lastErrorText(git);
        return false;
    }
    git_object* peeled = nullptr;
    // A commit or tag is followed to its tree and a tree stands for itself; a blob has none and
    // fails. The result is a reference of its own, so `named` can be freed at once.
    const int rc = git.peel(&peeled, named, GIT_OBJECT_TREE);
    git.freeObject(named);
    if (rc != 0) {
        *failure = lastErrorText(git);
        return false;
    }
    *tree = reinterpret_cast<git_tree*>(peeled);
    return true;
}

// The payload both callbacks write to. `order` keeps the diff's order of files and holds each path
// once.
struct Collected {
    // By the new side's path; a file with no line added keeps an empty set.
    std::map<std::string, LineSet> lines;
    std::map<std::string, git_oid> blobs;
    std::vector<std::string> order;
};

// Judged by the new side's mode, so symbolic links and submodules fall out, and a file that became
// a link does too.
bool looked(const git_diff_delta* delta)
{
    if (delta->status == GIT_DELTA_DELETED || delta->status == GIT_DELTA_IGNORED ||
        delta->status == GIT_DELTA_UNREADABLE)
        return false;
    const std::uint16_t mode = delta->new_file.mode;
    return mode == GIT_FILEMODE_BLOB || mode == GIT_FILEMODE_BLOB_EXECUTABLE;
}

// Called for a file before its lines, so a file only renamed, or with lines only deleted, is still
// listed. Returning 0 lets the walk go on; another value would end it.
int fileSeen(const git_diff_delta* delta, float, void* payload)
{
    Collected& collected = *static_cast<Collected*>(payload);
    if (!looked(delta)) return 0;
    const std::string path = delta->new_file.path;
    // A path met again adds nothing to `order`, which collect relies on when it moves the line
    // sets out.
    if (collected.lines.emplace(path, LineSet{}).second) collected.order.push_back(path);
    collected.blobs[path] = delta->new_file.id;
    return 0;
}

int lineSeen(const git_diff_delta* delta, const git_diff_hunk*, const git_diff_line* line, void* payload)
{
    Collected& collected = *static_cast<Collected*>(payload);
    if (line->origin != GIT_DIFF_LINE_ADDITION || line->new_lineno <= 0 || !looked(delta)) return 0;
    collected.lines[delta->new_file.path].add(static_cast<std::uint64_t>(line->new_lineno), 1);
    return 0;
}

std::optional<Changes> collect(const GitCalls& git, git_repository* repository, git_diff* diff,
                               const ChangeQuestion& question, std::string* failure)
{
    // libgit2's INIT macros fill the version and the library's defaults and
    // leave the other members zero, as C has it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
    git_diff_find_options find = GIT_DIFF_FIND_OPTIONS_INIT;
#pragma GCC diagnostic pop
    find.flags = GIT_DIFF_FIND_RENAMES;
    // Lets a deleted file pair with an untracked one as a rename. The index has no untracked
    // files, so --cached does without it.
    if (!question.cached) find.flags |= GIT_DIFF_FIND_FOR_UNTRACKED;
    Collected collected;
    // findSimilar changes the diff in place, so it has to run before the walk: otherwise a moved
    // file would appear as new, with every line added.
    if (git.findSimilar(diff, &find) != 0 ||
        git.diffForeach(diff, fileSeen, nullptr, nullptr, lineSeen, &collected) != 0) {
        *failure = lastErrorText(git);
        return std::nullopt;
    }
    Changes changes;
    changes.top = git.workdir(repository);
    for (const std::string& path : collected.order) {
        ChangedFile file{path, std::make_shared<const LineSet>(std::move(collected.lines[path])), nullptr};
        if (question.cached) {
            git_blob* blob = nullptr;
            // The id is the one the diff gave for the new side, here the index, so later edits in
            // the work tree do not show.
            if (git.lookupBlob(&blob, repository, &collected.blobs[path]) != 0) {
                *failure = lastErrorText(git);
                return std::nullopt;
            }
            // Copied by size, so that NUL bytes are kept, and before the blob that owns the bytes
            // is freed.
            file.staged = std::make_shared<const std::string>(static_cast<const char*>(git.blobContent(blob)),
                                                              static_cast<std::size_t>(git.blobSize(blob)));
            git.freeBlob(blob);
        }
        changes.files.push_back(std::move(file));
    }
    return changes;
}

}  // namespace

std::optional<Changes> changesAround(const GitCalls& git, const std::string& directory,
                                     const ChangeQuestion& question, std::string* failure)
{
    git_repository* repository = nullptr;
    if (git.openRepositoryAround(&repository, directory.c_str(), 0, nullptr) != 0) {
        *failure = lastErrorText(git);
        return std::nullopt;
    }
    // A bare repository has no work tree; collect makes `top` from this pointer and needs it not
    // null.
    if (git.workdir(repository) == nullptr) {
        git.freeRepository(repository);
        *failure = "bare repository";
        return std::nullopt;
    }
    std::optional<Changes> changes;
    git_tree* tree = nullptr;
    // With `cached` the revision in the question is ignored: the old side is HEAD.
    if (oldTree(git, repository, question.cached ? "HEAD" : question.revision, &tree, failure)) {
        // libgit2's INIT macros fill the version and the library's defaults and
        // leave the other members zero, as C has it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
        git_diff_options options = GIT_DIFF_OPTIONS_INIT;
#pragma GCC diagnostic pop
        // No context: only the lines added are asked for. Every file is
        // text to the diff; whether it is binary the check decides, by the
        // path's rules, as everywhere.
        options.context_lines = 0;
        options.flags = GIT_DIFF_FORCE_TEXT | GIT_DIFF_IGNORE_SUBMODULES;
        // Without recursion an untracked directory would come as one entry, not as its files;
        // without the content its files would come with no added lines.
        if (!question.cached) options.flags |= GIT_DIFF_INCLUDE_UNTRACKED | GIT_DIFF_RECURSE_UNTRACKED_DIRS | GIT_DIFF_SHOW_UNTRACKED_CONTENT;
        git_diff* diff = nullptr;
        int rc = 0;
        if (question.cached) {
            git_index* index = nullptr;
            rc = git.index(&index, repository);
            if (rc == 0) rc = git.diffTreeToIndex(&diff, repository, tree, index, &options);
            if (index != nullptr) git.freeIndex(index);
        } else {
            // A null `tree` counts as empty, so before the first commit every file is new.
            rc = git.diffTreeToWorkdir(&diff, repository, tree, &options);
        }
        if (rc != 0) *failure = lastErrorText(git);
        else changes = collect(git, repository, diff, question, failure);
        // Freed only after collect, whose callbacks read deltas and lines that belong to the diff.
        if (diff != nullptr) git.freeDiff(diff);
        // Null for an unborn HEAD, when there is nothing to free.
        if (tree != nullptr) git.freeObject(reinterpret_cast<git_object*>(tree));
    }
    // Last, since the tree and diff were made from this repository.
    git.freeRepository(repository);
    return changes;
}
