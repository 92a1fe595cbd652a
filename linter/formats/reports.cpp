/*
 * Makes the writer for an output format and builds two plain lines, the error line for a file and
 * the closing summary. Report's own begin and fileDone add nothing, while its end passes the
 * totals through summary to appendSummaryLine. checkRun makes the report, calls begin before the
 * files are checked and end once the run has finished.
 */
#include "linter/report.h"

#include "linter/formats/reports.h"
#include "linter/formats/shown_text.h"
#include "linter/texts.h"

void Report::fileDone(ReportBuffers&, std::string_view, const FileTally&) {}

void Report::begin(std::string&) {}

// The summary goes into before, which checkRun writes ahead of the parts held back; the second
// string is left as it came.
void Report::end(std::string& before, std::string&, const RunEnd& run)
{
    if (run.summary) summary(before, run.totals);
}

// Only the name is escaped: the message is added byte for byte, so it must be fit to show and a
// single line already.
void appendErrorLine(std::string& err, std::string_view file, std::string_view message, bool utf8)
{
    err += "randveeg-check: ";
    appendShown(err, file, utf8);
    err += ": ";
    err += message;
    err += '\n';
}

void Report::summary(std::string& out, const RunTotals& totals)
{
    appendSummaryLine(out, totals, true);
}

void appendSummaryLine(std::string& out, const RunTotals& totals, bool translated)
{
    out += formatted(trPlural("%lu file checked", "%lu files checked", totals.files, translated),
                     static_cast<unsigned long>(totals.files));
    out += formatted(tr(", %lu with findings", translated), static_cast<unsigned long>(totals.withFindings));
    out += formatted(trPlural(", %lu finding", ", %lu findings", totals.findings, translated),
                     static_cast<unsigned long>(totals.findings));
    // The counts from here on appear only when they are not zero: 3 files, 1 of them with 2
    // findings, and no errors give "3 files checked, 1 with findings, 2 findings" in English.
    if (totals.errors != 0) out += formatted(tr(", %lu not checked", translated), static_cast<unsigned long>(totals.errors));
    if (totals.skipped != 0)
        out += formatted(tr(", %lu skipped as binary", translated), static_cast<unsigned long>(totals.skipped));
    if (totals.mended != 0) out += formatted(tr(", %lu mended", translated), static_cast<unsigned long>(totals.mended));
    if (totals.leftAlone != 0)
        out += formatted(tr(", %lu not mended", translated), static_cast<unsigned long>(totals.leftAlone));
    out += '\n';
}

std::unique_ptr<Report> makeTextReport(const ReportStyle& style, bool withText);
std::unique_ptr<Report> makeGithubReport(GithubLevel level);
std::unique_ptr<Report> makeJsonReport();
std::unique_ptr<Report> makeSarifReport(std::string_view version);
std::unique_ptr<Report> makeCodeQualityReport(bool utf8);
std::unique_ptr<Report> makeJunitReport();
std::unique_ptr<Report> makeCheckstyleReport();

std::unique_ptr<Report> makeReport(Format format, const ReportStyle& style)
{
    // There is no default, so that a compiler can warn of a format without a case. For randveeg
    // the result is a null pointer, which callers must test for.
    switch (format) {
    case Format::text: return makeTextReport(ReportStyle{style.colour, style.utf8, false, {}, {}}, true);
    case Format::gnu: return makeTextReport(ReportStyle{false, style.utf8, style.rawNames, {}, {}}, false);
    case Format::github: return makeGithubReport(style.githubLevel);
    case Format::json: return makeJsonReport();
    case Format::sarif: return makeSarifReport(style.version);
    case Format::codequality: return makeCodeQualityReport(style.utf8);
    case Format::junit: return makeJunitReport();
    case Format::checkstyle: return makeCheckstyleReport();
    case Format::randveeg: break;
    }
    return nullptr;
}
