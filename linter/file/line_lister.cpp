#include "linter/file/line_lister.h"

#include <algorithm>
#include <cstring>

#include "platform/line_rules.h"
#include "platform/linecount.h"

namespace {

// The vector pass counts a line as quiet only when it has fewer bytes
// before its LF than this: here no length makes a line need a closer look.
constexpr std::size_t anyLength = SIZE_MAX;

// Where `byte` first stands in bytes[from, to), or `to` where it does not.
std::size_t firstOf(const unsigned char* bytes, std::size_t from, std::size_t to, unsigned char byte)
{
    const void* found = std::memchr(bytes + from, byte, to - from);
    return found != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char*>(found) - bytes) : to;
}

}  // namespace

LineLister::LineLister(const ListSettings& settings, const std::function<void(const Finding&)>& found)
    : settings_(settings), found_(found), expected_(settings.expected), judged_(settings.judged),
      lineNumber_(settings.firstLine), gitLine_(settings.firstLine), crEnds_(settings.expected == LineEnd::cr)
{
    text_.reserve(quoteLimit);
}

bool noWrongLineEnd(const LineEndTally& lineEnds, LineEnd expected)
{
    const int kinds = (lineEnds.crlf != 0) + (lineEnds.lf != 0) + (lineEnds.cr != 0);
    if (kinds == 0) return true;
    if (kinds > 1) return false;
    // One kind in the whole file: wrong only when another is expected.
    const LineEnd only = lineEnds.crlf != 0 ? LineEnd::crlf : lineEnds.lf != 0 ? LineEnd::lf : LineEnd::cr;
    return expected == only;
}

bool LineLister::lineEndsSettled() const
{
    // Where a lone CR ends a line, every CR is looked at.
    return !crEnds_ && settings_.wholeFileTally && (wrongReported_ || noWrongLineEnd(settings_.lineEnds, expected_));
}

bool LineLister::rightLineEndsIn(const unsigned char* bytes, std::size_t length) const
{
    if (!settings_.wholeFileTally || expected_ == LineEnd::cr) return false;
    // A CR that ends the block may pair with an LF that starts the next:
    // the bytes of the line it ends are taken one by one there.
    if (length != 0 && bytes[length - 1] == '\r') --length;
    LineEndCounts counts = {};
    counts.loudFound = true;  // the counts alone: no line is watched for
    lineEndCounter()(bytes, length, &counts);
    if (expected_ == LineEnd::lf) return counts.crCount == 0;
    return counts.crCount == counts.crlfCount && counts.lfCount == counts.crlfCount;
}

void LineLister::feed(const unsigned char* bytes, std::size_t length)
{
    std::size_t at = 0;
    // A line begun in an earlier block is finished first.
    if (!atLineStart()) {
        at = std::min(firstOf(bytes, 0, length, '\n') + 1, length);
        takeLineBytes(bytes, 0, at);
    }
    // Whole lines within the block, the common case, go by a few searches
    // each: one byte at a time was ten times slower. Runs of lines that can
    // hold no finding go by the vector pass, many at a time: everywhere
    // once no line end ahead can be a finding, and before that in a block
    // whose line ends the census's kernel finds all of the kind expected
    // (a file with one lone LF in its middle was read line by line up to
    // it, at three and a half times the time of the clean file).
    const QuietLinePass passQuiet = quietLinePass();
    const bool rightLineEnds = !lineEndsSettled() && rightLineEndsIn(bytes + at, length - at);
    while (at < length) {
        if (rightLineEnds || lineEndsSettled()) {
            QuietStop stop{at, at};
            const std::size_t passed = passQuiet(bytes, at, length, anyLength, &stop);
            lineNumber_ += passed;
            gitLine_ += passed;
            at = stop.next;
            if (at == length) break;
        }
        const std::size_t end = firstOf(bytes, at, length, '\n');
        if (end == length) break;
        wholeLine(bytes + at, end - at);
        at = end + 1;
    }
    takeLineBytes(bytes, at, length);
}

void LineLister::takeLineBytes(const unsigned char* bytes, std::size_t from, std::size_t to)
{
    while (from < to && (pendingCr_ || pendingEof_)) takeByte(bytes[from++]);
    // The last two bytes may be a line end, or a CR or a mark that the next
    // byte decides: they go by the byte rules. Before them no LF follows a
    // CR, so each CR is a lone one, both text and a line end to judge; once
    // no line end can be a finding, it is text alone (a file of CR line
    // ends is one line of the whole file).
    std::size_t runEnd = to;
    while (runEnd > from && to - runEnd < 2 &&
           (bytes[runEnd - 1] == '\n' || bytes[runEnd - 1] == '\r' || bytes[runEnd - 1] == 0x1A))
        --runEnd;
    while (from < runEnd) {
        const std::size_t text = lineEndsSettled() ? runEnd : firstOf(bytes, from, runEnd, '\r');
        addTextRun(bytes + from, text - from);
        from = text;
        if (from == runEnd) break;
        loneCr();
        ++from;
    }
    for (; from < to; ++from) takeByte(bytes[from]);
}

void LineLister::addTextRun(const unsigned char* run, std::size_t length)
{
    if (settings_.columns) characters_.add(run, length);
    if (length == 0) return;
    const std::size_t quoted = length_ < quoteLimit ? static_cast<std::size_t>(quoteLimit - length_) : 0;
    text_.append(reinterpret_cast<const char*>(run), std::min(length, quoted));
    length_ += length;
    const std::size_t blanks = trailingBlanks(run, length);
    blankRun_ = blanks == length ? blankRun_ + blanks : blanks;
    if (settings_.hardBreaks) {
        std::size_t spaces = 0;
        while (spaces < length && run[length - 1 - spaces] == ' ') ++spaces;
        spaceRun_ = spaces == length ? spaceRun_ + spaces : spaces;
    }
}

bool LineLister::atLineStart() const
{
    return length_ == 0 && !pendingCr_ && !pendingEof_;
}

void LineLister::wholeLine(const unsigned char* line, std::size_t length)
{
    const bool pair = length != 0 && line[length - 1] == '\r';
    const std::size_t body = pair ? length - 1 : length;
    // A lone CR is both a line end to judge and text: the byte rules say
    // how, the line's LF after it included.
    if (std::memchr(line, '\r', body) != nullptr) {
        takeLineBytes(line, 0, length + 1);
        return;
    }
    const std::size_t text = body;
    std::size_t blanks = trailingBlanks(line, text);
    if (settings_.hardBreaks && blanks >= 2) {
        std::size_t spaces = 0;
        while (spaces < blanks && line[text - 1 - spaces] == ' ') ++spaces;
        blanks = static_cast<std::size_t>(countedBlanks(blanks, text, spaces));
    }
    // A text quoted whole tells its blanks' column to the format, unless a
    // hard break keeps the last of them.
    const bool cut = text > quoteLimit;
    const bool placed = cut || (settings_.hardBreaks && blanks != trailingBlanks(line, text));
    const std::uint64_t column =
        settings_.columns && blanks != 0 && placed ? characterCount(line, text - trailingBlanks(line, text)) + 1 : 0;
    blanksFound(std::string_view(reinterpret_cast<const char*>(line), std::min<std::size_t>(text, quoteLimit)),
                blanks, cut, column);
    lineEnd(pair ? LineEnd::crlf : LineEnd::lf, line, body);
    ++lineNumber_;
    ++gitLine_;
}

void LineLister::takeByte(unsigned char byte)
{
    if (pendingCr_) {
        pendingCr_ = false;
        if (byte == '\n') {
            endLine(LineEnd::crlf);
            return;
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

void LineLister::finish()
{
    // A CR as the last byte is a line end too, as judged (a lone CR), though
    // the line model keeps it in the line's text: the file does not lack one.
    const bool endsInCr = pendingCr_;
    if (pendingCr_) loneCr();
    if (length_ == 0) return;
    blanksFound(text_, countedBlanks(blankRun_, length_, spaceRun_), length_ > quoteLimit, blanksColumn());
    if (settings_.finalLineEnd && !endsInCr && lineNumber_ >= settings_.fromLine && judgedLine()) {
        Finding finding{FindingKind::noFinalLineEnd, lineNumber_};
        if (settings_.columns) finding.column = finding.endColumn = characters_.count() + 1;
        found_(finding);
    }
    ++lineNumber_;
}

void LineLister::blanksFound(std::string_view text, std::uint64_t blanks, bool cut, std::uint64_t column)
{
    if (blanks == 0 || !settings_.trailingBlanks || lineNumber_ < settings_.fromLine || !judgedLine()) return;
    Finding finding{FindingKind::trailingBlanks, lineNumber_};
    finding.blanks = blanks;
    finding.text = text;
    finding.textCut = cut;
    if (column != 0) {
        finding.column = column;
        finding.endColumn = column + blanks;
    }
    found_(finding);
}

std::uint64_t LineLister::blanksColumn() const
{
    if (!settings_.columns || blankRun_ == 0) return 0;
    if (length_ > quoteLimit) return characters_.count() - blankRun_ + 1;
    // A hard break keeps the last blanks: the format cannot place the others.
    if (countedBlanks(blankRun_, length_, spaceRun_) != blankRun_)
        return characterCount(reinterpret_cast<const unsigned char*>(text_.data()), length_ - blankRun_) + 1;
    return 0;
}

std::uint64_t LineLister::countedBlanks(std::uint64_t blanks, std::uint64_t length, std::uint64_t spaces) const
{
    if (!settings_.hardBreaks || spaces < 2 || blanks == length) return blanks;
    return blanks - 2;
}

void LineLister::addText(unsigned char byte)
{
    if (settings_.columns) characters_.add(&byte, 1);
    if (length_ < quoteLimit) text_ += static_cast<char>(byte);
    ++length_;
    blankRun_ = isBlank(byte) ? blankRun_ + 1 : 0;
    spaceRun_ = byte == ' ' ? spaceRun_ + 1 : 0;
}

void LineLister::loneCr()
{
    if (crEnds_) return endLine(LineEnd::cr);
    lineEnd(LineEnd::cr);
    addText('\r');
}

void LineLister::lineEnd(LineEnd kind, const unsigned char* whole, std::size_t length)
{
    if (kind == expected_ || wrongReported_ || !judgedLine()) return;
    wrongReported_ = true;
    if (lineNumber_ < settings_.fromLine) return;
    Finding finding{FindingKind::lineEnds, lineNumber_};
    finding.found = kind;
    finding.expected = expected_;
    finding.tally = settings_.lineEnds;
    if (settings_.columns) {
        finding.column = (whole != nullptr ? characterCount(whole, length) : characters_.count()) + 1;
        finding.endColumn = finding.column + (kind == LineEnd::crlf ? 2 : 1);
    }
    found_(finding);
}

void LineLister::endLine(LineEnd kind)
{
    blanksFound(text_, countedBlanks(blankRun_, length_, spaceRun_), length_ > quoteLimit, blanksColumn());
    lineEnd(kind);
    ++lineNumber_;
    if (kind != LineEnd::cr) ++gitLine_;
    characters_.clear();
    text_.clear();
    length_ = 0;
    blankRun_ = 0;
    spaceRun_ = 0;
}
