// What git's attributes say of the paths of one work tree, asked of `git
// check-attr --stdin -z` while the walk goes on: the walk asks, a thread
// of its own writes the paths to git, another reads git's answers and
// hands each to the check that waits for it. Neither side waits for the
// other, so git never stalls on a full pipe.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "linter/rules/git_checkout.h"
#include "linter/rules/git_process.h"
#include "linter/rules/path_rules.h"

// What a tracked file's attributes say, from the words git's listing
// gives them (`git ls-files --format=%(eolattr)`), as check-attr's
// answers would say it, with the work tree's configuration `checkout`.
RuleSay listedAttributesSay(std::string_view listed, const GitCheckout& checkout);

class GitAttributes {
public:
    // git check-attr started at the top of the work tree (absolute), whose
    // configuration's line ends are `checkout` and whose core.whitespace is
    // `coreWhitespace` (unset: not configured); nullptr with errno in
    // `*failure` when git cannot be started. `fewQuestions`: most files
    // are not asked of (their attributes came with git's listing), so each
    // answer is wanted at once rather than in blocks.
    static std::unique_ptr<GitAttributes> start(const std::string& top, const GitCheckout& checkout,
                                                bool fewQuestions, std::optional<std::string> coreWhitespace,
                                                int* failure);
    // Ends git and its threads; an answer that has not come comes empty.
    ~GitAttributes();
    GitAttributes(const GitAttributes&) = delete;
    GitAttributes& operator=(const GitAttributes&) = delete;

    // What the attributes text, eol and crlf (binary, a macro, unsets
    // text) say of the path from the top, as a checkout applies them
    // (git_checkout.h); and whitespace, or else core.whitespace
    // (git_whitespace.h).
    std::shared_ptr<const SayToCome> ask(std::string_view pathFromTop);
    // No more questions: git answers the last ones and ends.
    void endQuestions();

private:
    GitAttributes(std::unique_ptr<GitProcess> git, const GitCheckout& checkout, bool fewQuestions)
        : git_(std::move(git)), checkout_(checkout), questionsPerWrite_(fewQuestions ? 1 : manyQuestionsPerWrite)
    {
    }
    void writeQuestions();
    void readAnswers();

    std::unique_ptr<GitProcess> git_;
    const GitCheckout checkout_;
    std::optional<std::string> coreWhitespace_;
    std::mutex mutex_;
    std::condition_variable asked_;
    std::string questions_;  // written by writeQuestions, paths each ended by a NUL
    // Where every file asks, the writer is woken once for this many
    // questions, not for each: git answers a block of some seventy at a
    // time, and a wake for each file cost the walk more than its file.
    // Fewer wait for the writer's timeout, or for the end of the questions.
    // Where few files ask, each is written at once, and git answers each
    // at once: a check waiting for a block to fill, or for the timeout,
    // held its thread idle.
    static constexpr std::size_t manyQuestionsPerWrite = 64;
    const std::size_t questionsPerWrite_;
    std::size_t unsent_ = 0;  // questions asked since the writer last took them
    bool ended_ = false;
    // The answers to come, in the order asked; nullptr for a question
    // whose answer goes to nobody.
    std::deque<std::shared_ptr<SayToCome>> waiting_;
    // Of those a check may wait for; counted down by the reader unlocked.
    std::atomic<std::size_t> unanswered_ = 0;
    std::thread writer_;
    std::thread reader_;
};
