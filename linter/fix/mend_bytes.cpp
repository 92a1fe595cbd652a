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
    if (blankLength_ <= heldBlanks)
        out += heldBlanks_;
    else
        error = recall_(out, blankStart_, blankLength_);
    heldBlanks_.clear();
    blankLength_ = 0;
    lineKept_ = true;
    return error;
}

void ByteMender::dropHeldBlanks()
{
    if (blankLength_ == 0) return;
    mended_.trailingBlanks = true;
    heldBlanks_.clear();
    blankLength_ = 0;
}

void ByteMender::lineEnd(std::string_view found, std::string& out)
{
    dropHeldBlanks();
    if (mendable_ && found != wanted_) {
        out += wanted_;
        mended_.lineEnds = true;
    } else {
        out += found;
        if (found != wanted_) mended_.otherKindKept = true;
    }
    if (found.back() == '\n') ++lineNumber_;
    lineKept_ = false;
    mendable_ = chosen_.holds(lineNumber_);
}

int ByteMender::take(const unsigned char* bytes, std::size_t length, std::string& out)
{
    std::size_t at = 0;
    while (at < length) {
        const unsigned char c = bytes[at];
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
    return 0;
}

int ByteMender::finish(std::string& out)
{
    if (pendingCr_) {
        pendingCr_ = false;
        lineEnd("\r", out);
    }
    // The last line, without a line end: one is added unless the line had
    // only blanks, which went.
    dropHeldBlanks();
    if (lineKept_ && mendable_ && rules_.finalLineEnd) {
        out += wanted_;
        mended_.finalLineEnd = true;
    }
    if (markHeld_) out += static_cast<char>(endOfFileMark);
    return 0;
}
