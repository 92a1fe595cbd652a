#include "linter/fix/fix_file.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "linter/fix/file_properties.h"
#include "linter/fix/mend_bytes.h"
#include "linter/fix/new_file.h"
#include "linter/fix/replace_file.h"
#include "linter/system_calls.h"
#include "platform/breaks.h"
#include "platform/line_rules.h"

namespace {

Mending leftAlone(Mending::Outcome why)
{
    Mending mending;
    mending.outcome = why;
    return mending;
}

Mending leftAlone(const ReplaceOutcome& outcome)
{
    switch (outcome.result) {
    case ReplaceOutcome::notRegular: return leftAlone(Mending::notRegular);
    case ReplaceOutcome::hardLinks: return leftAlone(Mending::hardLinks);
    case ReplaceOutcome::changed: return leftAlone(Mending::changed);
    case ReplaceOutcome::symbolicLink: return leftAlone(Mending::symbolicLink);
    case ReplaceOutcome::sparse: return leftAlone(Mending::sparse);
    case ReplaceOutcome::done:
    case ReplaceOutcome::interrupted:
    case ReplaceOutcome::failed: break;
    }
    Mending mending = leftAlone(Mending::notWritten);
    mending.error = outcome.error;
    mending.lost = outcome.lost;
    mending.attribute = outcome.attribute;
    return mending;
}

// A break signal that came while the copy was written may not have been
// taken yet by the thread that waits for the breaks: it waits pending, as
// the break signals are blocked everywhere else. It counts as taken, so
// that a break that came before the rename leaves the old file.
bool breakCame()
{
    if (breakTaken()) return true;
#ifndef _WIN32
    sigset_t pending;
    if (sigpending(&pending) != 0) return false;
    for (const int number : breakSignals)
        if (sigismember(&pending, number) == 1) return true;
#endif
    // On Windows the console's handler takes a break at once.
    return breakTaken();
}

// The original's bytes [offset, offset + length) written to the copy
// again, after what `out` holds: a run of blanks too long to hold, which
// turned out to be no trailing one.
int copyAgain(const OriginalFile& original, NewFile& copy, std::string& out, std::uint64_t offset,
              std::uint64_t length)
{
    if (const int error = copy.write(out)) return error;
    out.clear();
    std::string block(static_cast<std::size_t>(std::min<std::uint64_t>(length, fileReadSize)), '\0');
    while (length > 0) {
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(length, block.size()));
        const ssize_t got = ::pread(original.file.get(), block.data(), wanted, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return EIO;  // cut short since: the check before the rename tells
        if (const int error = copy.write(std::string_view(block.data(), static_cast<std::size_t>(got)))) return error;
        offset += static_cast<std::uint64_t>(got);
        length -= static_cast<std::uint64_t>(got);
    }
    return 0;
}

// The copy written: the original read block by block and each block's
// mend written out before the next is read.
struct Streamed {
    ReplaceOutcome outcome;
    Mended mended;
};

Streamed streamMended(const FileJob& job, const MendRules& rules, const LineSet* only, const OriginalFile& original,
                      NewFile& copy)
{
    ByteMender mender(rules, only, [&](std::string& out, std::uint64_t offset, std::uint64_t length) {
        return copyAgain(original, copy, out, offset, length);
    });
    const bool nulMakesBinary = job.rules.contents != PathRules::Contents::text;
    std::string block(fileReadSize, '\0');
    std::string out;
    out.reserve(2 * fileReadSize + 2);
    for (;;) {
        if (breakTaken()) return {ReplaceOutcome{ReplaceOutcome::interrupted}, {}};
        const ssize_t got = ::read(original.file.get(), block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return {failure(errno), {}};
        if (got == 0) break;
        const auto length = static_cast<std::size_t>(got);
        // A NUL makes it binary unless its attributes say text, as for the
        // check: one there now was written since.
        if (nulMakesBinary && std::memchr(block.data(), '\0', length) != nullptr)
            return {ReplaceOutcome{ReplaceOutcome::changed}, {}};
        int error = mender.feed(block.data(), length, out);
        if (error == 0) error = copy.write(out);
        if (error != 0) return {failure(error), {}};
        out.clear();
    }
    int error = mender.finish(out);
    if (error == 0) error = copy.write(out);
    if (error == 0 && mender.cut()) error = copy.cut(mender.cut()->at, mender.cut()->tail);
    if (error != 0) return {failure(error), {}};
    return {ReplaceOutcome{}, mender.mended()};
}

Mending mended(const FileJob& job, const FileTally& tally, const LineSet* only, bool* interrupted)
{
    const auto stopped = [interrupted](const ReplaceOutcome& outcome) {
        *interrupted = outcome.result == ReplaceOutcome::interrupted;
        return leftAlone(outcome);
    };
    OriginalFile original;
    NameFrom from;
    if (job.walkTop != nullptr) from.walkedFrom = job.belowFrom;
    // Only --changed names files with the lines judged and may mend them.
    from.fromGit = job.walkTop == nullptr && job.judged != nullptr;
    ReplaceOutcome step = openOriginal(job.name, from, FileIdentity{tally.readDevice, tally.readInode}, original);
    if (step.result != ReplaceOutcome::done) return stopped(step);
    NewFile copy;
    step = copy.create(original.directory.get());
    if (step.result == ReplaceOutcome::done) step = keepFileFlags(original.file.get(), copy.fd());
    if (step.result != ReplaceOutcome::done) return stopped(step);
    // Blank lines at the end go wherever they count, also those that the
    // mend itself makes (a lone CR made an LF); under --changed only where
    // the check found more than there were before the change, all but those.
    const bool changedLines = only != nullptr;
    const MendRules rules{job.rules.expected(tally.lineEnds),
                          job.rules.trailingBlanks,
                          job.rules.finalLineEnd,
                          changedLines ? tally.blankLinesFound : job.rules.blankAtEof,
                          changedLines ? tally.blankLinesKept : 0,
                          job.rules.hardBreaks};
    const Streamed streamed = streamMended(job, rules, only, original, copy);
    if (streamed.outcome.result != ReplaceOutcome::done) return stopped(streamed.outcome);
    if (!streamed.mended.any()) return leftAlone(Mending::unchanged);
    // Mending the changed lines' line ends alone would leave the file with
    // two kinds, where it had one on the lines the change left.
    if (streamed.mended.lineEnds && streamed.mended.otherKindKept) return leftAlone(Mending::mixedAfter);
    step = keepProperties(original.file.get(), original.status, copy.fd());
    if (step.result == ReplaceOutcome::done && ::fsync(copy.fd()) != 0) step = failure(errno);
    if (step.result == ReplaceOutcome::done && breakCame()) step = ReplaceOutcome{ReplaceOutcome::interrupted};
    if (step.result == ReplaceOutcome::done) step = stillInPlace(original);
    if (step.result == ReplaceOutcome::done) step = copy.putInPlace(original);
    if (step.result != ReplaceOutcome::done) return stopped(step);
    Mending mending;
    mending.outcome = Mending::mended;
    mending.trailingBlanks = streamed.mended.trailingBlanks;
    mending.lineEnds = streamed.mended.lineEnds;
    mending.finalLineEnd = streamed.mended.finalLineEnd;
    mending.blankLinesAtEnd = streamed.mended.blankLinesAtEnd;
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
    const Mending mending = mended(job, tally, only, &interrupted);
    // A break leaves the file as it was, and says nothing more of it.
    if (interrupted) return;
    tally.mended = mending.outcome == Mending::mended;
    tally.leftAlone = !tally.mended;
    tally.fixFailed = mending.outcome == Mending::notWritten;
    settings.report->mending(to, job.shown(), mending);
}
