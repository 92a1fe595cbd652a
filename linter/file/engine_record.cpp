/*
 * Turns the engine's callbacks about one file into an EngineRecord to be read after the run. Each
 * callback reaches the record through the sink's context, stores its part, then repeats the call
 * on record.forward if one is set. checkOnEngine uses the outcome to report a problem, to finish,
 * or to hand the census to the checker's own passes.
 */
#include "linter/file/engine_record.h"

namespace {

// The cast relies on recordingSink having put an EngineRecord pointer into the context.
EngineRecord& recordOf(void* context)
{
    return *static_cast<EngineRecord*>(context);
}

// Each call records, then passes on what it was told.
#define PASS_ON(call, ...)                                                            \
    do {                                                                              \
        if (record.forward != nullptr) record.forward->call(record.forward->context, __VA_ARGS__); \
    } while (false)

void openFailed(void* context, const char* sourceName, APIRET rc)
{
    EngineRecord& record = recordOf(context);
    record.outcome = EngineRecord::openFailed;
    record.rc = rc;
    PASS_ON(openFailed, sourceName, rc);
}

void sizeFailed(void* context, const char* sourceName, APIRET rc)
{
    EngineRecord& record = recordOf(context);
    record.outcome = EngineRecord::sizeFailed;
    record.rc = rc;
    PASS_ON(sizeFailed, sourceName, rc);
}

void emptyFile(void* context, const char* sourceName)
{
    EngineRecord& record = recordOf(context);
    record.outcome = EngineRecord::emptyFile;
    PASS_ON(emptyFile, sourceName);
}

void noMemory(void* context)
{
    EngineRecord& record = recordOf(context);
    record.outcome = EngineRecord::noMemory;
    // Written out because PASS_ON puts a comma before its arguments, and this call has none after
    // the context.
    if (record.forward != nullptr) record.forward->noMemory(record.forward->context);
}

void readFailed(void* context, const char* sourceName, APIRET rc)
{
    EngineRecord& record = recordOf(context);
    record.outcome = EngineRecord::readFailed;
    record.rc = rc;
    PASS_ON(readFailed, sourceName, rc);
}

void lineEndsCounted(void* context, const LineEndCounts& counts, const FileIdentity& file)
{
    EngineRecord& record = recordOf(context);
    // The outcome stays as it was: counts are no verdict, so a run broken off right after them
    // still reads as none.
    record.census = censusOfCounts(counts);
    record.file = file;
    PASS_ON(lineEndsCounted, counts, file);
}

void mixedLineEnds(void* context, const char* sourceName, const LineEndCounts& counts)
{
    EngineRecord& record = recordOf(context);
    record.outcome = EngineRecord::mixedLineEnds;
    PASS_ON(mixedLineEnds, sourceName, counts);
}

void lineEndsTooRare(void* context, const char* sourceName)
{
    EngineRecord& record = recordOf(context);
    record.outcome = EngineRecord::lineEndsTooRare;
    PASS_ON(lineEndsTooRare, sourceName);
}

void streamOpenFailed(void* context, const char* sourceName)
{
    EngineRecord& record = recordOf(context);
    record.outcome = EngineRecord::streamOpenFailed;
    PASS_ON(streamOpenFailed, sourceName);
}

void lineCut(void* context, RunCounter lineNumber)
{
    EngineRecord& record = recordOf(context);
    if (record.firstCut == 0) record.firstCut = lineNumber;
    PASS_ON(lineCut, lineNumber);
}

void blanksAtLineEnd(void* context, RunCounter lineNumber, const char* lineText, std::size_t lineLength,
                     RunCounter lineBlanks)
{
    EngineRecord& record = recordOf(context);
    ++record.blankLines;
    // Findings after a cut are held back, since the own passes report them again under the file's
    // line numbers; blankLines still counts them.
    if (record.firstCut == 0 && record.findings != nullptr) {
        Finding finding{FindingKind::trailingBlanks, lineNumber};
        finding.blanks = lineBlanks;
        // Only a view of the engine's text: a taker that keeps the finding must copy it, as
        // FormattingHelper::add does.
        finding.text = std::string_view(lineText, lineLength);
        record.findings->found(finding);
    }
    PASS_ON(blanksAtLineEnd, lineNumber, lineText, lineLength, lineBlanks);
}

void scanEnded(void* context, const char* sourceName, RunCounter blankTotal)
{
    EngineRecord& record = recordOf(context);
    record.outcome = EngineRecord::scanned;
    PASS_ON(scanEnded, sourceName, blankTotal);
}

#undef PASS_ON

}  // namespace

// The record's findings and forward are looked up at each call, so they may be set after the sink
// is made.
CheckSink recordingSink(EngineRecord* record, const LentMemory* lentMemory)
{
    return CheckSink{
        .context = record,
        .openFailed = openFailed,
        .sizeFailed = sizeFailed,
        .emptyFile = emptyFile,
        .noMemory = noMemory,
        .readFailed = readFailed,
        .lineEndsCounted = lineEndsCounted,
        .mixedLineEnds = mixedLineEnds,
        .lineEndsTooRare = lineEndsTooRare,
        .streamOpenFailed = streamOpenFailed,
        .lineCut = lineCut,
        .blanksAtLineEnd = blanksAtLineEnd,
        .scanEnded = scanEnded,
        .countsNul = true,
        .lentMemory = lentMemory,
    };
}
