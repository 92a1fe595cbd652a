// What one path asks of its file: the kind of its line ends, whether
// trailing blanks, blank lines at the end and a missing line end at the
// end of the file count, and
// whether it is text at all. Each source of rules (the command line, git's
// attributes, .editorconfig) may say some of it; the first that says a
// thing decides it, and what none says is the default.
#pragma once

#include <atomic>
#include <climits>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>

#include "linter/report.h"
#include "linter/rules/word_wait.h"

// The kind every line end must be; any: one kind, the kind most of the
// file's line ends have (CR LF on a tie).
enum class LineEndRule { crlf, lf, cr, any };

// The kind most of the line ends are; on a tie CR LF, then LF (and CR LF
// where there is none).
inline LineEnd majorityKind(const LineEndTally& lineEnds)
{
    if (lineEnds.crlf >= lineEnds.lf && lineEnds.crlf >= lineEnds.cr) return LineEnd::crlf;
    return lineEnds.lf >= lineEnds.cr ? LineEnd::lf : LineEnd::cr;
}

struct PathRules {
    // Where no source says, any (--default-line-ends says otherwise): a
    // default of CR LF flagged most lines of every LF repository.
    LineEndRule lineEnds = LineEndRule::any;
    bool trailingBlanks = true;  // blanks that end a line are findings
    bool finalLineEnd = false;   // the last line must end in a line end
    bool blankAtEof = false;     // blank lines at the end of the file are findings
    // A Markdown file (--markdown-linebreak-ext): a line with text that
    // ends in two spaces or more keeps two of them, a hard break.
    bool hardBreaks = false;
    // What the attributes say of the contents: detect (a NUL byte makes it
    // binary), text whatever it holds, or binary without a look.
    enum class Contents { detect, text, binary } contents = Contents::detect;

    // The kind the listing expects and the fix makes, in a file with these
    // line ends: the rule's, or under any the kind most of them have.
    LineEnd expected(const LineEndTally& lineEnds) const
    {
        switch (this->lineEnds) {
        case LineEndRule::crlf: return LineEnd::crlf;
        case LineEndRule::lf: return LineEnd::lf;
        case LineEndRule::cr: return LineEnd::cr;
        case LineEndRule::any: break;
        }
        return majorityKind(lineEnds);
    }
};

// One source's say: unset where it says nothing.
struct RuleSay {
    std::optional<LineEndRule> lineEnds;
    std::optional<bool> trailingBlanks;
    std::optional<bool> finalLineEnd;
    std::optional<bool> blankAtEof;
    std::optional<PathRules::Contents> contents;
};

// What sources say together, the first first: each says over those after it.
inline RuleSay sayFrom(std::initializer_list<RuleSay> sources)
{
    RuleSay said;
    for (auto say = std::rbegin(sources); say != std::rend(sources); ++say) {
        if (say->lineEnds) said.lineEnds = say->lineEnds;
        if (say->trailingBlanks) said.trailingBlanks = say->trailingBlanks;
        if (say->finalLineEnd) said.finalLineEnd = say->finalLineEnd;
        if (say->blankAtEof) said.blankAtEof = say->blankAtEof;
        if (say->contents) said.contents = say->contents;
    }
    return said;
}

// The rules of a path from its sources, the first first; what none says
// is the default.
inline PathRules rulesFrom(std::initializer_list<RuleSay> sources)
{
    const RuleSay said = sayFrom(sources);
    PathRules rules;
    if (said.lineEnds) rules.lineEnds = *said.lineEnds;
    if (said.trailingBlanks) rules.trailingBlanks = *said.trailingBlanks;
    if (said.finalLineEnd) rules.finalLineEnd = *said.finalLineEnd;
    if (said.blankAtEof) rules.blankAtEof = *said.blankAtEof;
    if (said.contents) rules.contents = *said.contents;
    return rules;
}

// A source's say that comes later, from another thread: git's answer on
// a path's attributes, asked while the walk goes on. Set once. A check
// that waits for it sleeps in the kernel until it is set, woken alone:
// many checks wait at once, each for its own, and a wait that spins or
// wakes them all takes the CPU that git and the thread reading git's
// answers need.
class SayToCome {
public:
    void set(const RuleSay& say)
    {
        say_ = say;
        if (state_.exchange(ready, std::memory_order_acq_rel) == waited) wakeAllOn(state_);
    }
    // Waits for it.
    const RuleSay& get() const
    {
        for (int state = state_.load(std::memory_order_acquire); state != ready;
             state = state_.load(std::memory_order_acquire)) {
            if (state == pending && !state_.compare_exchange_weak(state, waited, std::memory_order_acq_rel)) continue;
            sleepWhile(state_, waited);
        }
        return say_;
    }

private:
    static constexpr int pending = 0;
    static constexpr int waited = 1;  // a check sleeps on it
    static constexpr int ready = 2;
    RuleSay say_;
    mutable std::atomic<int> state_{pending};
};

// A source whose say of a file is made on the check's thread, from the
// file's name in its directory: a directory's .editorconfig files, whose
// globs would cost the walk, on one thread, more than its file.
class DirectorySay {
public:
    virtual ~DirectorySay() = default;
    virtual RuleSay of(std::string_view name) const = 0;
};

// The rules of one file: known, or to be made by its check from what
// `first` says, then `git` or what is to come from git, then what its
// directory's `last` says of it, then `defaults`, once that has come. Nothing is allocated
// for a file: what is shared is its directory's.
struct FileRules : PathRules {
    FileRules() = default;
    FileRules(const PathRules& rules) : PathRules(rules) {}
    FileRules(const RuleSay& first, const RuleSay& git, std::shared_ptr<const SayToCome> coming,
              std::shared_ptr<const DirectorySay> last, const RuleSay& defaults = {})
        : pending_(true), first_(first), git_(git), coming_(std::move(coming)), last_(std::move(last)),
          defaults_(defaults)
    {
    }
    FileRules(const RuleSay& first, std::shared_ptr<const SayToCome> coming, const RuleSay& last)
        : FileRules(first, {}, std::move(coming), nullptr)
    {
        lastSaid_ = last;
    }

    bool settled() const { return !pending_; }
    // On the check's thread: waits for what is to come; `name` is the
    // file's name in its directory.
    void settle(std::string_view name)
    {
        if (!pending_) return;
        const RuleSay& git = coming_ != nullptr ? coming_->get() : git_;
        const RuleSay last = last_ != nullptr ? last_->of(name) : lastSaid_;
        static_cast<PathRules&>(*this) = rulesFrom({first_, git, last, defaults_});
        pending_ = false;
        coming_ = nullptr;
        last_ = nullptr;
    }

private:
    bool pending_ = false;
    RuleSay first_;
    RuleSay git_;
    std::shared_ptr<const SayToCome> coming_;
    std::shared_ptr<const DirectorySay> last_;
    RuleSay lastSaid_;
    RuleSay defaults_;  // what none of them says
};
