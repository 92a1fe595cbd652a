#include "linter/lint_run.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>

#include "linter/break_watch.h"
#include "linter/descriptor_wait.h"
#include "linter/file/file_check.h"
#include "linter/file/randveeg_format.h"
#include "linter/fix/fix_file.h"
#include "linter/formats/reports.h"
#include "linter/formats/rules_line.h"
#include "linter/options.h"
#include "linter/ordered_run.h"
#include "linter/output.h"
#include "linter/own_descriptors.h"
#include "linter/texts.h"
#include "linter/rules/git_changes.h"
#include "linter/rules/git_process.h"
#include "linter/rules/paths.h"
#include "linter/rules/work_tree.h"
#include "linter/system_calls.h"
#include "linter/walk/walk.h"
#include "platform/breaks.h"
#include "platform/posix/open_below.h"

namespace {

bool colourWanted(ColourWhen when)
{
    if (when != ColourWhen::automatic) return when == ColourWhen::always;
    const char* noColour = std::getenv("NO_COLOR");
    const char* terminal = std::getenv("TERM");
    return isatty(STDOUT_FILENO) && (noColour == nullptr || noColour[0] == '\0') &&
           (terminal == nullptr || std::strcmp(terminal, "dumb") != 0);
}

unsigned usableCpus()
{
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) return 1;
    const int count = CPU_COUNT(&cpus);
    return count > 0 ? static_cast<unsigned>(count) : 1;
}

// Threads that list directories ahead of the walk, beside `jobs` checks:
// one walking thread keeps up with about four checks of small files.
unsigned listersBeside(unsigned jobs)
{
    return jobs > 1 ? std::min(jobs / 2, 8U) : 0;
}

// As many checks as leave a CPU to each thread that lists beside them (10
// and 5 on 15 CPUs), and two at least where there are two: a check and a
// listing thread per CPU beyond that only take turns with each other, and
// on a tree of small files 15 checks and 7 listing threads were slower
// than 10 and 5.
unsigned checksForCpus(unsigned cpus)
{
    unsigned checks = 1;
    while (checks + 1 + listersBeside(checks + 1) <= cpus) ++checks;
    return std::max(checks, std::min(cpus, 2U));
}

// The descriptors open now; 3 when they cannot be counted.
unsigned openDescriptors()
{
    DIR* list = opendir("/proc/self/fd");
    if (list == nullptr) return 3;
    unsigned count = 0;
    while (const dirent* entry = readdir(list))
        if (entry->d_name[0] != '.') ++count;
    closedir(list);
    return count > 0 ? count - 1 : 0;  // the listing's own
}

// As many checks at a time as the limit on open files leaves room for. A
// check holds one descriptor at a time (the engine closes the file before
// it opens it again for its scan), two while the parts of a name are opened
// one by one where openat2 is missing. Beside them: what is open now, the
// walk's top and the directories its listers list, the pipes of the gits
// a work tree runs.
unsigned checksThatFit(unsigned wanted)
{
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return wanted;
    constexpr rlim_t perCheck = 2;
    const rlim_t reserved = openDescriptors() + 8 + 2 * listersBeside(wanted);
    if (limit.rlim_cur < reserved + perCheck) return 1;
    return static_cast<unsigned>(std::min<rlim_t>(wanted, (limit.rlim_cur - reserved) / perCheck));
}

// Whether a walked file is still a regular file below its walk's top,
// looked at without following a link.
bool isFileBelow(int top, const FileJob& job)
{
    const int fd = openBelow(top, job.name.c_str() + job.belowFrom, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_PATH);
    if (fd < 0) return errno != ENOENT && errno != ENOTDIR && errno != ELOOP;
    struct stat st;
    const bool regular = fstat(fd, &st) != 0 || S_ISREG(st.st_mode);
    close(fd);
    return regular;
}

// Opens the check's files as a check of this program does: a walked file
// below its walk's top, without following a link, and out of descriptors
// it waits for one.
FileTally checkOne(FileJob& job, const CheckSettings& settings, DescriptorWait& descriptors, bool fix,
                   ReportBuffers& to, const std::function<void()>& wrote)
{
    // What git says of its attributes, waited for before the check holds a descriptor.
    job.rules.settle(lastPart(job.name));
    job.rules.hardBreaks = hasExtension(job.shown(), settings.markdownExtensions);
    const DescriptorWait::Running running(descriptors);
    ThreadOpenRules rules;
    if (job.walkTop != nullptr) {
        OwnDescriptorTable* own = ownDescriptorTable();
        rules.walkTop = own != nullptr ? own->topOf(job.walkTop) : job.walkTop->fd;
        if (rules.walkTop < 0) rules.walkTopFailure = errno;
        rules.walkPrefix = std::string_view(job.name).substr(0, job.belowFrom);
    }
    // A file that git lists and that is gone: nothing to check.
    const auto gone = [&job, &rules] { return job.listedByGit && rules.walkTop >= 0 && !isFileBelow(rules.walkTop, job); };
    // The rules are final now: --show-rules prints them, in the run's order.
    if (settings.showRules) {
        FileTally shown;
        if (gone()) shown.status = FileStatus::gone;
        else appendRulesLine(to.out, job.shown(), job.rules, settings.format, settings.utf8);
        return shown;
    }
    rules.waitForDescriptor = [&descriptors] { return descriptors.wait(true); };
    rules.reuseOpenStatus = true;
    setThreadOpenRules(&rules);
    FileTally tally;
    try {
        tally = settings.format == Format::randveeg ? checkAsRandveeg(job, to, wrote)
                                                    : checkFile(job, settings, to, wrote);
        if (fix) mendFile(job, settings, tally, to, job.judged.get());
    } catch (const std::bad_alloc&) {
        // The file's report so far goes; its error stands in its place.
        to.out.clear();
        to.err.clear();
        to.held.clear();
        to.opened = false;
        tally = reportProblem(job, settings, to, Problem{Problem::noMemory});
    }
    setThreadOpenRules(nullptr);
    if (tally.status == FileStatus::error && gone()) {
        // Listed by git from its index, the file is gone from the work
        // tree, or is a link or a directory there now: nothing to check.
        to.out.clear();
        to.err.clear();
        tally = FileTally{};
        tally.status = FileStatus::gone;
    }
    return tally;
}

// The run a break must wake, while there is one: requestBreak calls
// wakeTheRun on the break watch's thread, or on a worker whose output
// failed.
struct BreakTarget {
    std::mutex mutex;
    OrderedRun* run = nullptr;
    void wake()
    {
        const std::lock_guard<std::mutex> held(mutex);
        if (run != nullptr) run->wake();
    }
    void set(OrderedRun* to)
    {
        const std::lock_guard<std::mutex> held(mutex);
        run = to;
    }
};

BreakTarget breakTarget;

void wakeTheRun()
{
    breakTarget.wake();
}

int writeError(int error)
{
    std::fprintf(stderr, "randveeg-check: %s: %s\n", tr("write error"), std::strerror(error));
    return 2;
}

// --changed and --cached: what changed, asked of git before anything is
// checked; nothing, after an error has been told, when git cannot say.
std::optional<Changes> changesAsked(const Options& options)
{
    ChangeQuestion question;
    question.cached = options.cached;
    if (options.changed) question.revision = *options.changed;
    std::string failure;
    std::optional<Changes> changes = changesAround("", question, &failure);
    if (!changes) {
        const char* since = options.cached ? "HEAD" : question.revision.c_str();
        std::fprintf(stderr, "randveeg-check: %s\n",
                     formatted(tr("cannot tell what changed since '%s': %s"), since, failure.c_str()).c_str());
    }
    return changes;
}

// `--changed REV`, with a space, takes REV for a path: where no such path
// is there and git knows REV as a commit, the hint of --changed=REV.
void hintChangedRevisions(const Options& options)
{
    if (!options.changedBare) return;
    for (const std::string& path : options.paths) {
        struct stat st;
        if (path.empty() || path[0] == '-' || lstat(path.c_str(), &st) == 0 || errno != ENOENT) continue;
        int failure = 0;
        const std::unique_ptr<GitProcess> git = GitProcess::start(
            {"rev-parse", "--verify", "--quiet", "--end-of-options", path + "^{commit}"}, "", false, &failure);
        if (git == nullptr) continue;
        // Read to its end: a git whose output is closed dies of the pipe.
        char name[128];
        while (git->read(name, sizeof name) > 0) {
        }
        if (!git->finish()) continue;
        std::fprintf(stderr, "randveeg-check: %s\n",
                     formatted(tr("hint: '%s' is a revision, not a path: --changed takes its revision after '=', "
                                  "as in --changed=%s"),
                               path.c_str(), path.c_str())
                         .c_str());
    }
}

// A run started without descriptor 0, 1 or 2 has /dev/null hold it,
// opened the other way round, so that what is read or written there still
// fails as on a closed descriptor (EBADF), with the same messages: a file
// the run opens never takes that number, where a report written to
// standard output meanwhile would land in it (the copy that --fix writes).
void holdStandardDescriptors()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // An open takes the lowest number free: this one, as the ones
        // before it are open by now.
        if (open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) < 0) return;
    }
}

int exitStatus(const RunTotals& totals)
{
    if (totals.errors != 0 || totals.fixFailures != 0) return 2;
    return totals.findings != 0 || totals.findingsCut ? 1 : 0;
}

}  // namespace

int checkRun(int argumentCount, char* arguments[])
{
    holdStandardDescriptors();
    const bool utf8 = startMessages();
    const std::optional<Options> options = parseOptions(argumentCount, arguments);
    if (!options) return 2;
    if (options->help || options->version) {
        if (options->help) printHelp("randveeg-check");
        else printVersion();
        // As GNU programs do: what could not be written is an error.
        if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) return writeError(errno);
        return 0;
    }

    // A reader that goes away, and a file past the limit on its size, are
    // told by the write's result; the engine's blocks of each file are
    // taken from and given back to the thread's heap rather than mapped and
    // unmapped per file.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);

    std::optional<Changes> changes;
    // What git makes of the current directory, which the changed files'
    // rules ask: found while git diff runs, which takes longer.
    const std::string here = options->changed || options->cached ? resolvedPath(".") : std::string();
    std::optional<WorkTreeFound> hereFound;
    if (options->changed || options->cached) {
        std::jthread ahead;
        if (!here.empty() && gitPlacer(here)) ahead = std::jthread([&] { hereFound = WorkTree::find(here); });
        changes = changesAsked(*options);
        if (!changes) return 2;
    }

    const std::unique_ptr<Report> report =
        makeReport(options->format, ReportStyle{colourWanted(options->colour), utf8, !isatty(STDOUT_FILENO),
                                                options->githubLevel, RANDVEEG_VERSION});
    const CheckSettings settings{options->format, report.get(), utf8, options->showRules, options->markdownExtensions};
    Output out(STDOUT_FILENO);
    Output err(STDERR_FILENO);
    // A document's head goes first; the files' parts held back go after
    // them, between the report's last words.
    HeldBack held(report != nullptr && report->holdsBack() && !options->showRules);
    if (report != nullptr && !options->showRules) {
        std::string head;
        report->begin(head);
        if (!head.empty()) out.write(head);
        out.dropFirst(report->separator());
    }

    setBreakWake(wakeTheRun);
    BreakWatch breaks;
    RunTotals totals;
    {
        DescriptorWait descriptors;
        const unsigned jobs = options->jobs != 0 ? options->jobs : checksThatFit(checksForCpus(usableCpus()));
        // Where git lists the files, the threads that would list the
        // directories check instead; -j stays as it is asked.
        const unsigned checksInWorkTrees =
            options->jobs != 0 ? jobs : checksThatFit(checksForCpus(usableCpus()) + listersBeside(jobs));
        const WalkSettings walkSettings{options->rules, options->excludes, options->stdinPath, listersBeside(jobs),
                                        checksInWorkTrees, options->defaults};
        OrderedRun run(jobs,
                       [&settings, &descriptors, fix = options->fix](FileJob& job, ReportBuffers& to,
                                                                     const std::function<void()>& wrote) {
                           return checkOne(job, settings, descriptors, fix, to, wrote);
                       },
                       out, err, &held);
        breakTarget.set(&run);
        NameWalk walk(settings, walkSettings, run, &descriptors);
        if (hereFound) walk.foundAhead(here, std::move(*hereFound));
        if (changes) {
            walk.changedFiles(*changes, options->paths);
        } else if (options->namesFrom) {
            walk.namesFrom(*options->namesFrom);
        } else if (options->paths.empty()) {
            walk.path(".", "");
        } else {
            for (const std::string& path : options->paths)
                if (!walk.path(path, path)) break;
        }
        walk.done();
        totals = run.finish();
        breakTarget.set(nullptr);
    }
    if (breaks.signal() == 0) hintChangedRevisions(*options);
    // After a break the run ends by its signal, and writes no more; but a
    // document whose every element is a line is closed first, so that what
    // it holds stays readable.
    const bool broken = breaks.signal() != 0;
    if (broken && (report == nullptr || !report->closedAfterABreak())) breaks.endBySignal();

    // --show-rules prints its lines alone: no document around them, no summary.
    if (report != nullptr && !options->showRules) {
        std::string before;
        std::string after;
        report->end(before, after, RunEnd{totals, !options->quiet, exitStatus(totals) == 2 || broken});
        const auto write = [&out, broken](std::string_view bytes) { return out.write(bytes, broken); };
        // What was held back may be lost (a full disk): the document is
        // closed all the same, and the run reports the write error.
        if (write(before)) {
            held.pass(write, report->separator());
            write(after);
        }
    }
    breaks.endBySignal();
    if (out.error() != 0) return writeError(out.error());
    if (held.error() != 0) return writeError(held.error());
    return exitStatus(totals);
}
