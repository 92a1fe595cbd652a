/*
 * Chooses the report object for an output format and supplies the defaults a format inherits:
 * nothing per finished file, and a one-line, translatable run summary.
 */
#include "linter/report.h"

#include "linter/formats/reports.h"
#include "linter/texts.h"

void Report::fileDone(ReportBuffers&, std::string_view, const FileTally&) {}

void Report::summary(std::string& out, const RunTotals& totals)
{
    // With 3 files, 1 of them with 2 findings and the rest zero, the line reads "3 files checked,
    // 1 with findings, 2 findings".
    out += formatted(trPlural("%lu file checked", "%lu files checked", totals.files),
                     static_cast<unsigned long>(totals.files));
    out += formatted(tr(", %lu with findings"), static_cast<unsigned long>(totals.withFindings));
    out += formatted(trPlural(", %lu finding", ", %lu findings", totals.findings),
                     static_cast<unsigned long>(totals.findings));
    if (totals.errors != 0) out += formatted(tr(", %lu not checked"), static_cast<unsigned long>(totals.errors));
    if (totals.skipped != 0)
        out += formatted(tr(", %lu skipped as binary"), static_cast<unsigned long>(totals.skipped));
    if (totals.mended != 0) out += formatted(tr(", %lu mended"), static_cast<unsigned long>(totals.mended));
    if (totals.leftAlone != 0)
        out += formatted(tr(", %lu not mended"), static_cast<unsigned long>(totals.leftAlone));
    out += '\n';
}

// Defined in other source files: a parameter changed there but not here fails at link time.
std::unique_ptr<Report> makeTextReport(const ReportStyle& style, bool withText);
std::unique_ptr<Report> makeGithubReport();
std::unique_ptr<Report> makeJsonReport();

std::unique_ptr<Report> makeReport(Format format, const ReportStyle& style)
{
    switch (format) {
    // Drops rawNames, so names are shown escaped even when the caller asked for raw bytes.
    case Format::text: return makeTextReport(ReportStyle{style.colour, style.utf8, false}, true);
    case Format::gnu: return makeTextReport(ReportStyle{false, style.utf8, style.rawNames}, false);
    case Format::github: return makeGithubReport();
    case Format::json: return makeJsonReport();
    case Format::randveeg: break;
    }
    // Null for randveeg, so callers must handle that format before using the result.
    return nullptr;
}
