#include "linter/file/file_check.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "checker/engine/examine.h"
#include "linter/file/engine_record.h"
#include "linter/file/line_pass.h"
#include "linter/file/randveeg_format.h"
#include "linter/formats/shown_text.h"
#include "linter/texts.h"

namespace {

// The file as it is being reported: its findings go to the format and are
// tallied as they come.
class FileReport {
public:
    FileReport(const FileJob& job, const CheckSettings& settings, ReportBuffers& to,
               const std::function<void()>& wrote)
        : job_(job), settings_(settings), to_(to), wrote_(wrote)
    {
    }

    void found(const Finding& finding)
    {
        tally_.status = FileStatus::findings;
        ++tally_.findings;
        if (finding.kind == FindingKind::trailingBlanks) tally_.blanks += finding.blanks;
        settings_.report->finding(to_, job_.name, finding);
        wrote_();
    }

    void notText(bool holdsNul)
    {
        if (!job_.named) {
            tally_.status = FileStatus::skipped;
            return;
        }
        Finding finding{FindingKind::notText};
        finding.holdsNul = holdsNul;
        found(finding);
        tally_.status = FileStatus::notText;
    }

    void problem(const Problem& problem)
    {
        tally_.status = FileStatus::error;
        settings_.report->problem(to_, job_.name, problem);
    }

    FileTally done(const LineEndTally& lineEnds)
    {
        tally_.lineEnds = lineEnds;
        if (tally_.status != FileStatus::skipped) settings_.report->fileDone(to_, job_.name, tally_);
        return tally_;
    }

    std::function<void(const Finding&)> finder()
    {
        return [this](const Finding& finding) { found(finding); };
    }

private:
    const FileJob& job_;
    const CheckSettings& settings_;
    ReportBuffers& to_;
    const std::function<void()>& wrote_;
    FileTally tally_;
};

// An open descriptor, closed when it goes.
class OpenFile {
public:
    explicit OpenFile(const std::string& name) : fd_(open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY))
    {
        error_ = fd_ < 0 ? errno : 0;
        struct stat st;
        if (fd_ >= 0 && fstat(fd_, &st) != 0) error_ = errno;
        else if (fd_ >= 0 && !S_ISREG(st.st_mode)) notRegular_ = true;
    }
    ~OpenFile()
    {
        if (fd_ >= 0) close(fd_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int fd() const { return fd_; }
    // What keeps the file from being read, if anything.
    std::optional<Problem> refusal() const
    {
        if (error_ != 0) return Problem{Problem::cannotOpen, error_};
        if (notRegular_) return Problem{Problem::notRegular};
        return std::nullopt;
    }

private:
    int fd_;
    int error_ = 0;
    bool notRegular_ = false;
};

Problem readProblem(const PassOutcome& outcome)
{
    return Problem{Problem::cannotRead, outcome.error};
}

// The whole file read by the checker itself: census, verdicts, listing.
LineEndTally checkOnOwnPasses(const FileJob& job, const CheckSettings& settings, FileReport& report)
{
    const OpenFile file(job.name);
    if (const std::optional<Problem> refusal = file.refusal()) {
        report.problem(*refusal);
        return {};
    }
    const FileCensus census = takeCensus(file.fd());
    if (census.outcome.result == PassOutcome::failed) report.problem(readProblem(census.outcome));
    if (census.outcome.result != PassOutcome::done || census.size == 0) return census.lineEnds;
    if (census.holdsNul || lineEndsTooRare(census.size, census.lineEnds)) {
        report.notText(census.holdsNul);
        return census.lineEnds;
    }
    if (lseek(file.fd(), 0, SEEK_SET) != 0) {
        report.problem(readProblem({PassOutcome::failed, errno}));
        return census.lineEnds;
    }
    const PassOutcome listed =
        listLines(file.fd(), ListSettings{settings.expected, census.lineEnds, 1}, report.finder());
    if (listed.result == PassOutcome::failed) report.problem(readProblem(listed));
    return census.lineEnds;
}

// The lines from the first that the engine cut, read again, each at its
// real number: the engine's line numbers count a long line's pieces.
void listFromCut(const FileJob& job, const EngineRecord& record, FileReport& report)
{
    const OpenFile file(job.name);
    if (const std::optional<Problem> refusal = file.refusal()) {
        report.problem(*refusal);
        return;
    }
    const PassOutcome listed =
        listLines(file.fd(), ListSettings{LineEnd::crlf, record.lineEnds, record.firstCut}, report.finder());
    if (listed.result == PassOutcome::failed) report.problem(readProblem(listed));
}

// CR LF line ends: the engine's census and scan, with the checker's own
// passes where a linter's answer differs from randveeg's.
LineEndTally checkOnEngine(const FileJob& job, const CheckSettings& settings, FileReport& report)
{
    EngineRecord record;
    record.found = report.finder();
    const CheckSink sink = recordingSink(&record);
    examineFile(job.name.c_str(), &sink);
    switch (record.outcome) {
    case EngineRecord::none: break;
    case EngineRecord::openFailed:
    case EngineRecord::sizeFailed:
        report.problem(Problem{Problem::cannotOpen, static_cast<int>(record.rc)});
        break;
    case EngineRecord::readFailed:
        report.problem(readProblem({PassOutcome::failed, static_cast<int>(record.rc)}));
        break;
    case EngineRecord::noMemory: report.problem(Problem{Problem::noMemory}); break;
    case EngineRecord::streamOpenFailed: report.problem(Problem{Problem::changedWhileRead}); break;
    case EngineRecord::emptyFile: break;
    case EngineRecord::lineEndsTooRare: report.notText(false); break;
    // Where the line ends are mixed, or in a file in which the engine had
    // to cut a line, the line numbers must be the file's own.
    case EngineRecord::mixedLineEnds: return checkOnOwnPasses(job, settings, report);
    case EngineRecord::scanned:
        if (record.firstCut != 0) listFromCut(job, record, report);
        break;
    }
    return record.lineEnds;
}

}  // namespace

FileTally checkFile(const FileJob& job, const CheckSettings& settings, ReportBuffers& to,
                    const std::function<void()>& wrote)
{
    if (settings.format == Format::randveeg) {
        return checkAsRandveeg(job, to, wrote);
    }
    FileReport report(job, settings, to, wrote);
    const LineEndTally lineEnds = settings.expected == LineEnd::crlf ? checkOnEngine(job, settings, report)
                                                                    : checkOnOwnPasses(job, settings, report);
    return report.done(lineEnds);
}

FileTally reportProblem(const FileJob& job, const CheckSettings& settings, ReportBuffers& to,
                        const Problem& problem)
{
    FileTally tally;
    tally.status = FileStatus::error;
    if (settings.report == nullptr) {
        to.err += "randveeg-check: ";
        appendShown(to.err, job.name, settings.utf8);
        to.err += ": " + problemMessage(problem, true) + "\n";
        return tally;
    }
    settings.report->problem(to, job.name, problem);
    settings.report->fileDone(to, job.name, tally);
    return tally;
}
