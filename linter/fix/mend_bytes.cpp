/*
 * Rewrites a file's bytes in one pass, copying each line's text and then its line end to the
 * output, mended or as found. The kind of line end is settled beforehand: tallyOf counts the kinds
 * and majorityKind picks one, for a caller whose rules name none. The flags returned are set only
 * where a byte really changed, so with none set the output added equals the input and the caller
 * can skip the write.
 */
#include "linter/fix/mend_bytes.h"

#include <cstring>

#include "platform/line_rules.h"

namespace {

constexpr unsigned char endOfFileMark = 0x1A;

std::string_view lineEndBytes(LineEnd kind)
{
    switch (kind) {
    case LineEnd::crlf: return "\r\n";
    case LineEnd::lf: return "\n";
    case LineEnd::cr: return "\r";
    }
    return {};
}

// The first CR or LF at or after `from`, or `end`.
std::size_t nextLineEnd(std::string_view bytes, std::size_t from, std::size_t end)
{
    for (std::size_t at = from; at < end; ++at) {
        if (bytes[at] == '\r' || bytes[at] == '\n') return at;
    }
    return end;
}

// The text of a line as mended: without the blanks that end it, where they
// are to go.
std::string_view keptText(std::string_view text, bool removeBlanks, Mended& mended)
{
    if (!removeBlanks || std::memchr(text.data(), '\0', text.size()) != nullptr) return text;
    const std::size_t blanks = trailingBlanks(text.data(), text.size());
    if (blanks != 0) mended.trailingBlanks = true;
    return text.substr(0, text.size() - blanks);
}

}  // namespace

LineEndTally tallyOf(std::string_view bytes)
{
    LineEndTally tally;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        if (bytes[at] == '\n') {
            ++tally.lf;
        } else if (bytes[at] == '\r') {
            // A CR that is the very last byte counts alone. Stepping over the LF of a pair keeps
            // it from being counted again.
            if (at + 1 < bytes.size() && bytes[at + 1] == '\n') {
                ++tally.crlf;
                ++at;
            } else {
                ++tally.cr;
            }
        }
    }
    return tally;
}

LineEnd majorityKind(const LineEndTally& lineEnds)
{
    if (lineEnds.crlf >= lineEnds.lf && lineEnds.crlf >= lineEnds.cr) return LineEnd::crlf;
    return lineEnds.lf >= lineEnds.cr ? LineEnd::lf : LineEnd::cr;
}

Mended mendBytes(std::string_view bytes, const MendRules& rules, const LineSet* only, std::string& out)
{
    Mended mended;
    const bool markAtEnd = !bytes.empty() && static_cast<unsigned char>(bytes.back()) == endOfFileMark;
    // With the mark outside the range, an added line end goes before it: "abc" and the mark become
    // "abc", the line end, the mark.
    const std::size_t end = bytes.size() - (markAtEnd ? 1 : 0);
    const std::string_view wanted = lineEndBytes(rules.lineEnd);
    LineSet::Cursor chosen(only);
    std::uint64_t lineNumber = 1;
    // Each LF made CR LF adds a byte: the sixteenth is enough for lines averaging 16 bytes or
    // more, the 2 for an added last line end.
    out.reserve(out.size() + bytes.size() + bytes.size() / 16 + 2);
    std::size_t at = 0;
    while (at < end) {
        const std::size_t stop = nextLineEnd(bytes, at, end);
        const bool mendable = chosen.holds(lineNumber);
        const std::string_view text =
            keptText(bytes.substr(at, stop - at), mendable && rules.trailingBlanks, mended);
        out.append(text);
        if (stop == end) {
            // The last line, without a line end: one is added unless the
            // line had only blanks, which went.
            if (mendable && rules.finalLineEnd && !text.empty()) {
                out.append(wanted);
                mended.finalLineEnd = true;
            }
            break;
        }
        const bool pair = bytes[stop] == '\r' && stop + 1 < end && bytes[stop + 1] == '\n';
        const std::size_t endLength = pair ? 2 : 1;
        const std::string_view found = bytes.substr(stop, endLength);
        if (mendable && found != wanted) {
            out.append(wanted);
            mended.lineEnds = true;
        } else {
            out.append(found);
        }
        if (bytes[stop + endLength - 1] == '\n') ++lineNumber;
        at = stop + endLength;
    }
    if (markAtEnd) out += static_cast<char>(endOfFileMark);
    return mended;
}
