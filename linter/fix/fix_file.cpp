#include "linter/fix/fix_file.h"

#include "linter/fix/mend_bytes.h"
#include "linter/fix/replace_file.h"

namespace {

// The kind the line ends are made: the rule's, or under `any` the kind
// most of them have.
LineEnd wantedKind(const PathRules& rules, std::string_view bytes)
{
    if (const std::optional<LineEnd> kind = rules.expected()) return *kind;
    return majorityKind(tallyOf(bytes));
}

Mending leftAlone(Mending::Outcome why, int error = 0)
{
    Mending mending;
    mending.outcome = why;
    mending.error = error;
    return mending;
}

Mending leftAlone(const ReplaceOutcome& outcome)
{
    switch (outcome.result) {
    case ReplaceOutcome::notRegular: return leftAlone(Mending::notRegular);
    case ReplaceOutcome::hardLinks: return leftAlone(Mending::hardLinks);
    case ReplaceOutcome::changed: return leftAlone(Mending::changed);
    case ReplaceOutcome::done:
    case ReplaceOutcome::interrupted:
    case ReplaceOutcome::failed: break;
    }
    return leftAlone(Mending::notWritten, outcome.error);
}

Mending mended(const FileJob& job, const LineSet* only, bool* interrupted)
{
    OriginalFile original;
    ReplaceOutcome read = readOriginal(job.name, original);
    *interrupted = read.result == ReplaceOutcome::interrupted;
    if (read.result != ReplaceOutcome::done) return leftAlone(read);
    // A NUL makes it binary unless its attributes say text, as for the check.
    if (job.rules.contents != PathRules::Contents::text &&
        original.bytes.find('\0') != std::string::npos)
        return leftAlone(Mending::changed);
    const MendRules rules{wantedKind(job.rules, original.bytes), job.rules.trailingBlanks, job.rules.finalLineEnd};
    std::string bytes;
    const Mended done = mendBytes(original.bytes, rules, only, bytes);
    if (!done.any()) return leftAlone(Mending::unchanged);
    const ReplaceOutcome replaced = replaceFile(original, bytes);
    *interrupted = replaced.result == ReplaceOutcome::interrupted;
    if (replaced.result != ReplaceOutcome::done) return leftAlone(replaced);
    Mending mending;
    mending.outcome = Mending::mended;
    mending.trailingBlanks = done.trailingBlanks;
    mending.lineEnds = done.lineEnds;
    mending.finalLineEnd = done.finalLineEnd;
    mending.lineEnd = rules.lineEnd;
    return mending;
}

}  // namespace

void mendFile(const FileJob& job, const CheckSettings& settings, FileTally& tally, ReportBuffers& to,
              const LineSet* only)
{
    // Standard input has no file to write back to.
    if (tally.status != FileStatus::findings || !job.shownAs.empty()) return;
    bool interrupted = false;
    const Mending mending = mended(job, only, &interrupted);
    // A break leaves the file as it was, and says nothing more of it.
    if (interrupted) return;
    tally.mended = mending.outcome == Mending::mended;
    tally.leftAlone = !tally.mended;
    tally.fixFailed = mending.outcome == Mending::notWritten;
    settings.report->mending(to, job.shown(), mending);
}
