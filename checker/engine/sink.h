// What the census and the scan find, told to the front end that runs them
// instead of printed: each call comes where the run's message or report
// belongs, after the releases that come before it. `context` is the front
// end's own; the engine keeps no state of its own outside the run.
// The engine calls every function member without testing it: a sink is
// built with designated initializers, each member named, in the order below.
#pragma once

#include <cstddef>

#include "checker/engine/lent_memory.h"
#include "checker/engine/run_hold.h"
#include "platform/linecount.h"

struct CheckSink {
    void* context;
    // The census's failures, each with the platform's code where it has one.
    void (*openFailed)(void* context, const char* sourceName, APIRET rc);
    void (*sizeFailed)(void* context, const char* sourceName, APIRET rc);
    void (*emptyFile)(void* context, const char* sourceName);
    void (*noMemory)(void* context);
    void (*readFailed)(void* context, const char* sourceName, APIRET rc);
    // The census's counts over the whole file, before either verdict, and
    // the file they were counted in.
    void (*lineEndsCounted)(void* context, const LineEndCounts& counts, const FileIdentity& file);
    // The verdicts that refuse the file.
    void (*mixedLineEnds)(void* context, const char* sourceName, const LineEndCounts& counts);
    void (*lineEndsTooRare)(void* context, const char* sourceName);
    // The scan: its open failed (or the name leads to another file now); a
    // line whose text, quoted whole, ends in lineBlanks blanks; its end.
    void (*streamOpenFailed)(void* context, const char* sourceName);
    // A line of the maximum length that does not end in an LF: the next
    // line read goes on with the same line of the file, or the file ends.
    // Told before the piece's own report, if it has one.
    void (*lineCut)(void* context, RunCounter lineNumber);
    // lineText is zero-terminated; lineLength is its length, told so that a
    // sink that keeps it need not count it again.
    void (*blanksAtLineEnd)(void* context, RunCounter lineNumber, const char* lineText, std::size_t lineLength,
                            RunCounter lineBlanks);
    void (*scanEnded)(void* context, const char* sourceName, RunCounter blankTotal);
    // The census's counts must tell whether the file holds a NUL byte
    // anywhere (LineEndCounts::nulFound): a linter takes it for binary.
    bool countsNul;
    // The memory the run works in, lent by the front end and still its own
    // after the run; nullptr: the run takes zero-filled blocks from the heap
    // and gives them back before it ends (randveeg).
    const LentMemory* lentMemory;
};
