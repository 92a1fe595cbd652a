// The engine run in memory that a front end lends it and uses again from
// file to file, never zero-filled in between: whatever the last file or
// anything else left there, each file's outcome is the reference's and
// the same as in fresh blocks from the heap, with the same opens and
// closes, and nothing taken from the heap or given back.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "checker/catalogue_sink.h"
#include "checker/engine/lent_memory.h"
#include "checker/run.h"
#include "platform/textstream.h"
#include "tests/cases/reused_memory_files.h"
#include "tests/cases/scan_cases.h"
#include "tests/expected_output.h"
#include "tests/reference_lines.h"
#include "tests/unit/run_helper.h"

namespace {

// One block of the kind a front end lends: on a cache line.
struct Block {
    explicit Block(std::size_t bytes) : size(bytes), at(new (std::align_val_t{64}) unsigned char[bytes]) {}
    ~Block() { ::operator delete[](at, std::align_val_t{64}); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    std::size_t size;
    unsigned char* at;
};

struct Lent {
    Block readBuffer{readBufferSize};
    Block lineCopy{lineCopySize};
    Block stream{textStreamMemorySize()};
    LentMemory memory{reinterpret_cast<char*>(readBuffer.at), reinterpret_cast<char*>(lineCopy.at), stream.at};

    // Every byte set to what would mislead a run that read it unwritten:
    // blanks, line ends, NUL and true for every flag.
    void fill(const std::string& pattern)
    {
        for (Block* block : {&readBuffer, &lineCopy, &stream})
            for (std::size_t i = 0; i < block->size; ++i) block->at[i] = static_cast<unsigned char>(pattern[i % pattern.size()]);
    }
};

// What a fresh run must print for the file "f" with these bytes, from the
// reference alone.
std::string referenceOutcome(const std::string& bytes)
{
    if (bytes.empty()) return expected::emptyFile("f");
    const reference::LineEndCounts counts = reference::lineEndCounts(bytes);
    if (!reference::consistent(counts))
        return expected::mixedReport("f", std::to_string(counts.cr), std::to_string(counts.lf),
                                     std::to_string(counts.crlf));
    if (reference::tooRare(bytes.size(), counts.crlf)) return expected::rareReport("f");
    std::vector<expected::ReportedLine> lines;
    for (const reference::Reported& r : reference::reportedLines(bytes)) lines.push_back({r.number, r.text, r.blanks});
    return lines.empty() ? expected::noBlanks("f") : expected::report(lines, "f");
}

bool heapEvent(const std::string& event)
{
    return event.starts_with("alloc ") || event.starts_with("free ");
}

Events withoutHeap(const Events& events)
{
    Events kept;
    for (const std::string& e : events)
        if (!heapEvent(e)) kept.push_back(e);
    return kept;
}

struct Outcome {
    std::string output;
    Events events;
    int heapCalls;
};

// randveeg's run on "f" through its own messages, in lent memory or (nullptr)
// in blocks of its own; `arrange` sets up the fake after the file is added.
Outcome runOn(const std::string& bytes, std::size_t readSize, void (*arrange)(), const LentMemory* lent)
{
    fake::reset();
    fake::setReadSize(readSize);
    fake::addFile("f", bytes);
    if (arrange != nullptr) arrange();
    CheckSink sink = catalogueSink;
    sink.lentMemory = lent;
    std::string program = "randveeg";
    std::string argument = "f";
    char* arguments[] = {program.data(), argument.data(), nullptr};
    runOnArgument(2, arguments, &sink);
    return Outcome{fake::output(), fake::events(), fake::calls("heapAllocZeroed") + fake::calls("heapFree")};
}

// Files whose lines meet each special rule of the census and the scan.
const std::vector<std::string> files = [] {
    std::vector<std::string> all = reused::specialFiles();
    all.push_back(reused::longLine + "\t\r\n" + reused::longLine + "\r\n" + cases::repeated(500, "\r\n"));
    all.push_back("\r\n\r\n\r\n");
    all.push_back(cases::repeated(9000, "quiet line\r\n") + "late  \r\n" + cases::repeated(9000, "q \r\n"));
    return all;
}();

const std::vector<std::string> patterns = [] {
    std::vector<std::string> all = reused::garbage;
    all.push_back("\xff");
    return all;
}();

// Show that each file, after every kind of garbage, and after what the
// file before it left, gives what the reference says and what fresh blocks
// give, at read sizes that end the census's blocks and the stream's reads
// anywhere.
TEST(LentMemoryTest, WhateverTheMemoryHoldsTheOutcomeIsTheReferences)
{
    Lent lent;
    lent.fill(" ");
    for (const std::size_t readSize : {0, 1, 7, 4096}) {
        for (const std::string& bytes : files) {
            SCOPED_TRACE("file of " + std::to_string(bytes.size()) + " bytes beginning \"" + bytes.substr(0, 12) +
                         "\", reads of at most " + std::to_string(readSize));
            const Outcome fresh = runOn(bytes, readSize, nullptr, nullptr);
            ASSERT_EQ(fresh.output, printed(referenceOutcome(bytes)));
            // The first run after the last file's, then after each garbage.
            for (std::size_t p = 0; p <= std::size(patterns); ++p) {
                if (p > 0) lent.fill(patterns[p - 1]);
                const Outcome reused = runOn(bytes, readSize, nullptr, &lent.memory);
                ASSERT_EQ(reused.output, fresh.output) << "garbage " << p;
                EXPECT_EQ(reused.events, withoutHeap(fresh.events)) << "garbage " << p;
                EXPECT_EQ(reused.heapCalls, 0);
            }
        }
    }
}

// Show that the scan's exits in lent memory close what they opened and
// nothing else, as in fresh blocks: a stream whose open a break cut short,
// or whose open failed, has no file of its own, whatever the last stream
// in that memory had open.
TEST(LentMemoryTest, TheScansExitsCloseOnlyWhatTheyOpened)
{
    struct ExitCase {
        const char* what;
        void (*arrange)();
    };
    const ExitCase cases[] = {
        {"a break cuts the scan's open short", [] { fake::interruptCall("DosOpen", 2); }},
        {"the scan's open fails", [] { fake::failCall("DosOpen", 2); }},
        {"the scan's file is another one", [] { fake::swapBeforeSecondOpen("x \r\n"); }},
        {"a break during the scan's read", [] { fake::breakDuring("DosRead", 2); }},
    };
    const std::string bytes = "a\r\nb \r\n";
    Lent lent;
    lent.fill("\x01");
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome fresh = runOn(bytes, 0, c.arrange, nullptr);
        // The memory as a scan that read the whole file leaves it.
        runOn(bytes, 0, nullptr, &lent.memory);
        const Outcome reused = runOn(bytes, 0, c.arrange, &lent.memory);
        EXPECT_EQ(reused.output, fresh.output);
        EXPECT_EQ(reused.events, withoutHeap(fresh.events));
        EXPECT_EQ(reused.heapCalls, 0);
    }
}

}  // namespace
