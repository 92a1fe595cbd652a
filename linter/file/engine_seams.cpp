#include "linter/file/engine_seams.h"

#include <cstdarg>
#include <cstdio>

#include "platform/doscalls.h"
#include "platform/runtime.h"

namespace {

thread_local std::string* messageTarget = nullptr;
thread_local const std::function<void()>* afterEachMessage = nullptr;

}  // namespace

void captureMessages(std::string* into, const std::function<void()>* afterEach)
{
    messageTarget = into;
    afterEachMessage = afterEach;
}

void messagePrint(const char* format, ...)
{
    if (messageTarget == nullptr) return;
    char line[512];
    std::va_list values;
    va_start(values, format);
    std::va_list again;
    va_copy(again, values);
    const int length = std::vsnprintf(line, sizeof line, format, values);
    va_end(values);
    if (length >= 0 && static_cast<std::size_t>(length) < sizeof line) {
        messageTarget->append(line, static_cast<std::size_t>(length));
    } else if (length > 0) {
        // A report line quotes a whole piece of a line.
        const std::size_t start = messageTarget->size();
        messageTarget->resize(start + static_cast<std::size_t>(length) + 1);
        std::vsnprintf(messageTarget->data() + start, static_cast<std::size_t>(length) + 1, format, again);
        messageTarget->resize(start + static_cast<std::size_t>(length));
    }
    va_end(again);
    if (afterEachMessage != nullptr) (*afterEachMessage)();
}

// The text ends in a zero byte at its length, as messagePrint's %s needs.
void reportLinePrint(const char* format, std::uint64_t lineNumber, const char* text, std::size_t,
                     std::uint64_t count)
{
    // The catalogue's format takes them as unsigned long (%lu).
    messagePrint(format, static_cast<unsigned long>(lineNumber), text, static_cast<unsigned long>(count));
}

// Each file's report is written out in its turn by the ordered run.
void outputFlush() {}

// One thread takes the breaks for the whole process and every thread
// (linter/break_watch.cpp); an engine run registers nothing of its own.
APIRET DosSetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD)
{
    return NO_ERROR;
}

APIRET DosUnsetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD)
{
    return NO_ERROR;
}
