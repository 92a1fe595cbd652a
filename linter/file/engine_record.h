// What the engine told about one file, gathered through its sink; and,
// for --format=randveeg, the same calls passed on to randveeg's own sink.
#pragma once

#include <cstdint>

#include "checker/engine/sink.h"
#include "linter/file/line_pass.h"
#include "linter/report.h"

// Where the engine's findings go: on a report-heavy file one call per
// tenth line, so a plain virtual call.
class FindingTaker {
public:
    virtual void found(const Finding& finding) = 0;

protected:
    ~FindingTaker() = default;
};

struct EngineRecord {
    enum Outcome {
        none,  // a break ended the run before any outcome
        openFailed, sizeFailed, emptyFile, noMemory, readFailed,
        mixedLineEnds, lineEndsTooRare, streamOpenFailed, scanned,
    };
    Outcome outcome = none;
    APIRET rc = 0;
    // The census's counts, handed on to a pass of the checker's own, and the
    // file they were counted in: that pass must read the same one.
    FileCensus census;
    FileIdentity file = {};
    // The first line that the engine cut at its maximum length; 0: none.
    // Its numbers count the pieces as lines from there on.
    std::uint64_t firstCut = 0;
    std::uint64_t blankLines = 0;
    // Told each line with trailing blanks before the first cut; may be nullptr.
    FindingTaker* findings = nullptr;
    // Told every call as well, when set.
    const CheckSink* forward = nullptr;
};

// A sink that fills the record; the record outlives the run, which works in
// lentMemory (nullptr: in blocks of its own).
CheckSink recordingSink(EngineRecord* record, const LentMemory* lentMemory);
