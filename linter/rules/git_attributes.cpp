#include "linter/rules/git_attributes.h"

#include <cerrno>
#include <chrono>

#include "linter/rules/git_whitespace.h"
#include "platform/breaks.h"
#include <optional>
#include <system_error>
#include <vector>

namespace {

// The attributes asked, in git's order of answers for each path.
const std::vector<std::string> asked = {"text", "eol", "crlf", "whitespace"};

// A path's answers, as git gives them: set, unset, unspecified or a value.
struct Answers {
    std::string text, eol, crlf, whitespace;
};

RuleSay sayOf(const Answers& answers, const GitCheckout& checkout, const std::optional<std::string>& coreWhitespace)
{
    RuleSay say = checkoutSay(CheckoutAttributes{answers.text, answers.eol, answers.crlf}, checkout);
    const std::optional<unsigned> whitespace = gitWhitespaceOf(answers.whitespace, coreWhitespace);
    takeGitWhitespace(whitespace, answers.whitespace != "unspecified", &say);
    return say;
}

}  // namespace

RuleSay listedAttributesSay(std::string_view listed, const GitCheckout& checkout)
{
    // The words of git's listing (`%(eolattr)`): "", "-text", "text",
    // "text=auto", each of the last two perhaps with " eol=lf" or
    // " eol=crlf"; crlf and binary already folded into them.
    Answers answers{"unspecified", "unspecified", "unspecified", "unspecified"};
    const std::size_t space = listed.find(' ');
    const std::string_view text = listed.substr(0, space);
    if (text == "-text") answers.text = "unset";
    else if (text == "text") answers.text = "set";
    else if (text == "text=auto") answers.text = "auto";
    if (space != std::string_view::npos && listed.substr(space + 1).starts_with("eol="))
        answers.eol = listed.substr(space + 5);
    // The whitespace attribute is not among them: git's default or
    // core.whitespace is the caller's to add (WorkTree::whitespaceSay).
    RuleSay say = sayOf(answers, checkout, std::nullopt);
    say.trailingBlanks.reset();
    say.blankAtEof.reset();
    return say;
}

std::unique_ptr<GitAttributes> GitAttributes::start(const std::string& top, const GitCheckout& checkout,
                                                   bool fewQuestions, std::optional<std::string> coreWhitespace,
                                                   int* failure)
{
    std::vector<std::string> arguments = {"check-attr", "--stdin", "-z"};
    arguments.insert(arguments.end(), asked.begin(), asked.end());
    // Where every file asks, git writes its answers a block at a time, not
    // one by one: a write for each path made git the slowest part of a
    // run. What it holds back while no question comes, the writer pushes
    // out (writeQuestions).
    std::unique_ptr<GitProcess> git =
        GitProcess::start(arguments, top, true, failure, {fewQuestions ? "GIT_FLUSH=1" : "GIT_FLUSH=0"});
    if (git == nullptr) return nullptr;
    std::unique_ptr<GitAttributes> attributes(new GitAttributes(std::move(git), checkout, fewQuestions));
    attributes->coreWhitespace_ = std::move(coreWhitespace);
    try {
        attributes->writer_ = std::thread([raw = attributes.get()] { raw->writeQuestions(); });
        attributes->reader_ = std::thread([raw = attributes.get()] { raw->readAnswers(); });
    } catch (const std::system_error& error) {
        *failure = error.code().value();
        return nullptr;  // the destructor ends what was started
    }
    return attributes;
}

GitAttributes::~GitAttributes()
{
    endQuestions();
    // After a break git is ended at once: its pipes then end for both
    // threads. Otherwise it answers what was asked, and ends.
    if (breakTaken()) git_->stop();
    if (writer_.joinable()) writer_.join();
    if (reader_.joinable()) reader_.join();
    for (const std::shared_ptr<SayToCome>& answer : waiting_)
        if (answer != nullptr) answer->set({});
}

std::shared_ptr<const SayToCome> GitAttributes::ask(std::string_view pathFromTop)
{
    auto answer = std::make_shared<SayToCome>();
    bool wake = false;
    {
        const std::lock_guard<std::mutex> held(mutex_);
        questions_.append(pathFromTop);
        questions_.push_back('\0');
        waiting_.push_back(answer);
        unanswered_.fetch_add(1, std::memory_order_relaxed);
        wake = ++unsent_ == questionsPerWrite_;
    }
    if (wake) asked_.notify_one();
    return answer;
}

void GitAttributes::endQuestions()
{
    {
        const std::lock_guard<std::mutex> held(mutex_);
        ended_ = true;
    }
    asked_.notify_one();
}

void GitAttributes::writeQuestions()
{
    // Questions that make git write out the answers it holds back: enough
    // of them to fill its block of output (4 KiB, a question's answers 57
    // bytes at least), whose own answers go to nobody.
    constexpr std::size_t fillers = 128;
    constexpr auto stillFor = std::chrono::milliseconds(2);
    std::string batch;
    for (;;) {
        bool last = false;
        {
            std::unique_lock<std::mutex> held(mutex_);
            const bool asked = asked_.wait_for(held, stillFor, [this] { return ended_ || !questions_.empty(); });
            // No question for a while, and answers still to come: the checks
            // may be waiting for them, and the walk for the checks.
            // Where git answers each at once, nothing is held back.
            if (!asked && (unanswered_.load(std::memory_order_relaxed) == 0 || questionsPerWrite_ == 1)) continue;
            if (!asked) {
                for (std::size_t filler = 0; filler < fillers; ++filler) {
                    questions_.append("\x01", 2);
                    waiting_.push_back(nullptr);
                }
            }
            batch.swap(questions_);
            unsent_ = 0;
            last = ended_;
        }
        // What was asked meanwhile goes in one write.
        if (!batch.empty() && !git_->write(batch)) break;
        batch.clear();
        if (last) break;
    }
    git_->closeInput();
}

void GitAttributes::readAnswers()
{
    GitRecords records(*git_);
    Answers answers;
    // Awaited in the order asked, taken from waiting_.
    std::deque<std::shared_ptr<SayToCome>> taken;
    // Each record is taken before the next is read: reading on may move
    // the bytes a record was found in.
    std::string name;
    for (;;) {
        std::string_view record;
        // The path: answered in the order asked.
        if (!records.next(&record) || !records.next(&record)) break;
        name = record;
        if (!records.next(&record)) break;
        if (name == "text") answers.text = record;
        else if (name == "eol") answers.eol = record;
        else if (name == "crlf") answers.crlf = record;
        else if (name == "whitespace") answers.whitespace = record;
        if (name != asked.back()) continue;
        // The answers awaited are taken all at once, not one by one under
        // the lock that every question of the walk takes.
        if (taken.empty()) {
            const std::lock_guard<std::mutex> held(mutex_);
            if (waiting_.empty()) break;
            taken.swap(waiting_);
        }
        const std::shared_ptr<SayToCome> answer = std::move(taken.front());
        taken.pop_front();
        if (answer != nullptr) {
            unanswered_.fetch_sub(1, std::memory_order_relaxed);
            answer->set(sayOf(answers, checkout_, coreWhitespace_));
        }
        answers = {};
    }
    // git ended, failed or a break came: what it did not answer comes
    // empty, and a git still running ends, so that no write waits for it.
    git_->stop();
    {
        const std::lock_guard<std::mutex> held(mutex_);
        for (std::shared_ptr<SayToCome>& answer : waiting_) taken.push_back(std::move(answer));
        waiting_.clear();
    }
    for (const std::shared_ptr<SayToCome>& answer : taken)
        if (answer != nullptr) answer->set({});
}
