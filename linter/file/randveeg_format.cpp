#include "linter/file/randveeg_format.h"

#include "checker/arguments.h"
#include "checker/catalogue_sink.h"
#include "checker/engine/examine.h"
#include "checker/messages.h"
#include "checker/resolution.h"
#include "linter/file/engine_record.h"
#include "linter/file/engine_seams.h"
#include "platform/runtime.h"

FileTally checkAsRandveeg(const FileJob& job, ReportBuffers& to, const std::function<void()>& wrote)
{
    FileTally tally;
    captureMessages(&to.out, &wrote);
    messagePrint(msgEmptyLine);
    std::string argument = job.name;
    char* arguments[] = {const_cast<char*>("randveeg"), argument.data(), nullptr};
    char sourceName[sourceNameSize] = {};
    bool resolved = false;
    if (argumentRefused(2, arguments)) {
        printUsageText();
    } else {
        resolved = resolveSourceName(arguments[1], sourceName);
    }
    if (!resolved) {
        captureMessages(nullptr);
        tally.status = FileStatus::error;
        return tally;
    }
    EngineRecord record;
    record.forward = &catalogueSink;
    const CheckSink sink = recordingSink(&record);
    examineFile(sourceName, &sink);
    captureMessages(nullptr);
    tally.lineEnds = record.lineEnds;
    switch (record.outcome) {
    case EngineRecord::none:
    case EngineRecord::emptyFile: break;
    case EngineRecord::mixedLineEnds:
    case EngineRecord::lineEndsTooRare: tally.status = FileStatus::findings; tally.findings = 1; break;
    case EngineRecord::scanned:
        tally.findings = record.blankLines;
        if (record.blankLines != 0) tally.status = FileStatus::findings;
        break;
    default: tally.status = FileStatus::error;
    }
    return tally;
}

