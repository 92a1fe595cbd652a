#include "linter/file/file_check.h"

#include "checker/engine/examine.h"
#include "linter/file/engine_record.h"
#include "linter/file/formatting_helper.h"
#include "linter/file/line_pass.h"
#include "linter/file/thread_memory.h"
#include "linter/formats/shown_text.h"
#include "linter/texts.h"

namespace {

// A finding into the file's report, which the run may write out once it
// is long. Copied to a helper, which then reads nothing that the check
// writes as it goes on.
struct FindingFormat {
    Report* report;
    ReportBuffers* to;
    std::string_view file;
    const std::function<void()>* wrote;

    void operator()(const Finding& finding) const
    {
        report->finding(*to, file, finding);
        if (to->out.size() + to->err.size() + to->held.size() >= to->heardFrom) (*wrote)();
    }
};

// The file as it is being reported: its findings are tallied as they come
// and go to the format, on a spare core once there are many.
class FileReport {
public:
    FileReport(const FileJob& job, const CheckSettings& settings, ReportBuffers& to,
               const std::function<void()>& wrote)
        : job_(job), settings_(settings), to_(to), format_{settings.report, &to, job.shown(), &wrote}
    {
    }

    void found(const Finding& finding)
    {
        tally_.status = FileStatus::findings;
        ++tally_.findings;
        if (finding.kind == FindingKind::trailingBlanks) tally_.blanks += finding.blanks;
        if (helper_ != nullptr) return helper_->add(finding);
        format_(finding);
        if (tally_.findings == formattedHere && to_.spareCores != nullptr)
            helper_ = FormattingHelper::start(format_, *to_.spareCores);
    }

    // Binary, as git tells it: skipped wherever the name came from. It is
    // known from the census, before anything is listed.
    void binary(SkipReason why)
    {
        tally_ = FileTally{};
        tally_.status = FileStatus::skipped;
        tally_.skippedFor = why;
    }

    void problem(const Problem& problem)
    {
        tally_.status = FileStatus::error;
        formattedAll();
        settings_.report->problem(to_, job_.shown(), problem);
    }

    // The file's line ends, as its census counted them.
    void counted(const LineEndTally& lineEnds) { tally_.lineEnds = lineEnds; }
    // Blank lines at the end, of which --fix keeps the first `kept`.
    void blankLinesAtEnd(const Finding& finding, std::uint64_t kept)
    {
        tally_.blankLinesFound = true;
        tally_.blankLinesKept = kept;
        found(finding);
    }
    // The file the check read, the only one --fix may write.
    void readFrom(const FileIdentity& file)
    {
        tally_.readDevice = file.device;
        tally_.readInode = file.inode;
    }

    // Whether the findings are to come with their columns.
    bool columns() const { return settings_.report->columns(); }

    FileTally done()
    {
        formattedAll();
        settings_.report->fileDone(to_, job_.shown(), tally_);
        return tally_;
    }

    std::function<void(const Finding&)> finder()
    {
        return [this](const Finding& finding) { found(finding); };
    }

private:
    // A helper costs a thread's start, as much as formatting some hundred
    // findings: a file has it only once it has had these many.
    static constexpr std::uint64_t formattedHere = 1024;

    // Whatever follows the findings in the report waits for the last of them.
    void formattedAll()
    {
        if (helper_ == nullptr) return;
        const std::unique_ptr<FormattingHelper> helper = std::move(helper_);
        helper->finish();
    }

    const FileJob& job_;
    const CheckSettings& settings_;
    ReportBuffers& to_;
    const FindingFormat format_;
    FileTally tally_;
    // Declared last, so that it is gone first: it formats into to_.
    std::unique_ptr<FormattingHelper> helper_;
};

Problem readProblem(const PassOutcome& outcome)
{
    return Problem{Problem::cannotRead, outcome.error};
}

// A NUL byte makes a file binary, as for git, unless its attributes say
// it is text.
bool binaryByContents(const FileCensus& census, const PathRules& rules)
{
    return census.holdsNul && rules.contents != PathRules::Contents::text;
}

// The verdicts on a file's census: false when it is no text to list.
bool judged(const FileCensus& census, const PathRules& rules, FileReport& report)
{
    if (census.outcome.result == PassOutcome::failed) report.problem(readProblem(census.outcome));
    if (census.outcome.result != PassOutcome::done || census.size == 0) return false;
    if (binaryByContents(census, rules)) {
        report.binary(SkipReason::nulByte);
        return false;
    }
    return true;
}

// What the checker's own passes do, after the engine or in its place.
struct OwnPasses {
    const PathRules* rules;
    // The engine's census, handed on; nullptr: the passes take their own.
    const FileCensus* census = nullptr;
    // The engine accepted the file: its verdicts are not given again.
    bool accepted = false;
    // The file the engine counted: only that one is listed.
    const FileIdentity* sameAs = nullptr;
    // The first line whose findings are not reported yet.
    std::uint64_t fromLine = 1;
    // --changed: the only lines judged; nullptr: all.
    const LineSet* judged = nullptr;
    // --changed: what the change removed, where lines are judged.
    const std::vector<RemovedLines>* removed = nullptr;
};

// Whether the engine, randveeg's census and scan, answers what these rules
// ask: CR LF line ends and trailing blanks, as randveeg checks them.
bool engineServes(const PathRules& rules)
{
    return rules.lineEnds == LineEndRule::crlf && rules.trailingBlanks && !rules.blankAtEof && !rules.hardBreaks;
}

// Blank lines at the end of a file, after its other findings, as git
// reports them. Under --changed a finding only where the change made them
// more than they were (git diff --check), at the first of them alike.
void checkBlankTail(PassFile& file, const OwnPasses& passes, const FileCensus& census, const BlankTail& tail,
                    FileReport& report)
{
    if (tail.lines() == 0) return;
    std::uint64_t before = 0;
    if (passes.judged != nullptr) {
        static const std::vector<RemovedLines> none;
        OldBlankTail old(*passes.judged, passes.removed != nullptr ? *passes.removed : none);
        const PassOutcome read = file.oldBlankTail(old);
        if (read.result == PassOutcome::failed) report.problem(readProblem(read));
        if (read.result != PassOutcome::done) return;
        before = old.finish();
    }
    if (tail.lines() <= before) return;
    Finding finding{FindingKind::blankAtEof, tail.firstLine(census.lineEnds.crlf + census.lineEnds.lf)};
    finding.blankLines = tail.lines();
    if (report.columns()) finding.column = finding.endColumn = 1;
    report.blankLinesAtEnd(finding, before);
}

// The last line of a file the engine accepted has no line end: its last
// byte, but for a final end-of-file mark, is no LF, as the census counted
// it. Only its column makes the file to be read again, which must still be
// the one the engine read.
void checkFinalLineEnd(const char* name, const EngineRecord& record, FileReport& report)
{
    if (record.census.lastLineEnded) return;
    // Every line end of a file the engine accepts is a pair.
    const std::uint64_t lastLine = record.census.lineEnds.crlf + 1;
    if (!report.columns()) {
        report.found(Finding{FindingKind::noFinalLineEnd, lastLine});
        return;
    }
    PassFile file(name, &record.file);
    if (const std::optional<Problem> refusal = file.refusal()) {
        report.problem(*refusal);
        return;
    }
    // Its column is the last line's length: that line alone is listed.
    std::uint64_t lineStart = 0;
    PassOutcome listed = file.lastLineStart(record.census.size, &lineStart);
    if (listed.result == PassOutcome::done) {
        ListSettings settings{LineEnd::crlf, record.census.lineEnds, lastLine, false, true};
        settings.firstLine = lastLine;
        settings.columns = true;
        listed = file.listLines(settings, lineStart, report.finder());
    }
    if (listed.result == PassOutcome::failed) report.problem(readProblem(listed));
}

// A binary file is scanned all the same: what is found in it is dropped.
class EngineFindings final : public FindingTaker {
public:
    EngineFindings(const EngineRecord& record, FileReport& report)
        : record_(record), report_(report)
    {
    }

    void found(const Finding& finding) override
    {
        // The engine quotes each line whole: its columns are the format's
        // to count from the text. Its text ends at a NUL: a file that holds
        // one, binary or text by its attributes, is no file of its listing.
        if (!record_.census.holdsNul) report_.found(finding);
    }

private:
    const EngineRecord& record_;
    FileReport& report_;
};

// CR LF line ends: the engine's census and scan; and what is left for the
// checker's own passes where a linter's answer differs from randveeg's.
// Where the line ends are mixed, where randveeg finds them too rare, or in
// a file in which the engine had to cut a line, the line numbers must be
// the file's own: the engine's count the pieces of a long line as lines.
std::optional<OwnPasses> checkOnEngine(const char* name, const PathRules& rules, EngineRecord& record,
                                       FileReport& report)
{
    EngineFindings findings(record, report);
    record.findings = &findings;
    const CheckSink sink = recordingSink(&record, &threadMemory().engine);
    examineFile(name, &sink);
    record.findings = nullptr;  // the taker ends with this call; the record lives on
    report.counted(record.census.lineEnds);
    report.readFrom(record.file);
    const bool counted = record.outcome == EngineRecord::mixedLineEnds ||
                         record.outcome == EngineRecord::lineEndsTooRare ||
                         record.outcome == EngineRecord::streamOpenFailed || record.outcome == EngineRecord::scanned;
    if (counted && binaryByContents(record.census, rules)) {
        report.binary(SkipReason::nulByte);
        return std::nullopt;
    }
    // Text by its attributes, and a NUL in it: a NUL is text to the
    // checker's own listing.
    if (counted && record.census.holdsNul) return OwnPasses{&rules, &record.census, false, &record.file, 1};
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
        return OwnPasses{&rules, &record.census, true, &record.file, 1};
    case EngineRecord::emptyFile: break;
    case EngineRecord::lineEndsTooRare:
    case EngineRecord::mixedLineEnds: return OwnPasses{&rules, &record.census, false, &record.file, 1};
    case EngineRecord::scanned:
        if (record.firstCut != 0) return OwnPasses{&rules, &record.census, true, &record.file, record.firstCut};
        if (rules.finalLineEnd) checkFinalLineEnd(name, record, report);
        break;
    }
    return std::nullopt;
}

void listOwnLines(PassFile& file, const OwnPasses& passes, const FileCensus& census, FileReport& report);

// The checker's own passes: a census unless the engine's is handed on, the
// verdicts unless the engine gave them, the listing.
void checkOnOwnPasses(const char* name, const OwnPasses& passes, FileReport& report)
{
    PassFile file(name, passes.sameAs);
    if (const std::optional<Problem> refusal = file.refusal()) {
        report.problem(*refusal);
        return;
    }
    report.readFrom(file.identity());
    const bool nulMakesBinary = passes.rules->contents != PathRules::Contents::text;
    // The engine's census is handed on only where blank lines at the end
    // are no finding (engineServes).
    BlankTail tail;
    BlankTail* const counted = passes.rules->blankAtEof && passes.census == nullptr ? &tail : nullptr;
    const FileCensus census = passes.census != nullptr ? *passes.census : file.takeCensus(nulMakesBinary, counted);
    report.counted(census.lineEnds);
    if (!passes.accepted && !judged(census, *passes.rules, report)) return;
    listOwnLines(file, passes, census, report);
    if (counted != nullptr) checkBlankTail(file, passes, census, tail, report);
}

// The listing of the checker's own passes, where the census found lines to list.
void listOwnLines(PassFile& file, const OwnPasses& passes, const FileCensus& census, FileReport& report)
{
    ListSettings settings{passes.rules->expected(census.lineEnds), census.lineEnds, passes.fromLine, passes.rules->trailingBlanks,
                          passes.rules->finalLineEnd, true};
    settings.judged = passes.judged;
    settings.columns = report.columns();
    settings.hardBreaks = passes.rules->hardBreaks;
    // Where no line end can be of a wrong kind, the lines before the
    // census's first loud line hold no finding: the listing starts there,
    // and a file without one is not read again. Not where a lone CR ends a
    // line: the census's quiet lines may hold blanks before one.
    std::uint64_t offset = 0;
    if (noWrongLineEnd(census.lineEnds, settings.expected) && settings.expected != LineEnd::cr) {
        if (!census.loudFound) return;
        offset = census.loudLineStart;
        settings.firstLine = census.linesBeforeLoud + 1;
    }
    const PassOutcome listed = file.listLines(settings, offset, report.finder());
    if (listed.result == PassOutcome::failed) report.problem(readProblem(listed));
}

}  // namespace

FileTally checkFile(const FileJob& job, const CheckSettings& settings, ReportBuffers& to,
                    const std::function<void()>& wrote)
{
    FileReport report(job, settings, to, wrote);
    if (job.rules.contents == PathRules::Contents::binary) {
        report.binary(SkipReason::attributes);
        return report.done();
    }
    EngineRecord record;
    std::optional<OwnPasses> own = OwnPasses{&job.rules};
    // The engine judges every line: changed lines only are the listing's.
    own->judged = job.judged.get();
    own->removed = job.removed.get();
    if (engineServes(job.rules) && job.judged == nullptr) own = checkOnEngine(job.name.c_str(), job.rules, record, report);
    if (own) checkOnOwnPasses(job.name.c_str(), *own, report);
    return report.done();
}

FileTally reportProblem(const FileJob& job, const CheckSettings& settings, ReportBuffers& to,
                        const Problem& problem)
{
    FileTally tally;
    tally.status = FileStatus::error;
    if (settings.report == nullptr) {
        appendErrorLine(to.err, job.shown(), problemMessage(problem, true), settings.utf8);
        return tally;
    }
    settings.report->problem(to, job.shown(), problem);
    settings.report->fileDone(to, job.shown(), tally);
    return tally;
}
