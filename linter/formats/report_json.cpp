// json: JSON Lines, one object per finding, per file and for the run; the
// messages in English, for the machines that read them.
#include "linter/fix/mending_text.h"
#include "linter/formats/reports.h"
#include "linter/formats/shown_text.h"
#include "linter/texts.h"

namespace {

const char* kindName(FindingKind kind)
{
    switch (kind) {
    case FindingKind::trailingBlanks: return "trailing-blanks";
    case FindingKind::lineEnds: return "line-ends";
    case FindingKind::noFinalLineEnd: return "no-final-line-end";
    }
    return "";
}

const char* statusName(FileStatus status)
{
    switch (status) {
    case FileStatus::clean: return "clean";
    case FileStatus::findings: return "findings";
    case FileStatus::error: return "error";
    case FileStatus::skipped: return "skipped";
    }
    return "";
}

// "key":"value", and, when the value is not UTF-8 throughout,
// "key_base64":"its exact bytes".
void appendStringMember(std::string& out, const char* key, std::string_view bytes)
{
    out += '"';
    out += key;
    out += "\":\"";
    const bool replaced = appendJsonString(out, bytes);
    out += '"';
    if (!replaced) return;
    out += ",\"";
    out += key;
    out += "_base64\":\"";
    appendBase64(out, bytes);
    out += '"';
}

void appendNumberMember(std::string& out, const char* key, std::uint64_t value)
{
    out += ",\"";
    out += key;
    out += "\":";
    out += std::to_string(value);
}

void appendNameMember(std::string& out, const char* key, const char* name)
{
    out += ",\"";
    out += key;
    out += "\":\"";
    out += name;
    out += '"';
}

// Every object about a file starts with the file and the kind of object.
void appendHead(std::string& out, std::string_view file, const char* kind)
{
    out += '{';
    appendStringMember(out, "file", file);
    appendNameMember(out, "kind", kind);
}

class JsonReport : public Report {
public:
    void finding(ReportBuffers& to, std::string_view file, const Finding& finding) override
    {
        std::string& out = to.out;
        appendHead(out, file, kindName(finding.kind));
        if (finding.line != 0) appendNumberMember(out, "line", finding.line);
        if (finding.kind == FindingKind::trailingBlanks) {
            appendNumberMember(out, "blanks", finding.blanks);
            out += ',';
            appendStringMember(out, "text", finding.text);
            if (finding.textCut) out += ",\"text_cut\":true";
        }
        if (finding.kind == FindingKind::lineEnds) {
            appendNameMember(out, "found", lineEndName(finding.found));
            appendNameMember(out, "expected", lineEndName(finding.expected));
        }
        out += ',';
        appendStringMember(out, "message", findingMessage(finding, false));
        out += "}\n";
    }

    void problem(ReportBuffers& to, std::string_view file, const Problem& problem) override
    {
        std::string& out = to.out;
        appendHead(out, file, "error");
        out += ',';
        appendStringMember(out, "message", problemMessage(problem, false));
        out += "}\n";
    }

    void mending(ReportBuffers& to, std::string_view file, const Mending& mending) override
    {
        std::string& out = to.out;
        if (mending.outcome == Mending::mended) {
            appendHead(out, file, "mended");
            out += ",\"fixes\":[";
            const char* separator = "";
            const auto fix = [&out, &separator](bool done, const char* name) {
                if (!done) return;
                out += separator;
                out += '"';
                out += name;
                out += '"';
                separator = ",";
            };
            fix(mending.trailingBlanks, "trailing-blanks");
            fix(mending.lineEnds, "line-ends");
            fix(mending.finalLineEnd, "final-line-end");
            out += ']';
            if (mending.lineEnds) appendNameMember(out, "line_ends", lineEndName(mending.lineEnd));
        } else {
            appendHead(out, file, "not-mended");
            appendNameMember(out, "why", leftAloneName(mending.outcome));
        }
        out += ',';
        appendStringMember(out, "message", mendingMessage(mending, false));
        out += "}\n";
    }

    void fileDone(ReportBuffers& to, std::string_view file, const FileTally& tally) override
    {
        std::string& out = to.out;
        appendHead(out, file, "file");
        appendNameMember(out, "status", statusName(tally.status));
        // A binary file is not read through: it has no counts to give.
        if (tally.status == FileStatus::skipped) {
            appendNameMember(out, "why", tally.skippedFor == SkipReason::attributes ? "binary-attribute" : "nul-byte");
            out += "}\n";
            return;
        }
        appendNumberMember(out, "crlf", tally.lineEnds.crlf);
        appendNumberMember(out, "lf", tally.lineEnds.lf);
        appendNumberMember(out, "cr", tally.lineEnds.cr);
        appendNumberMember(out, "findings", tally.findings);
        appendNumberMember(out, "blanks", tally.blanks);
        out += "}\n";
    }

    void summary(std::string& out, const RunTotals& totals) override
    {
        out += "{\"kind\":\"summary\"";
        appendNumberMember(out, "files", totals.files);
        appendNumberMember(out, "with_findings", totals.withFindings);
        appendNumberMember(out, "findings", totals.findings);
        appendNumberMember(out, "errors", totals.errors);
        appendNumberMember(out, "skipped", totals.skipped);
        if (totals.mended != 0 || totals.leftAlone != 0) {
            appendNumberMember(out, "mended", totals.mended);
            appendNumberMember(out, "not_mended", totals.leftAlone);
        }
        out += "}\n";
    }
};

}  // namespace

std::unique_ptr<Report> makeJsonReport()
{
    return std::make_unique<JsonReport>();
}
