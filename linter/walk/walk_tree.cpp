// One directory PATH walked: opened, then each directory below it listed
// and judged (ahead of the walk where threads allow, directories_ahead.h),
// its files handed on in order.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "linter/fix/replacement_name.h"
#include "linter/rules/git_files.h"
#include "linter/rules/paths.h"
#include "linter/system_calls.h"
#include "linter/walk/walk.h"
#include "platform/breaks.h"
#include "platform/posix/open_below.h"

namespace {

constexpr int directoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// The descriptor `open` gives, or -1 with errno. Out of descriptors, it
// waits for a check to give one back, or for the files handed to `run` to
// let go of a walk's top, while one may.
template <typename Open>
int openWaiting(DescriptorWait* descriptors, OrderedRun& run, Open open)
{
    for (;;) {
        const std::uint64_t topsClosed = WalkTop::closes.load(std::memory_order_acquire);
        const int fd = open();
        if (fd >= 0 || (errno != EMFILE && errno != ENFILE) || descriptors == nullptr) return fd;
        const int failed = errno;
        if (!descriptors->wait(false) && !run.waitForATopLetGo(topsClosed)) {
            errno = failed;
            return -1;
        }
    }
}

// The type of an entry whose directory does not tell it (d_type), a link
// not followed.
unsigned char typeAt(int directory, const char* name)
{
    struct stat st;
    if (fstatat(directory, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
    if (S_ISREG(st.st_mode)) return DT_REG;
    if (S_ISDIR(st.st_mode)) return DT_DIR;
    return DT_UNKNOWN;
}

// The entries of the open directory `fd`, which it takes over, but "." and
// "..", sorted bytewise; errno on failure. `whileOpen` is given the
// descriptor once they are read, before it is closed.
template <typename WhileOpen>
int listEntries(int fd, std::vector<WalkEntry>* entries, WhileOpen whileOpen)
{
    DIR* stream = fdopendir(fd);
    if (stream == nullptr) {
        const int failed = errno;
        close(fd);
        return failed;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(stream);
        if (entry == nullptr) break;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        const unsigned char type = entry->d_type != DT_UNKNOWN ? entry->d_type : typeAt(fd, entry->d_name);
        entries->push_back(WalkEntry{entry->d_name, type});
    }
    const int failed = errno;
    if (failed == 0) whileOpen(fd);
    closedir(stream);
    std::sort(entries->begin(), entries->end(),
              [](const WalkEntry& a, const WalkEntry& b) { return a.name < b.name; });
    return failed;
}

// Each directory named holds a descriptor while its files wait to be
// checked, and the window holds hundreds of files: at most a quarter of
// the limit on open files is held so, and the checks and the listings find
// descriptors beside them.
std::uint64_t topsHeldAtMost()
{
    static const std::uint64_t most = [] {
        rlimit limit;
        if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
        return std::max<std::uint64_t>(1, limit.rlim_cur / 4);
    }();
    return most;
}

}  // namespace

std::shared_ptr<WalkDirectory> NameWalk::begin(const std::string& openAs, const std::string& shownAs, int* failed)
{
    std::shared_ptr<const WalkTop> opened = openTop(openAs, failed);
    if (opened == nullptr) return nullptr;
    auto top = std::make_shared<WalkDirectory>(std::move(opened), "");
    // Each file's name is this, then its path below the top.
    top->belowFrom = joined(shownAs, "").size();
    ahead_.offer(top);
    return top;
}

std::shared_ptr<const WalkTop> NameWalk::openTop(const std::string& openAs, int* failed)
{
    // Past the tops the walk may hold, it waits for one to be let go.
    for (std::uint64_t closed = WalkTop::closes.load(std::memory_order_acquire);
         WalkTop::opens.load(std::memory_order_relaxed) - closed >= topsHeldAtMost();
         closed = WalkTop::closes.load(std::memory_order_acquire))
        if (!run_.waitForATopLetGo(closed)) break;
    // The directory named is followed, a link too; nothing below it is.
    const int fd =
        openWaiting(descriptors_, run_, [&] { return openat(AT_FDCWD, openAs.c_str(), directoryFlags); });
    if (fd < 0) {
        *failed = errno;
        return nullptr;
    }
    return std::make_shared<const WalkTop>(fd);
}

bool NameWalk::directoryPath(const std::string& name, const std::string& shownAs, std::uint64_t* added)
{
    const std::string absolute = resolvedPath(name);
    const WorkTreeFound found = absolute.empty() ? WorkTreeFound{} : treeAround(absolute);
    // The .editorconfig files above the top are read by path, its own and
    // those below it through the walk's descriptors.
    const bool asked = settings_.format != Format::randveeg && !absolute.empty() && absolute != "/";
    const EditorConfigs above = asked ? editorConfig_.at(parentOf(absolute)) : nullptr;
    bool going = true;
    if (found.kind == WorkTreeFound::refused || found.kind == WorkTreeFound::gitMissing) {
        // As git refuses a repository it cannot open, so does the walk:
        // without its rules it would check what git ignores.
        return reportGitProblem(found, gitNamedFor(absolute));
    }
    if (found.tree != nullptr) {
        int failed = 0;
        const std::shared_ptr<const WalkTop> top = openTop(name, &failed);
        if (top == nullptr) return reportFailure(name, Problem{Problem::cannotList, failed});
        // Named, a directory that git ignores is walked all the same, but
        // for what git ignores on its own there.
        const std::string fromTop = placeBelow(found.tree->top(), absolute);
        const bool ignored = !shownAs.empty() && !fromTop.empty() && found.tree->ignoresAsAWhole(fromTop);
        going = gitDirectory(
            GitPlace{top, joined(shownAs, "").size(), name, shownAs, absolute, found.tree, ignored, above}, added);
    } else {
        // Listed while its place is found.
        int failed = 0;
        const std::shared_ptr<WalkDirectory> top = begin(name, shownAs, &failed);
        if (top == nullptr) return reportFailure(name, Problem{Problem::cannotList, failed});
        going = directory(top, Place{name, shownAs, absolute, above}, added);
    }
    if (!going || shownAs.empty() || *added != 0) return going;
    return reportFailure(name, Problem{Problem::nothingToCheck});
}

bool NameWalk::directory(const std::shared_ptr<WalkDirectory>& top, const Place& place, std::uint64_t* added)
{
    top->place = place;
    ahead_.place(top);
    std::vector<Level> levels;
    bool going = enter(levels, top, added);
    while (going && !levels.empty()) {
        Level& level = levels.back();
        std::vector<WalkDirectory::Item>& items = level.directory->items;
        if (level.next == items.size()) {
            items.clear();
            levels.pop_back();
            continue;
        }
        WalkDirectory::Item& item = items[level.next++];
        going = item.directory != nullptr ? enter(levels, item.directory, added) : add(std::move(item.job), added);
    }
    ahead_.drop(top);
    return going;
}

bool NameWalk::enter(std::vector<Level>& levels, const std::shared_ptr<WalkDirectory>& directory,
                     std::uint64_t* added)
{
    ahead_.ready(directory);
    const WalkDirectory& at = *directory;
    if (at.gone) return true;
    if (at.listFailure != 0)
        return reportFailure(at.place.shownAs.empty() ? at.place.openAs : at.place.shownAs,
                             Problem{Problem::cannotList, at.listFailure});
    if (at.git.kind == WorkTreeFound::refused || at.git.kind == WorkTreeFound::gitMissing)
        return reportGitProblem(at.git, joined(at.place.shownAs.empty() ? at.place.openAs : at.place.shownAs, ".git"));
    if (at.git.tree != nullptr)
        return gitDirectory(GitPlace{at.top, at.belowFrom, at.place.openAs, at.place.shownAs, at.place.absolute,
                                     at.git.tree, false, at.place.editorConfigsAbove},
                            added);
    levels.push_back(Level{directory});
    return true;
}

bool NameWalk::gitDirectory(const GitPlace& at, std::uint64_t* added)
{
    int failure = 0;
    const bool asked = settings_.format != Format::randveeg;
    const bool listedAttributes = asked && at.tree->attributesMaySayOfTracked();
    // What git's configuration does to the line ends of text, with the
    // attributes, and where no attribute says anything; git's whitespace
    // rules where no attribute names them, the same for every file of the
    // tree.
    const GitCheckout checkout = asked ? at.tree->checkout() : GitCheckout{};
    const RuleSay unattributed = checkout.unattributed();
    const RuleSay whitespace = asked ? at.tree->whitespaceSay() : RuleSay{};
    const std::unique_ptr<GitFiles> files =
        at.ignored ? GitFiles::startIgnored(at.openAs, at.absolute, at.tree->gitDirectory(),
                                            at.tree->namePatternsAbove(placeBelow(at.tree->top(), at.absolute)),
                                            listedAttributes, checkout, &failure)
                   : GitFiles::start(at.openAs, at.absolute, listedAttributes, checkout,
                                     asked ? editorConfig_.fileName() : std::string(), at.tree->indexPaths(),
                                     placeBelow(at.tree->top(), at.absolute), &failure);
    if (files == nullptr)
        return reportGitProblem(WorkTreeFound{WorkTreeFound::gitMissing, nullptr, std::strerror(failure)},
                                joined(at.shownAs.empty() ? at.openAs : at.shownAs, ".git"));
    run_.allowWorkers(walk_.checksInWorkTrees);
    const WorkTree& tree = *at.tree;
    const std::string fromTop = placeBelow(tree.top(), at.absolute);
    GitAttributes* attributes = nullptr;
    bool attributesFailed = false;
    // The rules of the directory the last file lay in, asked once for its files.
    std::string lastDirectory = "/";
    DirectoryRules rules;
    bool attributesKnown = false;  // rules.attributesMaySay, for the directory
    // Whether an attributes file may name `whitespace` for the directory,
    // which git's listing does not carry: its tracked files are asked too.
    bool whitespaceHere = false;
    bool whitespaceKnown = false;
    // What the directory's .editorconfig files say of each file, judged on
    // the file's check.
    std::shared_ptr<const DirectorySay> editorConfigSay;
    // The .editorconfig files of each directory git lists files in, by its
    // path below the one listed ("" or "a/b/"): its parent's and its own,
    // read through the directory opened below the walk's top.
    std::unordered_map<std::string, EditorConfigs> configsOf;
    const std::string belowTop = joined(at.shownAs, "").substr(at.belowFrom);
    const auto editorConfigsAt = [&](const std::string& place) {
        std::vector<std::string> unknown;
        for (std::string up = place;; up = parentPlace(up)) {
            if (configsOf.contains(up)) break;
            unknown.push_back(up);
            if (up.empty()) break;
        }
        for (auto down = unknown.rbegin(); down != unknown.rend(); ++down) {
            const std::string& here = *down;
            const EditorConfigs& parent = here.empty() ? at.editorConfigsAbove : configsOf[parentPlace(here)];
            // Most directories hold none: the listing for what git may not
            // track read most directories and tells, else one look does,
            // and only where there is one is the directory opened to read
            // it through.
            const std::string opened = belowTop + here;
            std::shared_ptr<const EditorConfigFile> own;
            const std::optional<bool> noted = files->holdsNoted(here);
            const int file = noted == false ? -1
                                            : openBelow(at.top->fd, (opened + editorConfig_.fileName()).c_str(),
                                                        O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
            if (noted != false && (file >= 0 || (errno != ENOENT && errno != ENOTDIR))) {
                if (file >= 0) close(file);
                const int fd = opened.empty() ? openat(at.top->fd, ".", directoryFlags)
                                              : openBelow(at.top->fd, opened.c_str(), directoryFlags);
                if (fd >= 0) {
                    own = editorConfig_.readIn(fd);
                    close(fd);
                }
            }
            const std::string absolute =
                here.empty() ? at.absolute : joined(at.absolute, here.substr(0, here.size() - 1));
            configsOf[here] = EditorConfig::joined(parent, std::move(own), absolute);
        }
        return configsOf[place];
    };
    std::unordered_set<std::string> repositoriesWalked;
    GitFile file;
    while (files->next(&file)) {
        if (file.kind == GitFile::link) continue;
        // --exclude matches each path from the top of the walk, and the
        // directories it lies in, as a walk would meet them.
        if (!excludes_.empty() && excludedBelow(belowTop, file.path, file.kind == GitFile::repository)) continue;
        if (file.kind == GitFile::repository) {
            // A submodule that git also finds as a repository it does not
            // track (named, a directory git ignores lists both) is walked once.
            if (!repositoriesWalked.insert(file.path).second) continue;
            const std::size_t slash = file.path.rfind('/');
            const EditorConfigs above =
                asked ? editorConfigsAt(slash == std::string::npos ? "" : file.path.substr(0, slash + 1)) : nullptr;
            if (!innerRepository(at, file.path, above, added)) return false;
            continue;
        }
        const std::size_t slash = file.path.rfind('/');
        const std::string_view name =
            slash == std::string::npos ? std::string_view(file.path) : std::string_view(file.path).substr(slash + 1);
        // A file that --fix (this run or another) is writing beside its
        // original is no file of the tree.
        if (isReplacementName(name)) continue;
        const std::string_view inDirectory =
            std::string_view(file.path).substr(0, slash == std::string::npos ? 0 : slash + 1);
        if (inDirectory != lastDirectory) {
            lastDirectory = inDirectory;
            const std::string& directory = lastDirectory;
            // Asked only of a file whose attributes did not come with it.
            attributesKnown = false;
            whitespaceKnown = false;
            const EditorConfigs configs = asked ? editorConfigsAt(directory) : nullptr;
            rules.editorConfigs = EditorConfig::mayApply(configs);
            editorConfigSay =
                rules.editorConfigs
                    ? std::make_shared<const EditorConfigSay>(
                          configs, directory.empty() ? at.absolute : joined(at.absolute, directory.substr(0, slash)))
                    : nullptr;
        }
        FileJob job{joined(at.shownAs, file.path), false};
        job.walkTop = at.top;
        job.belowFrom = at.belowFrom;
        job.listedByGit = true;
        if (asked) {
            // A tracked file's attributes came with it; those of a file git
            // does not track are asked, where an attributes file may say.
            std::shared_ptr<const SayToCome> coming;
            if (!file.attributes && !attributesKnown) {
                rules.attributesMaySay = tree.attributesMaySay(fromTop + lastDirectory);
                attributesKnown = true;
            }
            if (file.attributes && !whitespaceKnown) {
                whitespaceHere = tree.whitespaceMaySay(fromTop + lastDirectory);
                whitespaceKnown = true;
            }
            const bool asking = file.attributes ? whitespaceHere : rules.attributesMaySay;
            if (asking && attributes == nullptr && !attributesFailed) {
                // Few files ask where the listing carries the attributes,
                // unless an attributes file names `whitespace`.
                const bool few = files->carriesAttributes() && !tree.whitespaceAttributes();
                asking_.push_back(
                    GitAttributes::start(tree.top(), checkout, few, tree.coreWhitespaceValue(), &failure));
                attributes = asking_.back().get();
                attributesFailed = attributes == nullptr;
                if (attributesFailed) asking_.pop_back();
            }
            if (asking && attributes != nullptr) coming = attributes->ask(fromTop + file.path);
            // git's whitespace rules, which git's listing does not carry:
            // core.whitespace or git's default (where an attributes file
            // may name `whitespace`, the file is asked instead).
            RuleSay git = sayFrom({whitespace, unattributed});
            if (file.attributes) {
                RuleSay listed = *file.attributes;
                listed.trailingBlanks = whitespace.trailingBlanks;
                listed.blankAtEof = whitespace.blankAtEof;
                git = listed;
            }
            job.rules = FileRules(walk_.commandLine, git, std::move(coming), editorConfigSay, walk_.defaults);
        }
        if (!add(std::move(job), added)) return false;
    }
    if (attributes != nullptr) attributes->endQuestions();
    if (breakTaken()) return false;
    std::string said;
    if (!files->finish(&said))
        return reportFailure(joined(at.shownAs.empty() ? at.openAs : at.shownAs, ".git"),
                             Problem{Problem::gitRefused, 0, said});
    return true;
}

bool NameWalk::excludedBelow(const std::string& belowTop, const std::string& path, bool directory)
{
    // The directories below the listed one, as far as the last one asked.
    const std::size_t slash = path.rfind('/');
    std::string parent = belowTop;
    if (slash != std::string::npos) parent.append(path, 0, slash);
    if (parent != excludedParent_) {
        excludedParent_ = std::move(parent);
        parentExcluded_ = false;
        for (std::size_t at = path.find('/'); at != std::string::npos && at <= slash && !parentExcluded_;
             at = path.find('/', at + 1))
            parentExcluded_ = excludes_.excludes(belowTop + path.substr(0, at), true);
    }
    return parentExcluded_ || excludes_.excludes(belowTop + path, directory);
}

bool NameWalk::innerRepository(const GitPlace& at, const std::string& path, const EditorConfigs& above,
                               std::uint64_t* added)
{
    // A submodule not checked out has no files to check, nor a .git.
    const std::string openAs = joined(at.openAs, path);
    struct stat st;
    if (lstat(joined(openAs, ".git").c_str(), &st) != 0) return true;
    const std::string absolute = joined(at.absolute, path);
    const WorkTreeFound found = WorkTree::find(absolute);
    if (found.kind == WorkTreeFound::refused)
        return reportGitProblem(found, joined(joined(at.shownAs.empty() ? at.openAs : at.shownAs, path), ".git"));
    // Its files are its own work tree's: git's answer for another top
    // (a .git that is no repository) leaves it out, as git does.
    if (found.tree == nullptr || found.tree->top() != absolute + "/") return true;
    return gitDirectory(
        GitPlace{at.top, at.belowFrom, openAs, joined(at.shownAs, path), absolute, found.tree, false, above}, added);
}

bool NameWalk::list(WalkDirectory& directory, bool byTheWalk)
{
    // Out of descriptors, only the walk waits for a check to give one back:
    // a listing ahead of it leaves the directory to it.
    const int fd = openWaiting(byTheWalk ? descriptors_ : nullptr, run_, [&] {
        return directory.belowTop.empty() ? openat(directory.top->fd, ".", directoryFlags)
                                          : openBelow(directory.top->fd, directory.belowTop.c_str(), directoryFlags);
    });
    if (fd < 0 && !byTheWalk && (errno == EMFILE || errno == ENFILE)) return false;
    if (fd < 0) {
        // Listed as a directory, it has become a link or a file since.
        if (!directory.belowTop.empty() && (errno == ELOOP || errno == ENOTDIR)) directory.gone = true;
        else directory.listFailure = errno;
        return true;
    }
    // Its .editorconfig, where it holds one, through its own descriptor:
    // no path, no link followed, no look where the listing shows none.
    const auto readOwnEditorConfig = [&](int open) {
        if (settings_.format == Format::randveeg) return;
        for (const WalkEntry& entry : directory.entries)
            if (entry.type == DT_REG && entry.name == editorConfig_.fileName())
                directory.ownEditorConfig = editorConfig_.readIn(open);
    };
    if (const int failed = listEntries(fd, &directory.entries, readOwnEditorConfig); failed != 0) {
        directory.entries.clear();
        directory.listFailure = failed;
        return true;
    }
    directory.holdsGit = std::erase_if(directory.entries, [](const WalkEntry& entry) {
                             return entry.name == ".git";
                         }) != 0;
    std::erase_if(directory.entries, [](const WalkEntry& entry) {
        // Links are not followed: a walk stays inside the tree it was
        // given. A file that --fix, of this run or another, is writing
        // beside its original is no file of the tree.
        return (entry.type != DT_DIR && entry.type != DT_REG) || isReplacementName(entry.name);
    });
    for (WalkEntry& entry : directory.entries) {
        if (entry.type != DT_DIR) continue;
        entry.directory = std::make_shared<WalkDirectory>(directory.top, directory.belowTop + entry.name + "/");
        entry.directory->belowFrom = directory.belowFrom;
    }
    return true;
}

void NameWalk::judge(WalkDirectory& directory)
{
    if (directory.gone || directory.listFailure != 0) return;
    // A directory that holds a .git is the top of a work tree of its own:
    // git lists its files.
    Place& at = directory.place;
    if (directory.holdsGit && !at.absolute.empty()) {
        directory.git = WorkTree::find(at.absolute);
        if (directory.git.tree != nullptr && directory.git.tree->top() != at.absolute + "/") directory.git = {};
        if (directory.git.kind != WorkTreeFound::none) return;
    }
    const bool asked = settings_.format != Format::randveeg;
    const EditorConfigs editorConfigs =
        EditorConfig::joined(at.editorConfigsAbove, directory.ownEditorConfig, at.absolute);
    const bool editorConfigsSay = asked && EditorConfig::mayApply(editorConfigs);
    // --exclude matches each entry's path from the top of the walk.
    std::string fromWalkTop = directory.belowTop;
    for (WalkEntry& entry : directory.entries) {
        const bool isDirectory = entry.directory != nullptr;
        const std::string shown = joined(at.shownAs, entry.name);
        if (!excludes_.empty()) {
            fromWalkTop.resize(directory.belowTop.size());
            fromWalkTop += entry.name;
            if (excludes_.excludes(fromWalkTop, isDirectory)) continue;
        }
        if (isDirectory) {
            entry.kept = true;
            entry.directory->place = Place{joined(at.openAs, entry.name), shown,
                                           at.absolute.empty() ? "" : joined(at.absolute, entry.name), editorConfigs};
            directory.items.push_back(WalkDirectory::Item{FileJob{}, entry.directory});
            continue;
        }
        FileJob job{shown, false};
        if (asked) {
            const RuleSay editorConfig =
                editorConfigsSay ? EditorConfig::rules(editorConfigs, at.absolute, entry.name) : RuleSay{};
            job.rules = rulesFrom({walk_.commandLine, editorConfig, walk_.defaults});
        }
        job.walkTop = directory.top;
        job.belowFrom = directory.belowFrom;
        directory.items.push_back(WalkDirectory::Item{std::move(job), nullptr});
    }
}
