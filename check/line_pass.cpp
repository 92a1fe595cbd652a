#include "line_pass.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "../checker/break_handler.h"
#include "../platform/linecount.h"

namespace {

// Reads of the size the engine found fastest.
constexpr std::size_t blockSize = 128 * 1024;

// Reads the whole file block by block, handing each to `take`; stops at a
// break between blocks.
template <typename Take>
PassOutcome readBlocks(int fd, Take take)
{
    // The census kernels may load a vector past the data: slack for them.
    std::vector<unsigned char> block(blockSize + 64);
    for (;;) {
        if (breakRequested != 0) return {PassOutcome::interrupted};
        const ssize_t got = read(fd, block.data(), blockSize);
        if (got < 0) {
            if (errno == EINTR) continue;
            return {PassOutcome::failed, errno};
        }
        if (got == 0) return {};
        if (!take(block.data(), static_cast<std::size_t>(got))) return {};
    }
}

bool isBlank(unsigned char c)
{
    return c == ' ' || c == '\t';
}

// The lines of the file fed block by block: a line ends at LF, a CR
// directly before it belongs to the line end, a lone CR is text; a 0x1A
// that is the file's last byte is no text; the text ends at a NUL.
class LineLister {
public:
    LineLister(const ListSettings& settings, const std::function<void(const Finding&)>& found)
        : settings_(settings), found_(found), expected_(settings.expected)
    {
        text_.reserve(quoteLimit);
    }

    void feed(const unsigned char* bytes, std::size_t length)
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

    void finish()
    {
        if (pendingCr_) loneCr();
        if (length_ != 0) endLine(std::nullopt);
    }

private:
    void addText(unsigned char byte)
    {
        if (nulSeen_) return;
        if (byte == 0) {
            nulSeen_ = true;
            return;
        }
        if (length_ < quoteLimit) text_ += static_cast<char>(byte);
        ++length_;
        blankRun_ = isBlank(byte) ? blankRun_ + 1 : 0;
    }

    void loneCr()
    {
        lineEnd(LineEnd::cr);
        addText('\r');
    }

    void lineEnd(LineEnd kind)
    {
        if (!expected_) expected_ = kind;
        if (kind == *expected_ || wrongReported_) return;
        wrongReported_ = true;
        if (lineNumber_ < settings_.fromLine) return;
        Finding finding{FindingKind::lineEnds, lineNumber_};
        finding.found = kind;
        finding.expected = *expected_;
        finding.tally = settings_.lineEnds;
        found_(finding);
    }

    void endLine(std::optional<LineEnd> kind)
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

    const ListSettings& settings_;
    const std::function<void(const Finding&)>& found_;
    std::optional<LineEnd> expected_;
    bool wrongReported_ = false;
    std::uint64_t lineNumber_ = 1;
    std::string text_;           // the line's first quoteLimit bytes
    std::uint64_t length_ = 0;   // the line's text so far
    std::uint64_t blankRun_ = 0; // blanks ending the text so far
    bool nulSeen_ = false;
    bool pendingCr_ = false;     // a CR whose next byte decides what it is
    bool pendingEof_ = false;    // a 0x1A that may be the file's last byte
};

}  // namespace

FileCensus takeCensus(int fd)
{
    FileCensus census;
    const LineEndCounter count = lineEndCounter();
    LineEndCounts counts = {};
    census.outcome = readBlocks(fd, [&](const unsigned char* bytes, std::size_t length) {
        census.size += length;
        count(bytes, length, &counts);
        census.holdsNul = std::memchr(bytes, '\0', length) != nullptr;
        return !census.holdsNul;
    });
    census.lineEnds = LineEndTally{counts.crlfCount, counts.lfCount - counts.crlfCount,
                                   counts.crCount - counts.crlfCount};
    return census;
}

bool lineEndsTooRare(std::uint64_t size, const LineEndTally& lineEnds)
{
    const std::uint64_t endBytes = 2 * lineEnds.crlf + lineEnds.lf + lineEnds.cr;
    const std::uint64_t netTotal = size > endBytes ? size - endBytes : 0;
    return netTotal > 200 && (netTotal - 1) / 200 >= lineEnds.total();
}

PassOutcome listLines(int fd, const ListSettings& settings, const std::function<void(const Finding&)>& found)
{
    LineLister lister(settings, found);
    const PassOutcome outcome = readBlocks(fd, [&](const unsigned char* bytes, std::size_t length) {
        lister.feed(bytes, length);
        return true;
    });
    if (outcome.result == PassOutcome::done) lister.finish();
    return outcome;
}
