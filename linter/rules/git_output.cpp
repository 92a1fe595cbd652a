#include "linter/rules/git_output.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "linter/rules/git_process.h"
#include "linter/system_calls.h"
#include "linter/texts.h"

namespace {

// Whether a line of git's is a message of its own, "fatal: ...",
// "error: ...", "usage: ..." (in the user's language: one word and a
// colon), rather than advice that follows one.
bool saysWhy(std::string_view line)
{
    const std::size_t colon = line.find(": ");
    return colon != std::string_view::npos && colon > 0 &&
           line.substr(0, colon).find_first_of(" \t") == std::string_view::npos;
}

}  // namespace

std::string saidIn(int errors)
{
    std::string text;
    char block[4096];
    for (ssize_t got; (got = pread(errors, block, sizeof block, static_cast<off_t>(text.size()))) > 0;)
        text.append(block, static_cast<std::size_t>(got));
    // The end is what matters: a failing git says why last.
    if (text.size() > 1 << 16) text.erase(0, text.size() - (1 << 16));
    return text;
}

std::string lastLineIn(int errors)
{
    std::string text = saidIn(errors);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::string_view last;
    for (std::size_t end = text.size(); end != 0 && end != std::string::npos;) {
        const std::size_t start = text.rfind('\n', end - 1);
        const std::size_t first = start == std::string::npos ? 0 : start + 1;
        std::string_view line(text.data() + first, end - first);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (last.empty()) last = line;
        if (saysWhy(line)) return std::string(line);
        end = start;
    }
    return std::string(last);
}

std::unique_ptr<GitProcess> GitProcess::start(const std::vector<std::string>& arguments,
                                              const std::string& directory, bool input, std::string* failure)
{
    int error = 0;
    std::unique_ptr<GitProcess> process = start(arguments, directory, input, &error);
    if (!process) *failure = formatted(tr("cannot run git: %s"), errorText(error).c_str());
    return process;
}

bool GitRecords::fill()
{
    if (ended_) return false;
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    // A record longer than the buffer (a path of PATH_MAX bytes is far
    // shorter, a blob's header too) makes it grow.
    if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
    const ssize_t got = process_.read(buffer_.data() + end_, buffer_.size() - end_);
    if (got <= 0) {
        ended_ = true;
        return false;
    }
    end_ += static_cast<std::size_t>(got);
    return true;
}

bool GitRecords::nextUpTo(char byte, std::string_view* record)
{
    std::size_t looked = begin_;
    for (;;) {
        if (const void* found = std::memchr(buffer_.data() + looked, byte, end_ - looked)) {
            const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.data());
            *record = std::string_view(buffer_.data() + begin_, at - begin_);
            begin_ = at + 1;
            return true;
        }
        looked = end_ - begin_;
        if (!fill()) return false;
        // fill() moved the bytes not yet taken to the front.
    }
}

bool GitRecords::next(std::string_view* record)
{
    return nextUpTo('\0', record);
}

bool GitRecords::take(std::size_t size, std::string* into)
{
    while (size > 0) {
        if (begin_ == end_ && !fill()) return false;
        const std::size_t part = std::min(size, end_ - begin_);
        into->append(buffer_.data() + begin_, part);
        begin_ += part;
        size -= part;
    }
    return true;
}
