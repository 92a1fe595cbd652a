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

    // The file's line ends, as its census counted them.
    void counted(const LineEndTally& lineEnds) { tally_.lineEnds = lineEnds; }

    FileTally done()
    {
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

// What the checker's own passes do, after the engine or in its place.
struct OwnPasses {
    std::optional<LineEnd> expected;
    // The engine's census, handed on; nullptr: the passes take their own.
    const FileCensus* census = nullptr;
    // The engine accepted the file: its verdicts are not given again.
    bool accepted = false;
    // The file the engine counted: only that one is listed.
    const FileIdentity* sameAs = nullptr;
    // The first line whose findings are not reported yet.
    std::uint64_t fromLine = 1;
};

// CR LF line ends: the engine's census and scan; and what is left for the
// checker's own passes where a linter's answer differs from randveeg's.
// Where the line ends are mixed, or in a file in which the engine had to
// cut a line, the line numbers must be the file's own: the engine's count
// the pieces of a long line as lines.
std::optional<OwnPasses> checkOnEngine(const char* name, EngineRecord& record, FileReport& report)
{
    record.found = report.finder();
    const CheckSink sink = recordingSink(&record);
    examineFile(name, &sink);
    report.counted(record.census.lineEnds);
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
    case EngineRecord::streamOpenFailed:
        // The engine does not tell why: the checker's own open, of the
        // file the census counted only, does. It gives the system's reason,
        // or a change of the file; or, when it goes through, the listing
        // the engine could not make.
        return OwnPasses{LineEnd::crlf, &record.census, true, &record.file, 1};
    case EngineRecord::emptyFile: break;
    case EngineRecord::lineEndsTooRare: report.notText(false); break;
    case EngineRecord::mixedLineEnds: return OwnPasses{LineEnd::crlf, &record.census, false, &record.file, 1};
    case EngineRecord::scanned:
        if (record.firstCut != 0)
            return OwnPasses{LineEnd::crlf, &record.census, true, &record.file, record.firstCut};
        break;
    }
    return std::nullopt;
}

// The checker's own passes: a census unless the engine's is handed on, the
// verdicts unless the engine gave them, the listing.
void checkOnOwnPasses(const char* name, const OwnPasses& passes, FileReport& report)
{
    PassFile file(name, passes.sameAs);
    if (const std::optional<Problem> refusal = file.refusal()) {
        report.problem(*refusal);
        return;
    }
    const FileCensus census = passes.census != nullptr ? *passes.census : file.takeCensus();
    report.counted(census.lineEnds);
    if (!passes.accepted && !judged(census, report)) return;
    const PassOutcome listed =
        file.listLines(ListSettings{passes.expected, census.lineEnds, passes.fromLine}, report.finder());
    if (listed.result == PassOutcome::failed) report.problem(readProblem(listed));
}

}  // namespace

FileTally checkFile(const FileJob& job, const CheckSettings& settings, ReportBuffers& to,
                    const std::function<void()>& wrote)
{
    FileReport report(job, settings, to, wrote);
    EngineRecord record;
    std::optional<OwnPasses> own = OwnPasses{settings.expected};
    if (settings.expected == LineEnd::crlf) own = checkOnEngine(job.name.c_str(), record, report);
    if (own) checkOnOwnPasses(job.name.c_str(), *own, report);
    return report.done();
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
