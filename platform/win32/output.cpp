// Standard output on Windows: the writes that deliver what the messages put
// in the buffer (platform/message_output.cpp). To a pipe or a file the
// bytes go unchanged, code page 850 as the catalogue holds them; a console
// is given them as the characters they stand for in code page 850
// (WriteConsoleW), whatever code page it shows, and its code page is left
// alone. A break stops the run's work, not the delivery of what it printed;
// a further break while that output waits for its reader, a reader that
// went away or a failing device ends it.
#include "platform/message_output.h"
#include "platform/runtime.h"
#include "platform/win32/win32_breaks.h"
#include "platform/win32/wide_names.h"

namespace {

HANDLE output = INVALID_HANDLE_VALUE;

// The catalogue's code page: each byte one character.
constexpr UINT catalogueCodePage = 850;
// A console is written this many characters at a time.
constexpr std::size_t consoleChunk = 4096;

// Writes some of the bytes, at least one unless it fails; false with the
// system's code in *error when it failed.
bool writeSome(const char* bytes, std::size_t count, std::size_t* put, DWORD* error)
{
    DWORD done = 0;
    BOOL written = FALSE;
    if (outputToTerminal) {
        wchar_t characters[consoleChunk];
        const int length = static_cast<int>(count < consoleChunk ? count : consoleChunk);
        const int converted = MultiByteToWideChar(catalogueCodePage, 0, bytes, length, characters, length);
        // Without the code page's table the console gets the bytes as they are.
        if (converted == length) {
            written = WriteConsoleW(output, characters, static_cast<DWORD>(length), &done, nullptr);
        } else {
            written = WriteFile(output, bytes, static_cast<DWORD>(length), &done, nullptr);
        }
    } else {
        const DWORD length = count < 0x40000000u ? static_cast<DWORD>(count) : 0x40000000u;
        written = WriteFile(output, bytes, length, &done, nullptr);
    }
    *put = done;
    *error = written ? NO_ERROR : GetLastError();
    if (written && done == 0) *error = ERROR_WRITE_FAULT;
    return *error == NO_ERROR;
}

}  // namespace

void deliverOutput(const char* bytes, std::size_t count)
{
    while (count > 0 && !outputStopped) {
        // After a break every byte is still delivered, however long the
        // reader takes, unless a further break comes while a write waits:
        // that break cancels the write (ERROR_OPERATION_ABORTED).
        waitingCallBegins(WaitingCall::write);
        std::size_t put = 0;
        DWORD error = NO_ERROR;
        const bool written = !furtherBreakTaken() && writeSome(bytes, count, &put, &error);
        waitingCallEnds();
        if (written) {
            bytes += put;
            count -= put;
            continue;
        }
        outputStopped = true;
        // A pipe whose reader has gone: the run ends quietly.
        if (error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE) raiseReaderGone();
    }
}

void processStart()
{
    output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    outputToTerminal = output != INVALID_HANDLE_VALUE && output != nullptr && GetConsoleMode(output, &mode);
}
