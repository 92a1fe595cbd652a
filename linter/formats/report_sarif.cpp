// sarif: one SARIF 2.1.0 log of one run, as GitHub's code scanning and
// other tools take it in. The results are written as the files' reports
// come, one per line; the notifications (files not checked or skipped,
// what --fix did) are held back, for the invocation that follows the
// results. Messages in English.
#include "linter/file/character_count.h"
#include "linter/fix/mending_text.h"
#include "linter/formats/document_paths.h"
#include "linter/formats/finding_kinds.h"
#include "linter/formats/json_members.h"
#include "linter/formats/reports.h"
#include "linter/formats/shown_text.h"
#include "linter/texts.h"

namespace {

// Builds a single JSON document from pieces that parse only once they are joined. begin() opens
// the log, its run and the results array; finding() adds elements to that array through to.out,
// while problem(), mending() and fileDone() add elements of a second array through to.held. end()
// supplies the text between the two arrays and the text that closes everything, so a bracket
// changed in one method has to be matched in another. Elements of both arrays name their file
// through artifactLocation().
constexpr std::string_view schemaUri =
    "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/sarif-schema-2.1.0.json";

// The level of every finding: each makes the run's status 1.
constexpr std::string_view findingLevel = "error";

// Whether appendJsonString had to replace bytes that are not UTF-8 is ignored here: unlike the
// json report, no base64 copy follows, so the exact bytes are not kept.
void addString(AppendBuffer& out, std::string_view bytes)
{
    out.add('"');
    appendJsonString(out, bytes);
    out.add('"');
}

class SarifReport : public Report {
public:
    SarifReport(std::string_view version, std::string top) : version_(version), top_(std::move(top)) {}

    bool columns() const override { return true; }
    bool holdsBack() const override { return true; }
    // Each result and notification starts with this comma, even the first, since a file's records
    // are made without knowing what precedes them. JSON allows no comma right after the opening
    // bracket, so whoever joins the buffers has to leave the first one out.
    char separator() const override { return ','; }
    bool closedAfterABreak() const override { return true; }

    void begin(std::string& buffer) override
    {
        AppendBuffer out(buffer);
        out.add("{\"version\":\"2.1.0\",\"$schema\":\"");
        out.add(schemaUri);
        out.add("\",\"runs\":[{\"tool\":{\"driver\":{\"name\":\"randveeg-check\",\"version\":");
        addString(out, version_);
        out.add(",\"rules\":[");
        const char* separator = "";
        // The order of the rules matters: a result's ruleIndex is a position in this array, so
        // kindIndex() must count as findingKinds does.
        for (const FindingKindName& kind : findingKinds) {
            out.add(separator);
            out.add("{\"id\":\"");
            out.add(kind.id);
            out.add("\",\"shortDescription\":{\"text\":");
            addString(out, kind.description);
            out.add("},\"defaultConfiguration\":{\"level\":\"");
            out.add(findingLevel);
            out.add("\"}}");
            separator = ",";
        }
        out.add("]}},\"originalUriBaseIds\":{\"%SRCROOT%\":{\"uri\":");
        addString(out, directoryUri(top_));
        out.add("}},\"columnKind\":\"unicodeCodePoints\",\"results\":[\n");
    }

    void finding(ReportBuffers& to, std::string_view file, const Finding& finding) override
    {
        AppendBuffer out(to.out);
        out.add(",{\"ruleId\":\"");
        out.add(kindId(finding.kind));
        out.add("\",\"ruleIndex\":");
        out.addNumber(kindIndex(finding.kind));
        out.add(",\"level\":\"");
        out.add(findingLevel);
        out.add("\",\"message\":{\"text\":");
        addString(out, findingMessage(finding, false));
        out.add("},\"locations\":[{\"physicalLocation\":{");
        out.add(artifactLocation(file));
        if (finding.line != 0) {
            out.add(",\"region\":{\"startLine\":");
            out.addNumber(finding.line);
            if (const FindingPlace place = findingPlace(finding); place.column != 0) {
                out.add(",\"startColumn\":");
                out.addNumber(place.column);
                out.add(",\"endColumn\":");
                out.addNumber(place.endColumn);
            }
            out.add('}');
        }
        out.add("}}]}\n");
    }

    void problem(ReportBuffers& to, std::string_view file, const Problem& problem) override
    {
        notification(to.held, file, "error", problemMessage(problem, false));
    }

    void mending(ReportBuffers& to, std::string_view file, const Mending& mending) override
    {
        const std::string_view level = mending.outcome == Mending::mended       ? "note"
                                       : mending.outcome == Mending::notWritten ? "error"
                                                                                : "warning";
        notification(to.held, file, level, mendingMessage(mending, false));
    }

    void fileDone(ReportBuffers& to, std::string_view file, const FileTally& tally) override
    {
        // Only a skipped file leaves a notification here; one that could not be checked has its
        // own from problem().
        if (tally.status == FileStatus::skipped) notification(to.held, file, "note", skippedMessage(tally.skippedFor, false));
    }

    void end(std::string& before, std::string& after, const RunEnd& run) override
    {
        // The first bracket closes the results that begin() opened; the held notifications belong
        // between before and after.
        before += "],\"invocations\":[{\"executionSuccessful\":";
        before += run.failed ? "false" : "true";
        before += ",\"toolExecutionNotifications\":[\n";
        AppendBuffer out(after);
        out.add(']');
        if (run.summary) {
            out.add(",\"properties\":{");
            appendSummaryMembers(out, run.totals);
            out.add('}');
        }
        // Closes, in order, the invocation, the invocations, the run, the runs and the log.
        out.add("}]}]}\n");
    }

private:
    void notification(std::string& buffer, std::string_view file, std::string_view level, std::string_view message)
    {
        AppendBuffer out(buffer);
        out.add(",{\"level\":\"");
        out.add(level);
        out.add("\",\"message\":{\"text\":");
        addString(out, message);
        out.add("},\"locations\":[{\"physicalLocation\":{");
        out.add(artifactLocation(file));
        out.add("}}]}\n");
    }

    // "artifactLocation":{...}: the file's URI from the top, or its
    // absolute file: URI when it lies outside; made once per file.
    std::string_view artifactLocation(std::string_view file) const
    {
        thread_local std::string name;
        thread_local std::string made;
        thread_local const SarifReport* madeBy = nullptr;
        // The text depends on top_ as well as on the file, so what another report left on this
        // thread is dropped even when the file's name is the same.
        if (madeBy != this) made.clear();
        madeBy = this;
        return madeOncePerFile(file, name, made, [&](AppendBuffer& to) {
            const PlacedName placed = placedName(file, top_);
            to.add("\"artifactLocation\":{\"uri\":\"");
            if (!placed.below) to.add("file://");
            appendUriPath(to, placed.path);
            to.add('"');
            if (placed.below) to.add(",\"uriBaseId\":\"%SRCROOT%\"");
            to.add('}');
        });
    }

    std::string version_;
    std::string top_;
};

}  // namespace

// The current directory is read once, here, and stays the top for the whole report; the version is
// copied into the report, so the caller's view need not outlive this call.
std::unique_ptr<Report> makeSarifReport(std::string_view version)
{
    return std::make_unique<SarifReport>(version, currentDirectory());
}
