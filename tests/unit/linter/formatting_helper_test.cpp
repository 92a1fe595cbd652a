// A file's findings formatted on a second thread: every finding reaches
// the format once, in the order added, with its own text, however the
// batches fill and however far the check gets ahead.
#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "linter/file/formatting_helper.h"
#include "linter/spare_cores.h"

namespace {

struct Formatted {
    std::uint64_t line;
    std::uint64_t blanks;
    std::string text;
    bool textCut;
    bool operator==(const Formatted&) const = default;
};

// The text of finding n: lengths from none to a whole quote, so that some
// batches fill by their count and some by their texts' bytes.
std::string textOf(std::uint64_t n)
{
    std::size_t length = n % 97;
    if (n % 1000 == 7) length = quoteLimit;
    if (n % 1000 == 8) length = quoteLimit - 1;
    std::string text(length, static_cast<char>('a' + n % 26));
    if (!text.empty()) text.back() = ' ';
    return text;
}

// Adds `count` findings, each from a buffer that is overwritten once it is
// added; returns what was formatted, in order.
std::vector<Formatted> throughAHelper(std::uint64_t count, bool slowFormat)
{
    SpareCores cores(1);
    std::vector<Formatted> formatted;
    std::unique_ptr<FormattingHelper> helper = FormattingHelper::start(
        [&formatted, slowFormat](const Finding& finding) {
            // A format that falls behind now and then: the check fills
            // every batch and waits for one back.
            if (slowFormat && finding.line % 3000 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            formatted.push_back({finding.line, finding.blanks, std::string(finding.text), finding.textCut});
        },
        cores);
    EXPECT_NE(helper, nullptr);
    if (helper == nullptr) return formatted;
    std::string buffer;
    for (std::uint64_t n = 1; n <= count; ++n) {
        buffer = textOf(n);
        Finding finding{FindingKind::trailingBlanks, n};
        finding.blanks = n % 5;
        finding.text = buffer;
        finding.textCut = n % 11 == 0;
        helper->add(finding);
        buffer.assign(buffer.size(), '#');
    }
    helper->finish();
    return formatted;
}

// Show that every finding comes out once, in order, with the text it had
// when added: a batch's worth and one on either side, the ring of batches
// round more than once, with a format fast and slow.
TEST(FormattingHelperTest, FormatsEveryFindingInOrderWithItsOwnText)
{
    for (const bool slow : {false, true}) {
        for (const std::uint64_t count : {1ULL, 1023ULL, 1024ULL, 1025ULL, 8 * 1024ULL + 1, 30000ULL}) {
            SCOPED_TRACE(std::to_string(count) + (slow ? " findings, a slow format" : " findings"));
            const std::vector<Formatted> got = throughAHelper(count, slow);
            ASSERT_EQ(got.size(), count);
            for (std::uint64_t n = 1; n <= count; ++n) {
                const Formatted expected{n, n % 5, textOf(n), n % 11 == 0};
                ASSERT_EQ(got[n - 1], expected) << "finding " << n;
            }
        }
    }
}

// Show that a helper takes a core only while one is free, and gives it
// back at its end, whether finished or only destroyed.
TEST(FormattingHelperTest, TakesASpareCoreOnlyWhileOneIsFree)
{
    const auto ignore = [](const Finding&) {};
    SpareCores none(0);
    EXPECT_EQ(FormattingHelper::start(ignore, none), nullptr);

    SpareCores one(1);
    std::unique_ptr<FormattingHelper> first = FormattingHelper::start(ignore, one);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(FormattingHelper::start(ignore, one), nullptr);
    first->finish();
    EXPECT_TRUE(one.take());
    one.giveBack();

    std::unique_ptr<FormattingHelper> second = FormattingHelper::start(ignore, one);
    ASSERT_NE(second, nullptr);
    second->add(Finding{FindingKind::noFinalLineEnd, 3});
    second.reset();
    EXPECT_TRUE(one.take());

    // A check that holds a core leaves fewer for helpers, even none.
    SpareCores two(2);
    two.holdForCheck();
    two.holdForCheck();
    EXPECT_EQ(FormattingHelper::start(ignore, two), nullptr);
}

// Show that what the format throws (no memory for the report) reaches the
// check at finish, on its own thread, and that the findings after it are
// not formatted; the check is never left waiting meanwhile.
TEST(FormattingHelperTest, WhatTheFormatThrowsIsThrownAtFinish)
{
    SpareCores cores(1);
    std::uint64_t lastFormatted = 0;
    std::unique_ptr<FormattingHelper> helper = FormattingHelper::start(
        [&lastFormatted](const Finding& finding) {
            if (finding.line == 1500) throw std::bad_alloc();
            lastFormatted = finding.line;
        },
        cores);
    ASSERT_NE(helper, nullptr);
    for (std::uint64_t n = 1; n <= 20000; ++n) helper->add(Finding{FindingKind::trailingBlanks, n});
    EXPECT_THROW(helper->finish(), std::bad_alloc);
    EXPECT_EQ(lastFormatted, 1499u);
    EXPECT_TRUE(cores.take());
}

}  // namespace
