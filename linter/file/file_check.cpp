#include "linter/file/file_check.h"

#include "checker/engine/examine.h"
#include "linter/file/engine_record.h"
#include "linter/file/line_pass.h"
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

Problem readProblem(const PassOutcome& outcome)
{
    return Problem{Problem::cannotRead, outcome.error};
}

// The verdicts on a file's census: false when it is no text to list.
bool judged(const FileCensus& census, FileReport& report)
{
    if (census.outcome.result == PassOutcome::failed) report.problem(readProblem(census.outcome));
    if (census.outcome.result != PassOutcome::done || census.size == 0) return false;
    if (census.holdsNul || lineEndsTooRare(census.size, census.lineEnds)) {
        report.notText(census.holdsNul);
        return false;
    }
    return true;
}

// The listing of the open file, from `fromLine` on.
void listFile(PassFile& file, const ListSettings& settings, FileReport& report)
{
    const PassOutcome listed = file.listLines(settings, report.finder());
    if (listed.result == PassOutcome::failed) report.problem(readProblem(listed));
}

// The whole file read by the checker itself: census, verdicts, listing.
LineEndTally checkOnOwnPasses(const FileJob& job, const CheckSettings& settings, FileReport& report)
{
    PassFile file(job.name.c_str());
    if (const std::optional<Problem> refusal = file.refusal()) {
        report.problem(*refusal);
        return {};
    }
    const FileCensus census = file.takeCensus();
    if (judged(census, report)) listFile(file, ListSettings{settings.expected, census.lineEnds, 1}, report);
    return census.lineEnds;
}

// After the engine's census: the lines listed by the checker itself, from
// `fromLine` on, each at its real number, in the very file the engine
// counted. Where the engine refused the file for mixed line ends, its counts
// give the verdicts; where it cut a line, its line numbers count the pieces
// from there on.
void listAfterEngine(const FileJob& job, const EngineRecord& record, std::optional<LineEnd> expected,
                     std::uint64_t fromLine, FileReport& report)
{
    PassFile file(job.name.c_str(), &record.file);
    if (const std::optional<Problem> refusal = file.refusal()) {
        report.problem(*refusal);
        return;
    }
    listFile(file, ListSettings{expected, record.census.lineEnds, fromLine}, report);
}

// CR LF line ends: the engine's census and scan, with the checker's own
// listing where a linter's answer differs from randveeg's.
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
    case EngineRecord::mixedLineEnds:
        if (judged(record.census, report)) listAfterEngine(job, record, settings.expected, 1, report);
        break;
    case EngineRecord::scanned:
        if (record.firstCut != 0) listAfterEngine(job, record, LineEnd::crlf, record.firstCut, report);
        break;
    }
    return record.census.lineEnds;
}

}  // namespace

FileTally checkFile(const FileJob& job, const CheckSettings& settings, ReportBuffers& to,
                    const std::function<void()>& wrote)
{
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
