// junit: JUnit's XML as Jenkins, GitLab and Azure DevOps read test reports:
// one test suite for the run, one test case per file checked, a failure
// per finding, an error for a file that could not be checked, a skipped
// test for a binary file; and --fix's record of a file a test case of its
// own. The suite's counts head it, so the test cases are held back until
// the run's end. Messages in English.
#include "linter/file/character_count.h"
#include "linter/fix/mending_text.h"
#include "linter/formats/finding_kinds.h"
#include "linter/formats/reports.h"
#include "linter/formats/shown_text.h"
#include "linter/texts.h"

namespace {

constexpr std::string_view className = "randveeg-check";

void addCount(AppendBuffer& out, std::string_view name, std::uint64_t count)
{
    out.add(' ');
    out.add(name);
    out.add("=\"");
    out.addNumber(count);
    out.add('"');
}

class JunitReport : public Report {
public:
    bool columns() const override { return true; }
    bool holdsBack() const override { return true; }

    void finding(ReportBuffers& to, std::string_view file, const Finding& finding) override
    {
        AppendBuffer out(to.held);
        open(out, to, file);
        const std::string_view message = findingMessage(finding, false);
        out.add("<failure");
        appendXmlAttribute(out, "message", message);
        appendXmlAttribute(out, "type", kindId(finding.kind));
        out.add('>');
        out.add(escapedName(file));
        if (finding.line != 0) {
            out.add(':');
            out.addNumber(finding.line);
            if (const FindingPlace place = findingPlace(finding); place.column != 0) {
                out.add(':');
                out.addNumber(place.column);
            }
        }
        out.add(": ");
        appendXmlText(out, message);
        out.add("</failure>\n");
    }

    void problem(ReportBuffers& to, std::string_view file, const Problem& problem) override
    {
        AppendBuffer out(to.held);
        open(out, to, file);
        out.add("<error");
        appendXmlAttribute(out, "message", problemMessage(problem, false));
        out.add("/>\n");
    }

    void fileDone(ReportBuffers& to, std::string_view file, const FileTally& tally) override
    {
        AppendBuffer out(to.held);
        if (tally.status == FileStatus::skipped) {
            open(out, to, file);
            out.add("<skipped");
            appendXmlAttribute(out, "message", skippedMessage(tally.skippedFor, false));
            out.add("/>\n");
        }
        if (!to.opened) {
            addTestCase(out, className, file);
            out.add("/>\n");
            return;
        }
        out.add("</testcase>\n");
        to.opened = false;
    }

    // After the file's test case: one of its own, which passes when the
    // file was mended, is skipped when it was left alone, and is an error
    // when a call failed.
    void mending(ReportBuffers& to, std::string_view file, const Mending& mending) override
    {
        AppendBuffer out(to.held);
        addTestCase(out, "randveeg-check --fix", file);
        out.add(">\n");
        const std::string message = mendingMessage(mending, false);
        switch (mending.outcome) {
        case Mending::mended:
            out.add("<system-out>");
            appendXmlText(out, message);
            out.add("</system-out>\n");
            break;
        case Mending::notWritten:
            out.add("<error");
            appendXmlAttribute(out, "message", message);
            out.add("/>\n");
            break;
        default:
            out.add("<skipped");
            appendXmlAttribute(out, "message", message);
            out.add("/>\n");
        }
        out.add("</testcase>\n");
    }

    void end(std::string& before, std::string& after, const RunEnd& run) override
    {
        const RunTotals& totals = run.totals;
        // Every file written is a test case, and so is each record of --fix.
        const std::uint64_t fixRecords = totals.mended + totals.leftAlone;
        const std::uint64_t tests = totals.files + totals.errors + totals.skipped + fixRecords;
        const std::uint64_t errors = totals.errors + totals.fixFailures;
        const std::uint64_t skipped = totals.skipped + totals.leftAlone - totals.fixFailures;
        AppendBuffer out(before);
        out.add("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
        for (const std::string_view element : {"<testsuites", "<testsuite"}) {
            out.add(element);
            if (element == "<testsuite") appendXmlAttribute(out, "name", className);
            addCount(out, "tests", tests);
            addCount(out, "failures", totals.withFindings);
            addCount(out, "errors", errors);
            addCount(out, "skipped", skipped);
            out.add(">\n");
        }
        if (!run.summary) {
            after += "</testsuite>\n</testsuites>\n";
            return;
        }
        std::string summary;
        appendSummaryLine(summary, totals, false);
        summary.pop_back();  // its line end
        AppendBuffer tail(after);
        tail.add("<system-out>");
        appendXmlText(tail, summary);
        tail.add("</system-out>\n</testsuite>\n</testsuites>\n");
    }

private:
    void addTestCase(AppendBuffer& out, std::string_view ofClass, std::string_view file)
    {
        out.add("<testcase classname=\"");
        out.add(ofClass);
        out.add("\" name=\"");
        out.add(escapedName(file));
        out.add('"');
    }

    // The file's test case, opened by its first record.
    void open(AppendBuffer& out, ReportBuffers& to, std::string_view file)
    {
        if (to.opened) return;
        to.opened = true;
        addTestCase(out, className, file);
        out.add(">\n");
    }

    static std::string_view escapedName(std::string_view file)
    {
        thread_local std::string name;
        thread_local std::string escaped;
        return madeOncePerFile(file, name, escaped, [&](AppendBuffer& to) { appendXmlText(to, file); });
    }
};

}  // namespace

std::unique_ptr<Report> makeJunitReport()
{
    return std::make_unique<JunitReport>();
}
