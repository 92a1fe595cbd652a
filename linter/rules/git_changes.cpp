#include "linter/rules/git_changes.h"

#include "linter/rules/index_file.h"
#include "linter/rules/paths.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <random>
#include <string_view>
#include <thread>

#include "linter/rules/git_process.h"
#include "platform/line_rules.h"
#include "linter/rules/untracked_files.h"
#include "linter/system_calls.h"
#include "linter/texts.h"

namespace {

// git diff with its form pinned, whatever the user's configuration says
// about it (prefixes, colour, an external diff, a textconv, diff.relative,
// context): raw records (-z: paths as they are) and then the patch, in
// which only the hunks are read. What decides which lines changed stays
// the user's: rename detection, the diff algorithm, clean filters. Every
// file is text to the diff: whether it is binary the check decides, by
// the path's rules, as everywhere.
std::vector<std::string> diffArguments(const ChangeQuestion& question, const std::string& against)
{
    std::vector<std::string> arguments = {"diff",
                                          "--raw",
                                          "--patch",
                                          "-z",
                                          "--no-abbrev",
                                          "--text",
                                          "-U0",
                                          "--inter-hunk-context=0",
                                          "--no-ext-diff",
                                          "--no-textconv",
                                          "--no-color",
                                          "--no-relative",
                                          "--src-prefix=a/",
                                          "--dst-prefix=b/",
                                          "--ignore-submodules=all"};
    if (question.cached) arguments.push_back("--cached");
    arguments.push_back("--end-of-options");
    if (!question.cached) arguments.push_back(against);
    arguments.push_back("--");
    return arguments;
}

bool unexpected(const char* command, std::string* failure)
{
    *failure = formatted(tr("unexpected output from %s"), command);
    return false;
}

// The file git diff names on its new side, with the blob the index holds
// for it (--cached; the work tree's side has none).
struct Touched {
    std::string blob;
    LineSet lines;
    std::vector<RemovedLines> removed;
};

// One raw record's fields: ":<mode> <mode> <blob> <blob> <status>".
struct RawFields {
    std::string_view newMode;
    std::string_view newBlob;
    char status = 0;
};

bool rawFields(std::string_view record, RawFields* fields)
{
    if (record.size() < 2 || record[0] != ':') return false;
    std::string_view part[5];
    record.remove_prefix(1);
    for (std::string_view& field : part) {
        const std::size_t space = record.find(' ');
        field = record.substr(0, space);
        record = space == std::string_view::npos ? std::string_view() : record.substr(space + 1);
    }
    if (part[4].empty()) return false;
    *fields = RawFields{part[1], part[3], part[4][0]};
    return true;
}

// The raw records, up to the empty one that ends them: each file whose new
// side is a regular file, by path.
bool readRaw(GitRecords& records, std::map<std::string, Touched>* touched, std::string* failure)
{
    for (std::string_view record; records.next(&record);) {
        if (record.empty()) return true;
        RawFields fields;
        if (!rawFields(record, &fields)) return unexpected("git diff", failure);
        const bool twoPaths = fields.status == 'R' || fields.status == 'C';
        const bool looked =
            fields.status != 'D' && (fields.newMode == "100644" || fields.newMode == "100755");
        std::string blob(fields.newBlob);
        std::string_view path;
        if (!records.next(&path) || (twoPaths && !records.next(&path)))
            return unexpected("git diff", failure);
        if (looked) (*touched)[std::string(path)].blob = std::move(blob);
    }
    // No change at all: git writes nothing, not even the end of the records.
    return true;
}

// A path as a patch's header line has it: C-quoted where it holds bytes
// that need it, and followed by a tab where it holds a blank.
std::string headerPath(std::string_view text)
{
    if (text.ends_with('\t')) text.remove_suffix(1);
    if (!text.starts_with('"')) return std::string(text);
    std::string path;
    for (std::size_t at = 1; at < text.size() && text[at] != '"'; ++at) {
        if (text[at] != '\\' || at + 1 == text.size()) {
            path += text[at];
            continue;
        }
        const char escaped = text[++at];
        if (escaped >= '0' && escaped <= '7') {
            int value = 0;
            for (int digit = 0; digit < 3 && at < text.size() && text[at] >= '0' && text[at] <= '7'; ++digit)
                value = value * 8 + (text[at++] - '0');
            --at;
            path += static_cast<char>(value);
            continue;
        }
        constexpr std::string_view from = "abtnvfr";
        constexpr std::string_view to = "\a\b\t\n\v\f\r";
        const std::size_t which = from.find(escaped);
        path += which == std::string_view::npos ? escaped : to[which];
    }
    return path;
}

bool number(std::string_view* text, std::uint64_t* value)
{
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), *value);
    if (error != std::errc()) return false;
    text->remove_prefix(static_cast<std::size_t>(end - text->data()));
    return true;
}

// "<first>[,<count>]": a side of a hunk's header; a count left out is 1.
bool hunkSide(std::string_view* text, char sign, std::uint64_t* first, std::uint64_t* count)
{
    if (!text->starts_with(sign)) return false;
    text->remove_prefix(1);
    if (!number(text, first)) return false;
    *count = 1;
    if (!text->starts_with(',')) return true;
    text->remove_prefix(1);
    return number(text, count);
}

// One hunk, its header line given: the new side's lines that it adds go
// to `file`'s lines, the lines it removes to its removed ones (nullptr: a
// side not looked at). Context lines come too where GIT_DIFF_OPTS asks for
// them, whatever -U says.
bool readHunk(GitRecords& records, std::string_view header, Touched* file, std::string* failure)
{
    std::uint64_t oldFirst = 0;
    std::uint64_t oldLeft = 0;
    std::uint64_t line = 0;
    std::uint64_t newLeft = 0;
    header.remove_prefix(3);
    if (!hunkSide(&header, '-', &oldFirst, &oldLeft) || !header.starts_with(' '))
        return unexpected("git diff", failure);
    header.remove_prefix(1);
    if (!hunkSide(&header, '+', &line, &newLeft)) return unexpected("git diff", failure);
    // The lines removed stood before the new side's next line; in a hunk
    // with no line on the new side, after the line its header names.
    const bool noNewSide = newLeft == 0;
    RemovedLines removed{0, 0, 0};
    const auto placed = [&] {
        if (removed.count != 0 && file != nullptr) {
            removed.before = noNewSide ? line + 1 : line;
            file->removed.push_back(removed);
        }
        removed = RemovedLines{0, 0, 0};
    };
    while (oldLeft > 0 || newLeft > 0) {
        std::string_view text;
        if (!records.nextUpTo('\n', &text)) return unexpected("git diff", failure);
        const char kind = text.empty() ? ' ' : text[0];
        if (kind == '\\') continue;  // "\ No newline at end of file"
        const bool oldSide = kind != '+';
        const bool newSide = kind != '-';
        if ((oldSide && oldLeft == 0) || (newSide && newLeft == 0)) return unexpected("git diff", failure);
        if (oldSide) --oldLeft;
        if (!newSide) {
            const std::string_view content = text.substr(1);
            const bool blank = std::all_of(content.begin(), content.end(),
                                           [](char c) { return isBlankLineByte(static_cast<unsigned char>(c)); });
            ++removed.count;
            removed.blankAtEnd = blank ? removed.blankAtEnd + 1 : 0;
            continue;
        }
        placed();
        if (kind == '+' && file != nullptr) file->lines.add(line, 1);
        ++line;
        --newLeft;
    }
    placed();
    return true;
}

// The patch after the raw records: for each file, its "+++ " line names
// its new side, and its hunks' added lines are the ones judged. Each hunk
// is read by its counts, so that no line of a file's content is taken for
// a header.
bool readPatch(GitRecords& records, std::map<std::string, Touched>* touched, std::string* failure)
{
    Touched* lines = nullptr;
    for (std::string_view text; records.nextUpTo('\n', &text);) {
        if (text.starts_with("diff --git ")) {
            lines = nullptr;
        } else if (text.starts_with("+++ ")) {
            std::string path = headerPath(text.substr(4));
            const auto file = path.starts_with("b/") ? touched->find(path.substr(2)) : touched->end();
            lines = file != touched->end() ? &file->second : nullptr;
        } else if (text.starts_with("@@ ")) {
            if (!readHunk(records, text, lines, failure)) return false;
        }
    }
    return true;
}

bool readDiff(GitProcess& diff, std::map<std::string, Touched>* touched, std::string* failure)
{
    GitRecords records(diff);
    const bool read = readRaw(records, touched, failure) && readPatch(records, touched, failure);
    // To its end, so that a git that failed says why, rather than dying of
    // a pipe closed early.
    char rest[4096];
    while (diff.read(rest, sizeof rest) > 0) {
    }
    std::string said;
    if (!diff.finish(&said)) {
        *failure = said;
        return false;
    }
    return read;
}

// All a command says, without its last line end.
bool wholeOutput(GitProcess& process, std::string* out, std::string* failure)
{
    char block[4096];
    for (ssize_t got; (got = process.read(block, sizeof block)) > 0;)
        out->append(block, static_cast<std::size_t>(got));
    if (!process.finish(failure)) return false;
    if (out->ends_with('\n')) out->pop_back();
    return true;
}

// The empty tree, in the repository's hash: what HEAD is before the first
// commit, when every file is new.
bool unbornHead(const std::string& directory, std::string* emptyTree)
{
    std::string ignored;
    std::unique_ptr<GitProcess> head =
        GitProcess::start({"rev-parse", "-q", "--verify", "HEAD"}, directory, false, &ignored);
    if (!head || head->finish()) return false;
    std::unique_ptr<GitProcess> tree =
        GitProcess::start({"hash-object", "-t", "tree", "/dev/null"}, directory, false, &ignored);
    return tree && wholeOutput(*tree, emptyTree, &ignored);
}

// A word made for this run, which no staged content holds: 128 random
// bits, spelt so that git takes it for no object name.
std::string runWord()
{
    std::random_device random;
    std::string word = "randveeg-";
    for (int part = 0; part < 4; ++part) {
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(random()));
        word += hex;
    }
    return word;
}

// All a git says up to `delimiter`, which is taken too; false at its end.
bool readUntil(GitProcess& git, std::string& pending, const std::string& delimiter, std::string* before)
{
    std::size_t searched = 0;
    char block[65536];
    for (;;) {
        const std::size_t at = pending.find(delimiter, searched);
        if (at != std::string::npos) {
            before->assign(pending, 0, at);
            pending.erase(0, at + delimiter.size());
            return true;
        }
        searched = pending.size() >= delimiter.size() ? pending.size() - delimiter.size() + 1 : 0;
        const ssize_t got = git.read(block, sizeof block);
        if (got <= 0) return false;
        pending.append(block, static_cast<std::size_t>(got));
    }
}

// --cached: each staged file's content as git will check it out (its
// eol, text and core.autocrlf, its filters), which is what a commit
// means: git stores the text of an eol=crlf path with LF. Asked of git
// cat-file --batch --filters (started by startGits) a few files at a
// time, each few followed by a name that is no object, which git says is
// missing: their answers are read before more are asked, so the requests
// find git's input empty and are taken whole, and neither side waits for
// the other. git 2.39 heads each converted content with the size of the
// blob as stored, so each content ends where the next header, which
// holds the run's word, begins.
bool readStaged(GitProcess* blobs, const std::string& word, std::vector<ChangedFile>* files,
                const std::map<std::string, Touched>& touched, std::string* failure)
{
    // Requests of this many bytes at most, far less than a pipe holds.
    constexpr std::size_t requestBytes = 16 * 1024;
    const std::string none = word + "..none";
    std::string pending;
    bool read = true;
    for (std::size_t first = 0; read && first < files->size();) {
        std::string requests;
        std::size_t last = first;
        while (last < files->size() && (last == first || requests.size() < requestBytes)) {
            const ChangedFile& file = (*files)[last++];
            requests += touched.at(file.fromTop).blob + " " + file.fromTop;
            requests += '\0';
        }
        requests += none + " -";
        requests += '\0';
        read = blobs->write(requests);
        // "<word> <blob>\n<content>\n" for each, then "<none> missing\n".
        std::string answers;
        read = read && readUntil(*blobs, pending, none + " missing\n", &answers) && answers.starts_with(word + " ");
        const std::string header = "\n" + word + " ";
        std::size_t at = word.size() + 1;
        for (std::size_t file = first; read && file < last; ++file) {
            const std::string& blob = touched.at((*files)[file].fromTop).blob;
            read = answers.compare(at, blob.size() + 1, blob + "\n") == 0;
            if (!read) break;
            at += blob.size() + 1;
            std::size_t end = file + 1 < last ? answers.find(header, at) : answers.size() - 1;
            read = end != std::string::npos && end >= at && answers[end] == '\n';
            if (!read) break;
            (*files)[file].staged = std::make_shared<const std::string>(answers, at, end - at);
            at = end + header.size();
        }
        first = last;
    }
    blobs->closeInput();
    std::string said;
    if (!blobs->finish(&said)) {
        *failure = said;
        return false;
    }
    return read || unexpected("git cat-file", failure);
}

// The gits one question takes, all started at once: each reads the index
// on its own.
struct Gits {
    std::unique_ptr<GitProcess> diff;
    std::unique_ptr<GitProcess> top;
    bool untracked = false;               // --changed: the untracked files are wanted
    std::unique_ptr<GitProcess> single;   // --changed: REV as one tree
    std::unique_ptr<GitProcess> blobs;    // --cached: the staged contents, as checked out
    std::string word;                     // --cached: what heads each of them
};

bool startGits(const std::string& directory, const ChangeQuestion& question, Gits* gits, std::string* failure)
{
    gits->diff = GitProcess::start(diffArguments(question, question.revision), directory, false, failure);
    if (!gits->diff) return false;
    gits->top = GitProcess::start({"rev-parse", "--show-toplevel", "--git-path", "index", "--show-object-format"},
                                  directory, false, failure);
    if (!gits->top) return false;
    if (question.cached) {
        // It waits for the names of the blobs.
        gits->word = runWord();
        gits->blobs = GitProcess::start({"cat-file", "--batch=" + gits->word + " %(objectname)", "--filters", "-z"},
                                        directory, true, failure);
        return gits->blobs != nullptr;
    }
    gits->untracked = true;
    // git diff takes two revisions, or a range (A..B, A^!), for two
    // commits and no work tree: REV must name one tree.
    gits->single = GitProcess::start({"rev-parse", "--verify", "--end-of-options", question.revision + "^{tree}"},
                                     directory, false, failure);
    return gits->single != nullptr;
}

// The files and lines git diff names; before the first commit, against
// the empty tree.
bool readChanges(const std::string& directory, const ChangeQuestion& question, Gits& gits,
                 std::map<std::string, Touched>* touched, std::string* failure)
{
    if (readDiff(*gits.diff, touched, failure)) {
        std::string tree;
        return !gits.single || wholeOutput(*gits.single, &tree, failure);
    }
    const std::string diffFailure = *failure;
    std::string emptyTree;
    if (question.cached || question.revision != "HEAD" || !unbornHead(directory, &emptyTree)) {
        *failure = diffFailure;
        return false;
    }
    gits.diff = GitProcess::start(diffArguments(question, emptyTree), directory, false, failure);
    touched->clear();
    return gits.diff && readDiff(*gits.diff, touched, failure);
}

// The untracked files, from the index's paths (its file's, else git's
// list) and the tree read beside.
bool readUntracked(const std::string& directory, const std::string& top, const IndexFile& file,
                   std::vector<std::string>* untracked, std::string* failure)
{
    UntrackedScan scan(top, std::clamp(std::thread::hardware_concurrency(), 1U, 4U));
    std::optional<IndexPaths> index = readIndexFile(file, "");
    if (!index) {
        const std::unique_ptr<GitProcess> tracked = GitProcess::start(indexListing(), directory, false, failure);
        if (!tracked || !readIndexPaths(*tracked, &index, failure)) return false;
    }
    return untrackedFiles(directory, top, scan.candidates(*index), untracked, failure);
}

}  // namespace

std::optional<Changes> changesAround(const std::string& directory, const ChangeQuestion& question,
                                     std::string* failure)
{
    Gits gits;
    if (!startGits(directory, question, &gits, failure)) return std::nullopt;
    // In no work tree, git diff takes its words for paths (--no-index):
    // what rev-parse says is the reason then.
    Changes changes;
    std::string placed;
    if (!wholeOutput(*gits.top, &placed, failure)) return std::nullopt;
    // The top, the index file (from here), the hash's name: a line each,
    // the top's perhaps more than one.
    const std::size_t last = placed.rfind('\n');
    const std::size_t before = last == std::string::npos || last == 0 ? std::string::npos : placed.rfind('\n', last - 1);
    IndexFile index;
    if (before != std::string::npos) {
        const std::string format = placed.substr(last + 1);
        index = IndexFile{pathFromGit(placed.substr(before + 1, last - before - 1)),
                          format == "sha1" ? 20U : format == "sha256" ? 32U : 0U};
        if (!index.path.starts_with("/")) index.path = joined(directory.empty() ? resolvedPath(".") : directory, index.path);
        placed.resize(before);
    }
    changes.top = pathFromGit(placed) + '/';

    // The diff is read on a thread of its own while the untracked files
    // are found: git diff stops when its pipe is full.
    std::map<std::string, Touched> touched;
    std::string diffFailure;
    bool diffed = false;
    std::vector<std::string> untracked;
    bool listed = true;
    {
        const std::jthread reader(
            [&] { diffed = readChanges(directory, question, gits, &touched, &diffFailure); });
        if (gits.untracked) listed = readUntracked(directory, changes.top, index, &untracked, failure);
    }
    if (!diffed) *failure = diffFailure;
    if (!diffed || !listed) return std::nullopt;

    for (auto& [path, file] : touched)
        changes.files.push_back(
            ChangedFile{path, std::make_shared<const LineSet>(std::move(file.lines)), nullptr,
                        std::make_shared<const std::vector<RemovedLines>>(std::move(file.removed))});
    // Wholly new: every line judged.
    for (std::string& path : untracked)
        changes.files.push_back(ChangedFile{std::move(path), nullptr, nullptr, nullptr});
    std::sort(changes.files.begin(), changes.files.end(),
              [](const ChangedFile& a, const ChangedFile& b) { return a.fromTop < b.fromTop; });
    if (gits.blobs && !readStaged(gits.blobs.get(), gits.word, &changes.files, touched, failure)) return std::nullopt;
    return changes;
}
