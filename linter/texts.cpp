/*
 * Turns findings, problems and skip reasons into the words of a report. The kind picks an English
 * text, tr or trPlural puts it in the wanted language, and formatted fills in numbers or reasons
 * where the text has places for them. Finding messages are views, some into strings kept per
 * thread and written again by a later call, so a caller that keeps one must copy it first. Problem
 * messages are strings of the caller's own.
 */
#include "linter/texts.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

std::string formatted(const char* format, ...)
{
    std::va_list values;
    va_start(values, format);
    std::va_list again;
    // The measuring pass uses up `values`, so the writing pass needs a copy taken before it.
    va_copy(again, values);
    const int length = std::vsnprintf(nullptr, 0, format, values);
    va_end(values);
    // A negative length means that formatting failed; the result is then an empty string.
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    // The size counts the closing NUL, which lands on the string's own: for "%lu" with 12, length
    // is 2 and 3 is passed.
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

const char* lineEndName(LineEnd kind)
{
    switch (kind) {
    case LineEnd::crlf: return "CR LF";
    case LineEnd::lf: return "LF";
    case LineEnd::cr: return "CR";
    }
    return "";
}

namespace {

// The message for a count of blanks, made once per count and thread: a
// dirty file has thousands of lines with the same few counts, and the
// catalogue look-up and the formatting were a fifth of its listing.
const std::string& trailingBlanksMessage(std::uint64_t blanks, bool translated)
{
    constexpr std::size_t remembered = 128;
    thread_local std::string made[2][remembered];
    // Counts 0 to 127 have a slot for each language choice, empty until first made. From 128 on
    // they share `once`, which the next such count overwrites. A kept text is not made again, so
    // the locale must be set before the first call.
    std::string* slot = blanks < remembered ? &made[translated ? 1 : 0][blanks] : nullptr;
    if (slot != nullptr && !slot->empty()) return *slot;
    thread_local std::string once;
    std::string& message = slot != nullptr ? *slot : once;
    message = formatted(trPlural("%lu trailing blank", "%lu trailing blanks", blanks, translated),
                        static_cast<unsigned long>(blanks));
    return message;
}

}  // namespace

const char* skippedMessage(SkipReason why, bool translated)
{
    return why == SkipReason::attributes ? tr("skipped as binary: its attributes say so", translated)
                                         : tr("skipped as binary: it holds a NUL byte", translated);
}

std::string problemMessage(const Problem& problem, bool translated)
{
    // Only the kinds that carry an errno use this; the git kinds take their words from `detail`.
    const std::string reason = errorText(problem.error, translated);
    switch (problem.what) {
    case Problem::cannotOpen: return formatted(tr("cannot open: %s", translated), reason.c_str());
    case Problem::cannotRead: return formatted(tr("cannot read: %s", translated), reason.c_str());
    case Problem::notRegular: return tr("not a regular file", translated);
    case Problem::cannotList: return formatted(tr("cannot list directory: %s", translated), reason.c_str());
    case Problem::zeroLengthName: return tr("invalid zero-length file name", translated);
    case Problem::noMemory: return tr("out of memory", translated);
    case Problem::changedWhileRead: return tr("cannot open: the file changed while it was read", translated);
    case Problem::cannotReadNames: return formatted(tr("cannot read names: %s", translated), reason.c_str());
    case Problem::gitUnavailable:
        return formatted(tr("cannot run git: %s", translated), problem.detail.c_str());
    case Problem::nothingToCheck: return tr("no file to check in it", translated);
    case Problem::gitRefused:
        return formatted(tr("not a git repository: %s", translated), problem.detail.c_str());
    }
    return {};
}

std::string_view findingMessage(const Finding& finding, bool translated)
{
    switch (finding.kind) {
    case FindingKind::trailingBlanks: return trailingBlanksMessage(finding.blanks, translated);
    case FindingKind::lineEnds: {
        // Outlives the call because the returned view points into it; the next line-end finding on
        // this thread replaces the text.
        thread_local std::string message;
        message = formatted(tr("%s line end, %s expected (%lu CR LF, %lu LF, %lu CR in the file)", translated),
                            lineEndName(finding.found), lineEndName(finding.expected),
                            static_cast<unsigned long>(finding.tally.crlf),
                            static_cast<unsigned long>(finding.tally.lf), static_cast<unsigned long>(finding.tally.cr));
        return message;
    }
    case FindingKind::noFinalLineEnd: return tr("no line end at the end of the file", translated);
    case FindingKind::blankAtEof: {
        thread_local std::string message;
        // The count goes in twice: first to choose the plural form, then as the number printed.
        message = formatted(trPlural("%lu blank line at the end of the file", "%lu blank lines at the end of the file",
                                     finding.blankLines, translated),
                            static_cast<unsigned long>(finding.blankLines));
        return message;
    }
    }
    return {};
}
