/*
 * Splits a stream of bytes into lines and reports trailing blanks and the first line end of an
 * unexpected kind. The pieces may be cut anywhere, because a CR or 0x1A is held in a flag until
 * the next byte, even across calls of feed(). finish() has to follow the last piece, to settle a
 * held CR and a line without an end.
 */
#include "line_lister.h"

namespace {

bool isBlank(unsigned char c)
{
    return c == ' ' || c == '\t';
}

}  // namespace

LineLister::LineLister(const ListSettings& settings, const std::function<void(const Finding&)>& found)
    : settings_(settings), found_(found), expected_(settings.expected)
{
    text_.reserve(quoteLimit);
}

void LineLister::feed(const unsigned char* bytes, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char byte = bytes[i];
        if (pendingCr_) {
            pendingCr_ = false;
            if (byte == '\n') {
                endLine(LineEnd::crlf);
                continue;
            }
            loneCr();
        }
        if (pendingEof_) {
            pendingEof_ = false;
            addText(0x1A);
        }
        switch (byte) {
        case '\r': pendingCr_ = true; break;
        case '\n': endLine(LineEnd::lf); break;
        case 0x1A: pendingEof_ = true; break;
        default: addText(byte);
        }
    }
}

void LineLister::finish()
{
    // A 0x1A still held here was the last byte and stays out of the text.
    if (pendingCr_) loneCr();
    if (length_ != 0) endLine(std::nullopt);
}

void LineLister::addText(unsigned char byte)
{
    // Text after a NUL is dropped until the line ends, so blanks right before the NUL count as
    // trailing.
    if (nulSeen_) return;
    if (byte == 0) {
        nulSeen_ = true;
        return;
    }
    if (length_ < quoteLimit) text_ += static_cast<char>(byte);
    ++length_;
    blankRun_ = isBlank(byte) ? blankRun_ + 1 : 0;
}

// A CR alone does not end the line: it becomes text, so blanks before it are not trailing.
void LineLister::loneCr()
{
    lineEnd(LineEnd::cr);
    addText('\r');
}

void LineLister::lineEnd(LineEnd kind)
{
    if (!expected_) expected_ = kind;
    if (kind == *expected_ || wrongReported_) return;
    // Set before the test of fromLine, so a mismatch above that line also uses up the single
    // report.
    wrongReported_ = true;
    if (lineNumber_ < settings_.fromLine) return;
    Finding finding{FindingKind::lineEnds, lineNumber_};
    finding.found = kind;
    finding.expected = *expected_;
    finding.tally = settings_.lineEnds;
    found_(finding);
}

void LineLister::endLine(std::optional<LineEnd> kind)
{
    if (blankRun_ != 0 && lineNumber_ >= settings_.fromLine) {
        Finding finding{FindingKind::trailingBlanks, lineNumber_};
        finding.blanks = blankRun_;
        finding.text = text_;
        finding.textCut = length_ > quoteLimit;
        found_(finding);
    }
    if (kind) lineEnd(*kind);
    ++lineNumber_;
    text_.clear();
    length_ = 0;
    blankRun_ = 0;
    nulSeen_ = false;
}
