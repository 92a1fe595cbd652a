/*
 * Supplies the table of callbacks through which the engine's outcomes become catalogue messages.
 * The engine calls an entry with the file's name, code or counts, and the handler passes them to
 * messagePrint or, for a line with trailing blanks, to reportLinePrint. The handlers keep no state
 * between calls and ignore their context argument, which is why the table can be constant and its
 * context null.
 */
#include "checker/catalogue_sink.h"

#include "checker/messages.h"
#include "platform/runtime.h"

namespace {

void openFailed(void*, const char* sourceName, APIRET rc)
{
    messagePrint(msgOpenFailed, sourceName, rc);
}

void sizeFailed(void*, const char* sourceName, APIRET rc)
{
    messagePrint(msgSizeFailed, sourceName, rc);
}

void emptyFile(void*, const char* sourceName)
{
    messagePrint(msgEmptyFile, sourceName);
}

void noMemory(void*)
{
    messagePrint(msgNoMemory);
}

void readFailed(void*, const char* sourceName, APIRET rc)
{
    messagePrint(msgReadFailed, sourceName, rc);
}

// The counts are printed raw, so a pair appears in all three: 3 pairs and one lone LF give CR 3,
// LF 4, CR LF 3.
void mixedLineEnds(void*, const char* sourceName, const LineEndCounts& counts)
{
    messagePrint(msgMixed1, sourceName);
    messagePrint(msgMixed2);
    messagePrint(msgMixed3);
    messagePrint(msgMixedCr, static_cast<RunCounter>(counts.crCount));
    messagePrint(msgMixedLf, static_cast<RunCounter>(counts.lfCount));
    messagePrint(msgMixedCrlf, static_cast<RunCounter>(counts.crlfCount));
}

// randveeg prints the counts only with the mixed verdict, and numbers the
// pieces of a long line as lines of their own.
void lineEndsCounted(void*, const LineEndCounts&, const FileIdentity&) {}
void lineCut(void*, RunCounter) {}

void lineEndsTooRare(void*, const char* sourceName)
{
    messagePrint(msgRare1, sourceName);
    messagePrint(msgRare2);
    messagePrint(msgRare3);
}

void streamOpenFailed(void*, const char* sourceName)
{
    messagePrint(msgStreamOpenFailed, sourceName);
}

void blanksAtLineEnd(void*, RunCounter lineNumber, const char* lineText, std::size_t lineLength,
                     RunCounter lineBlanks)
{
    reportLinePrint(msgReportLine, lineNumber, lineText, lineLength, lineBlanks);
}

// Exactly one closing message is printed: the total before the name when there were blanks, else
// the name alone.
void scanEnded(void*, const char* sourceName, RunCounter blankTotal)
{
    if (blankTotal != 0) {
        messagePrint(msgBlankTotal, blankTotal, sourceName);
        return;
    }
    messagePrint(msgNoBlanks, sourceName);
}

}  // namespace

// lineEndCensus calls its entries without a null test, so an event that prints nothing still needs
// a function. With lentMemory null, openAndAllocate takes both buffers from the heap for each
// file. The initializers must keep the order in which CheckSink declares its members.
const CheckSink catalogueSink = {
    .context = nullptr,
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
    .countsNul = false,
    .lentMemory = nullptr,
};
