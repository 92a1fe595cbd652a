/*
 * Counts the blank lines that end a file: backwards over raw bytes until a nonblank one decides
 * it, or, for the side before a change, forwards as a run that nonblank lines reset.
 */
#include "linter/file/blank_tail.h"

#include "platform/line_rules.h"

bool BlankTail::feedBack(const unsigned char* bytes, std::size_t length)
{
    for (std::size_t at = length; !decided_ && at-- > 0;) {
        const unsigned char c = bytes[at];
        if (first_) {
            first_ = false;
            if (c == 0x1A) continue;
        }
        if (c == '\n') {
            // The line after it, if any, was blank to its start.
            if (current_) {
                // Reading "a\n \n" backwards, the first LF only opens a line; the second counts
                // it, giving one line and one feed.
                ++lines_;
                feeds_ += ended_ ? 1 : 0;
            }
            current_ = true;
            ended_ = true;
        } else if (isBlankLineByte(c)) {
            current_ = true;
        } else {
            decided_ = true;
        }
    }
    return !decided_;
}

void BlankTail::atStart()
{
    if (decided_) return;
    // No LF precedes the first line, so the start closes it.
    if (current_) {
        ++lines_;
        feeds_ += ended_ ? 1 : 0;
    }
    decided_ = true;
}

void OldBlankTail::putBack(std::uint64_t upTo)
{
    for (; nextRemoved_ < removed_.size() && removed_[nextRemoved_].before <= upTo; ++nextRemoved_) {
        const RemovedLines& lines = removed_[nextRemoved_];
        // With a run of 2, removing 3 lines gives 5 if all are blank, 1 if only the last is.
        run_ = lines.blankAtEnd == lines.count ? run_ + lines.count : lines.blankAtEnd;
    }
}

void OldBlankTail::line(bool blank)
{
    putBack(lineNumber_);
    // An added line leaves the run alone but still takes a number.
    if (!added_.holds(lineNumber_)) run_ = blank ? run_ + 1 : 0;
    ++lineNumber_;
}

std::uint64_t OldBlankTail::finish()
{
    putBack(UINT64_MAX);
    return run_;
}
