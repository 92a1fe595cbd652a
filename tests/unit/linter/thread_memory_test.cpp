// A thread's memory, kept from file to file and never zero-filled again:
// whatever the last file or anything else left in it, the engine's passes
// and the checker's own find in each file what the reference finds.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "checker/engine/run_hold.h"
#include "linter/file/file_check.h"
#include "linter/file/thread_memory.h"
#include "platform/textstream.h"
#include "tests/cases/reused_memory_files.h"
#include "tests/cases/scan_cases.h"
#include "tests/fake/fake_platform.h"
#include "tests/linter_lines.h"

namespace {

// The findings as the reference writes them, and any problem.
class FindingList final : public Report {
public:
    std::vector<std::string> found;
    void finding(ReportBuffers&, std::string_view, const Finding& finding) override
    {
        found.push_back(linter_lines::described(finding));
    }
    void problem(ReportBuffers&, std::string_view, const Problem& problem) override
    {
        found.push_back("problem " + std::to_string(problem.what));
    }
    void mending(ReportBuffers&, std::string_view, const Mending&) override {}
};

// Every byte that a run could read unwritten, set to what would mislead it:
// the checker's read block with the bytes the quiet pass looks at on both
// sides, the engine's line copy and the text stream's memory.
void fill(const std::string& pattern)
{
    const ThreadMemory& memory = threadMemory();
    const auto set = [&](unsigned char* from, std::size_t bytes) {
        for (std::size_t i = 0; i < bytes; ++i) from[i] = static_cast<unsigned char>(pattern[i % pattern.size()]);
    };
    set(memory.readBlock - 2, 2 + fileReadSize + 63);
    set(reinterpret_cast<unsigned char*>(memory.engine.lineCopy), lineCopySize);
    set(static_cast<unsigned char*>(memory.engine.streamMemory), textStreamMemorySize());
}

// The reference quotes a line whole; a report quotes its first quoteLimit
// bytes and says that it cut it.
std::vector<std::string> quotedAsReported(std::vector<std::string> found)
{
    for (std::string& f : found) {
        const std::size_t open = f.find(" [");
        if (f.find(":blanks ") == std::string::npos || f.size() - open - 3 <= quoteLimit) continue;
        f = f.substr(0, open + 2 + quoteLimit) + "] cut";
    }
    return found;
}

struct Rule {
    LineEndRule lineEnds;
    std::optional<reference::EndKind> expected;
};

const Rule rules[] = {
    {LineEndRule::crlf, reference::EndKind::crlf},
    {LineEndRule::lf, reference::EndKind::lf},
    {LineEndRule::any, std::nullopt},
};

// The file "f" checked by the rule, as text whatever it holds, in the
// thread's memory.
std::vector<std::string> checked(const std::string& bytes, std::size_t readSize, const Rule& rule)
{
    fake::reset();
    fake::setReadSize(readSize);
    fake::addFile("f", bytes);
    FindingList list;
    const CheckSettings settings{Format::gnu, &list, false};
    FileJob job{"f", true};
    job.rules.lineEnds = rule.lineEnds;
    job.rules.contents = PathRules::Contents::text;
    ReportBuffers to;
    checkFile(job, settings, to, [] {});
    return list.found;
}

// Files whose lines meet each special rule of both line models.
const std::vector<std::string> files = [] {
    std::vector<std::string> all = reused::specialFiles();
    all.push_back(reused::longLine + "\t\r\n" + reused::longLine + "\n" + cases::repeated(500, "\r\n"));
    all.push_back("a \nb \n" + std::string(20000, 'l') + " \nc\n");
    all.push_back(cases::repeated(9000, "quiet line\n") + "late  \n" + cases::repeated(9000, "q \r\n"));
    return all;
}();

const std::vector<std::string>& patterns = reused::garbage;

// Show that each file, after every kind of garbage, and after what the
// file before it left, gives the reference's findings by every rule, at
// read sizes that end the blocks anywhere.
TEST(ThreadMemoryTest, WhateverTheMemoryHoldsTheFindingsAreTheReferences)
{
    for (const std::size_t readSize : {0, 1, 7, 4096}) {
        for (const std::string& bytes : files) {
            for (const Rule& rule : rules) {
                SCOPED_TRACE("file of " + std::to_string(bytes.size()) + " bytes beginning \"" + bytes.substr(0, 12) +
                             "\", reads of at most " + std::to_string(readSize) + ", rule " +
                             std::to_string(static_cast<int>(rule.lineEnds)));
                const std::vector<std::string> expected =
                    quotedAsReported(reference::linterFindings(bytes, rule.expected));
                for (std::size_t p = 0; p <= std::size(patterns); ++p) {
                    if (p > 0) fill(patterns[p - 1]);
                    ASSERT_EQ(checked(bytes, readSize, rule), expected) << "garbage " << p;
                }
            }
        }
    }
}

// Show the same for random files of the bytes that matter, one after the
// other in the same memory.
TEST(ThreadMemoryTest, RandomFilesOneAfterAnotherAgreeWithTheReference)
{
    std::mt19937 random(20261225);
    const char alphabet[] = {'a', ' ', '\t', '\r', '\n', '\r', '\n', '\0', '\x1A'};
    for (int round = 0; round < 3000; ++round) {
        std::string file(random() % 80, 'a');
        for (char& c : file) c = alphabet[random() % sizeof alphabet];
        const Rule& rule = rules[round % 3];
        const std::size_t readSize = random() % 10;
        ASSERT_EQ(checked(file, readSize, rule), quotedAsReported(reference::linterFindings(file, rule.expected)))
            << "round " << round << ", reads of at most " << readSize;
    }
}

}  // namespace
