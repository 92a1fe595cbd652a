/*
 * Runs the engine on one name as if from a command line, with its messages captured into the
 * report's buffer, and turns the outcome that the recording sink left in the record into a tally.
 */
#include "linter/file/randveeg_format.h"

#include <string>

#include "checker/catalogue_sink.h"
#include "checker/run.h"
#include "linter/file/engine_record.h"
#include "linter/file/engine_seams.h"
#include "linter/file/thread_memory.h"

FileTally checkAsRandveeg(const FileJob& job, ReportBuffers& to, const std::function<void()>& wrote)
{
    EngineRecord record;
    record.forward = &catalogueSink;
    const CheckSink sink = recordingSink(&record, &threadMemory().engine);
    std::string argument = job.name;
    // Laid out as main receives it: two arguments, then a null pointer. The name is copied into a
    // string because the array needs writable characters.
    char* arguments[] = {const_cast<char*>("randveeg"), argument.data(), nullptr};
    captureMessages(&to.out, &wrote);
    const bool examined = runOnArgument(2, arguments, &sink);
    captureMessages(nullptr);
    FileTally tally;
    if (!examined) {
        tally.status = FileStatus::error;
        return tally;
    }
    tally.lineEnds = record.census.lineEnds;
    switch (record.outcome) {
    case EngineRecord::none:
    case EngineRecord::emptyFile: break;
    case EngineRecord::mixedLineEnds:
    // Either outcome concerns the file as a whole and counts as one finding, whereas a scanned
    // file with 3 blank lines counts 3.
    case EngineRecord::lineEndsTooRare: tally.status = FileStatus::findings; tally.findings = 1; break;
    case EngineRecord::scanned:
        tally.findings = record.blankLines;
        if (record.blankLines != 0) tally.status = FileStatus::findings;
        break;
    default: tally.status = FileStatus::error;
    }
    return tally;
}
