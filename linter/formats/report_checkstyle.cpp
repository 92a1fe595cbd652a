// checkstyle: Checkstyle's XML, as reviewdog (-f=checkstyle) and Jenkins'
// warnings plug-in read it: a <file> per file checked, an <error> per
// finding with its line and column. A file that could not be checked is an
// error of severity error about the whole file (line 0); what --fix did, one
// of severity info (mended) or warning (left alone). A skipped binary file
// was not checked: it is not listed. Messages in English.
#include "linter/file/character_count.h"
#include "linter/fix/mending_text.h"
#include "linter/formats/finding_kinds.h"
#include "linter/formats/reports.h"
#include "linter/formats/shown_text.h"
#include "linter/texts.h"

namespace {

class CheckstyleReport : public Report {
public:
    bool columns() const override { return true; }

    void begin(std::string& out) override { out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<checkstyle version=\"4.3\">\n"; }

    void finding(ReportBuffers& to, std::string_view file, const Finding& finding) override
    {
        AppendBuffer out(to.out);
        open(out, to, file);
        out.add("<error line=\"");
        out.addNumber(finding.line);
        out.add('"');
        if (const FindingPlace place = findingPlace(finding); place.column != 0) {
            out.add(" column=\"");
            out.addNumber(place.column);
            out.add('"');
        }
        out.add(" severity=\"error\"");
        appendXmlAttribute(out, "message", findingMessage(finding, false));
        out.add(" source=\"randveeg-check.");
        out.add(kindId(finding.kind));
        out.add("\"/>\n");
    }

    void problem(ReportBuffers& to, std::string_view file, const Problem& problem) override
    {
        AppendBuffer out(to.out);
        open(out, to, file);
        addFileError(out, "error", problemMessage(problem, false), "randveeg-check");
    }

    void fileDone(ReportBuffers& to, std::string_view file, const FileTally& tally) override
    {
        AppendBuffer out(to.out);
        if (!to.opened) {
            if (tally.status != FileStatus::skipped) addFile(out, file, "/>\n");
            return;
        }
        out.add("</file>\n");
        to.opened = false;
    }

    void mending(ReportBuffers& to, std::string_view file, const Mending& mending) override
    {
        AppendBuffer out(to.out);
        addFile(out, file, ">\n");
        const std::string_view severity = mending.outcome == Mending::mended       ? "info"
                                          : mending.outcome == Mending::notWritten ? "error"
                                                                                   : "warning";
        addFileError(out, severity, mendingMessage(mending, false), "randveeg-check.fix");
        out.add("</file>\n");
    }

    void end(std::string&, std::string& after, const RunEnd&) override { after += "</checkstyle>\n"; }

private:
    static void addFile(AppendBuffer& out, std::string_view file, std::string_view rest)
    {
        out.add("<file");
        appendXmlAttribute(out, "name", file);
        out.add(rest);
    }

    static void addFileError(AppendBuffer& out, std::string_view severity, std::string_view message,
                             std::string_view source)
    {
        out.add("<error line=\"0\" severity=\"");
        out.add(severity);
        out.add('"');
        appendXmlAttribute(out, "message", message);
        appendXmlAttribute(out, "source", source);
        out.add("/>\n");
    }

    // The file's element, opened by its first record.
    static void open(AppendBuffer& out, ReportBuffers& to, std::string_view file)
    {
        if (to.opened) return;
        to.opened = true;
        addFile(out, file, ">\n");
    }
};

}  // namespace

std::unique_ptr<Report> makeCheckstyleReport()
{
    return std::make_unique<CheckstyleReport>();
}
