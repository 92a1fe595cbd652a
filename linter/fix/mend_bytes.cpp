#include "linter/fix/mend_bytes.h"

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

// A byte that ends a run of plain text: a line end's, or a blank.
bool special(unsigned char c)
{
    return c == '\r' || c == '\n' || isBlank(c);
}

}  // namespace

ByteMender::ByteMender(const MendRules& rules, const LineSet* only, Recall recall)
    : rules_(rules), wanted_(lineEndBytes(rules.lineEnd)), chosen_(only), recall_(std::move(recall))
{
    mendable_ = chosen_.holds(lineNumber_);
}

void ByteMender::holdBlank(unsigned char blank, std::uint64_t offset)
{
    if (blankLength_ == 0) blankStart_ = offset;
    ++blankLength_;
    spacesHeld_ = blank == ' ' ? spacesHeld_ + 1 : 0;
    if (blankLength_ <= heldBlanks) {
        heldBlanks_ += static_cast<char>(blank);
    } else if (!heldBlanks_.empty()) {
        heldBlanks_.clear();
        heldBlanks_.shrink_to_fit();
    }
}

int ByteMender::putHeldBlanks(std::string& out)
{
    if (blankLength_ == 0) return 0;
    int error = 0;
    if (blankLength_ <= heldBlanks) {
        out += heldBlanks_;
    } else {
        // The recall puts blankLength_ bytes after out, writing out away or not.
        const std::uint64_t after = position(out) + blankLength_;
        error = recall_(out, blankStart_, blankLength_);
        base_ = after - out.size();
    }
    heldBlanks_.clear();
    blankLength_ = 0;
    spacesHeld_ = 0;
    lineKept_ = true;
    return error;
}

void ByteMender::dropHeldBlanks(std::string& out)
{
    if (blankLength_ == 0) return;
    // A hard break: two spaces stay after the text.
    const bool hardBreak = rules_.hardBreaks && lineText_ && spacesHeld_ >= 2;
    if (hardBreak) out += "  ";
    if (!hardBreak || blankLength_ > 2) mended_.trailingBlanks = true;
    heldBlanks_.clear();
    blankLength_ = 0;
    spacesHeld_ = 0;
}

void ByteMender::lineEnd(std::string_view found, std::string& out)
{
    dropHeldBlanks(out);
    const std::string_view put = mendable_ && found != wanted_ ? wanted_ : found;
    out += put;
    if (put != found) mended_.lineEnds = true;
    else if (found != wanted_) mended_.otherKindKept = true;
    if (found.back() == '\n') ++lineNumber_;
    // The blank lines at the end are those of the mended bytes: a lone CR
    // made an LF ends a line there.
    if (put.back() == '\n') {
        blankLineEnded(lineBlank_, lineStart_, position(out));
        lineBlank_ = true;
        lineBegun_ = false;
        lineStart_ = position(out);
    } else {
        lineBegun_ = true;
    }
    lineKept_ = false;
    lineText_ = false;
    mendable_ = chosen_.holds(lineNumber_);
}

void ByteMender::blankLineEnded(bool blank, std::uint64_t lineStart, std::uint64_t lineEnd)
{
    if (!blank) {
        blankRun_ = 0;
        return;
    }
    if (blankRun_ == 0) cutAt_ = lineStart;
    if (++blankRun_ <= rules_.blankLinesKept) cutAt_ = lineEnd;
}

int ByteMender::take(const unsigned char* bytes, std::size_t length, std::string& out)
{
    std::size_t at = 0;
    while (at < length) {
        const unsigned char c = bytes[at];
        if (c != '\n') lineBegun_ = true;
        if (pendingCr_) {
            pendingCr_ = false;
            if (c == '\n') {
                lineEnd("\r\n", out);
                ++at;
                continue;
            }
            lineEnd("\r", out);
        }
        if (c == '\r') {
            pendingCr_ = true;
            ++at;
            continue;
        }
        if (c == '\n') {
            lineEnd("\n", out);
            ++at;
            continue;
        }
        if (isBlank(c)) {
            if (removing()) {
                holdBlank(c, at_ + at);
            } else {
                out += static_cast<char>(c);
                lineKept_ = true;
            }
            ++at;
            continue;
        }
        // Text: the blanks before it were no trailing ones.
        lineBlank_ = false;
        lineText_ = true;
        if (const int error = putHeldBlanks(out)) return error;
        std::size_t end = at + 1;
        while (end < length && !special(bytes[end])) ++end;
        out.append(reinterpret_cast<const char*>(bytes + at), end - at);
        lineKept_ = true;
        at = end;
    }
    return 0;
}

int ByteMender::feed(const char* bytes, std::size_t length, std::string& out)
{
    if (length == 0) return 0;
    began(out);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes);
    if (markHeld_) {
        // More follows: the 0x1A was text.
        markHeld_ = false;
        if (const int error = take(&endOfFileMark, 1, out)) return error;
        ++at_;
    }
    const bool holdLast = data[length - 1] == endOfFileMark;
    const std::size_t taken = length - (holdLast ? 1 : 0);
    if (const int error = take(data, taken, out)) return error;
    at_ += taken;
    markHeld_ = holdLast;
    ended(out);
    return 0;
}

int ByteMender::finish(std::string& out)
{
    began(out);
    if (pendingCr_) {
        pendingCr_ = false;
        lineEnd("\r", out);
    }
    // The last line, without an LF, is one of the blank lines at the end
    // or not, as if it had one.
    if (lineBegun_) blankLineEnded(lineBlank_, lineStart_, position(out));
    const bool cutting = rules_.blankAtEof && blankRun_ > rules_.blankLinesKept;
    // The last line, without a line end: one is added unless the line had
    // only blanks, which went, or it goes with the blank lines at the end.
    dropHeldBlanks(out);
    if (lineKept_ && mendable_ && rules_.finalLineEnd && !(cutting && lineBegun_ && lineBlank_)) {
        out += wanted_;
        mended_.finalLineEnd = true;
    }
    std::string mark = markHeld_ ? std::string(1, static_cast<char>(endOfFileMark)) : std::string();
    if (cutting) {
        mended_.blankLinesAtEnd = true;
        cut_ = MendCut{cutAt_, std::move(mark)};
    } else {
        out += mark;
    }
    ended(out);
    return 0;
}
