// json: JSON Lines, one object per finding, per file and for the run; the
// messages in English, for the machines that read them.
#include <cstring>

#include "linter/file/character_count.h"
#include "linter/fix/mending_text.h"
#include "linter/formats/finding_kinds.h"
#include "linter/formats/json_members.h"
#include "linter/formats/reports.h"
#include "linter/formats/shown_text.h"
#include "linter/texts.h"

namespace {

// The version of the records' shape, in the first record: raised when a
// record changes in a way that a reader must know of.
constexpr std::uint64_t schemaVersion = 2;

std::string_view statusName(FileStatus status)
{
    switch (status) {
    case FileStatus::clean: return "clean";
    case FileStatus::findings: return "findings";
    case FileStatus::error: return "error";
    case FileStatus::skipped: return "skipped";
    case FileStatus::gone: return "gone";
    }
    return "";
}

// "key":"value", and, when the value is not UTF-8 throughout,
// "key_base64":"its exact bytes".
void appendStringMember(AppendBuffer& out, std::string_view key, std::string_view bytes)
{
    out.add('"');
    out.add(key);
    out.add("\":\"");
    const bool replaced = appendJsonString(out, bytes);
    out.add('"');
    if (!replaced) return;
    out.add(",\"");
    out.add(key);
    out.add("_base64\":\"");
    appendBase64(out, bytes);
    out.add('"');
}

// The blanks that end a line, in JSON: spaces as they are, tabs as \t,
// each copied from a table indexed by the blank, with no branch per blank
// that a processor could guess wrong; as many as fit the buffer at once
// (all but the longest runs) are judged as they are copied. False, with
// nothing added, when a byte is neither.
bool addJsonBlanks(AppendBuffer& out, std::string_view blanks)
{
    struct Blank {
        char bytes[2];
        std::size_t size;
    };
    static constexpr Blank table[2] = {{{' ', ' '}, 1}, {{'\\', 't'}, 2}};  // space, tab
    constexpr std::size_t atOnce = AppendBuffer::capacity / sizeof(Blank::bytes);
    bool onlyBlanks = true;
    if (blanks.size() <= atOnce) {
        char* const start = out.room(blanks.size() * sizeof(Blank::bytes));
        char* at = start;
        for (const char blank : blanks) {
            onlyBlanks &= blank == ' ' || blank == '\t';
            const Blank& entry = table[blank == '\t' ? 1 : 0];
            std::memcpy(at, entry.bytes, sizeof entry.bytes);
            at += entry.size;
        }
        if (onlyBlanks) out.filled(static_cast<std::size_t>(at - start));
        return onlyBlanks;
    }
    for (const char blank : blanks) onlyBlanks &= blank == ' ' || blank == '\t';
    if (!onlyBlanks) return false;
    out.addBlanksAs(blanks, table);
    return true;
}

// A quoted line, as appendStringMember would give it; its blanks, most of
// what is escaped in it, by addJsonBlanks.
void appendTextMember(AppendBuffer& out, const Finding& finding)
{
    if (finding.textCut) {
        appendStringMember(out, "text", finding.text);
        return;
    }
    const std::size_t kept = finding.text.size() - finding.blanks;
    out.add("\"text\":\"");
    bool replaced = appendJsonString(out, finding.text.substr(0, kept));
    if (!addJsonBlanks(out, finding.text.substr(kept))) replaced |= appendJsonString(out, finding.text.substr(kept));
    out.add('"');
    if (!replaced) return;
    out.add(",\"text_base64\":\"");
    appendBase64(out, finding.text);
    out.add('"');
}

void appendNumberMember(AppendBuffer& out, std::string_view key, std::uint64_t value)
{
    out.add(",\"");
    out.add(key);
    out.add("\":");
    out.addNumber(value);
}

void appendNameMember(AppendBuffer& out, std::string_view key, std::string_view name)
{
    out.add(",\"");
    out.add(key);
    out.add("\":\"");
    out.add(name);
    out.add('"');
}

// The file's name as a member.
std::string_view fileMember(std::string_view file)
{
    thread_local std::string name;
    thread_local std::string member;
    return madeOncePerFile(file, name, member, [&](AppendBuffer& to) { appendStringMember(to, "file", file); });
}

// Every object about a finding, a failure or a mending ends with its message.
void appendMessageAndEnd(AppendBuffer& out, std::string_view message)
{
    out.add(',');
    appendStringMember(out, "message", message);
    out.add("}\n");
}

// Every object about a file starts with the file and the kind of object.
void appendHead(AppendBuffer& out, std::string_view file, std::string_view kind)
{
    out.add('{');
    out.add(fileMember(file));
    appendNameMember(out, "kind", kind);
}

// A finding of trailing blanks is an object whose members after the line
// number but for the text depend on the count of blanks alone: a dirty
// file has thousands of them with the same few counts, so the members
// before the text and those after it are made once per count and thread.
struct BlanksMembers {
    std::string beforeText;  // ,"blanks":N,
    std::string afterText;   // ,"message":"N trailing blanks"}\n
};

const BlanksMembers& blanksMembers(std::uint64_t blanks)
{
    constexpr std::size_t remembered = 128;
    thread_local BlanksMembers made[remembered];
    thread_local BlanksMembers once;
    BlanksMembers& members = blanks < remembered ? made[blanks] : once;
    if (&members != &once && !members.beforeText.empty()) return members;
    members.beforeText.clear();
    members.afterText.clear();
    {
        AppendBuffer to(members.beforeText);
        appendNumberMember(to, "blanks", blanks);
        to.add(',');
    }
    Finding finding{FindingKind::trailingBlanks};
    finding.blanks = blanks;
    AppendBuffer to(members.afterText);
    appendMessageAndEnd(to, findingMessage(finding, false));
    return members;
}

// The start of the file's objects about trailing blanks, made once per
// file and thread as its name's member is.
std::string_view blanksHead(std::string_view file)
{
    thread_local std::string name;
    thread_local std::string head;
    return madeOncePerFile(file, name, head,
                           [&](AppendBuffer& to) { appendHead(to, file, kindId(FindingKind::trailingBlanks)); });
}

// The finding's line and columns, where it has them.
void appendPlace(AppendBuffer& out, const Finding& finding)
{
    if (finding.line == 0) return;
    out.add(",\"line\":");
    out.addNumber(finding.line);
    const FindingPlace place = findingPlace(finding);
    if (place.column == 0) return;
    out.add(",\"column\":");
    out.addNumber(place.column);
    out.add(",\"end_column\":");
    out.addNumber(place.endColumn);
}

void appendBlanksFinding(AppendBuffer& out, std::string_view file, const Finding& finding)
{
    const BlanksMembers& members = blanksMembers(finding.blanks);
    out.add(blanksHead(file));
    appendPlace(out, finding);
    out.add(members.beforeText);
    appendTextMember(out, finding);
    if (finding.textCut) out.add(",\"text_cut\":true");
    out.add(members.afterText);
}

class JsonReport : public Report {
public:
    bool columns() const override { return true; }

    void begin(std::string& buffer) override
    {
        AppendBuffer out(buffer);
        out.add("{\"kind\":\"schema\"");
        appendNumberMember(out, "version", schemaVersion);
        out.add("}\n");
    }

    void finding(ReportBuffers& to, std::string_view file, const Finding& finding) override
    {
        AppendBuffer out(to.out);
        if (finding.kind == FindingKind::trailingBlanks) return appendBlanksFinding(out, file, finding);
        appendHead(out, file, kindId(finding.kind));
        appendPlace(out, finding);
        if (finding.kind == FindingKind::lineEnds) {
            appendNameMember(out, "found", lineEndName(finding.found));
            appendNameMember(out, "expected", lineEndName(finding.expected));
        }
        appendMessageAndEnd(out, findingMessage(finding, false));
    }

    void problem(ReportBuffers& to, std::string_view file, const Problem& problem) override
    {
        AppendBuffer out(to.out);
        appendHead(out, file, "error");
        appendMessageAndEnd(out, problemMessage(problem, false));
    }

    void mending(ReportBuffers& to, std::string_view file, const Mending& mending) override
    {
        AppendBuffer out(to.out);
        if (mending.outcome == Mending::mended) {
            appendHead(out, file, "mended");
            out.add(",\"fixes\":[");
            const char* separator = "";
            const auto fix = [&out, &separator](bool done, const char* name) {
                if (!done) return;
                out.add(separator);
                out.add('"');
                out.add(name);
                out.add('"');
                separator = ",";
            };
            fix(mending.trailingBlanks, "trailing-blanks");
            fix(mending.lineEnds, "line-ends");
            fix(mending.finalLineEnd, "final-line-end");
            fix(mending.blankLinesAtEnd, "blank-at-eof");
            out.add(']');
            if (mending.lineEnds) appendNameMember(out, "line_ends", lineEndName(mending.lineEnd));
        } else {
            appendHead(out, file, "not-mended");
            appendNameMember(out, "why", leftAloneName(mending.outcome));
        }
        appendMessageAndEnd(out, mendingMessage(mending, false));
    }

    void fileDone(ReportBuffers& to, std::string_view file, const FileTally& tally) override
    {
        AppendBuffer out(to.out);
        appendHead(out, file, "file");
        appendNameMember(out, "status", statusName(tally.status));
        // A binary file is not read through: it has no counts to give.
        if (tally.status == FileStatus::skipped) {
            appendNameMember(out, "why", tally.skippedFor == SkipReason::attributes ? "binary-attribute" : "nul-byte");
            out.add("}\n");
            return;
        }
        appendNumberMember(out, "crlf", tally.lineEnds.crlf);
        appendNumberMember(out, "lf", tally.lineEnds.lf);
        appendNumberMember(out, "cr", tally.lineEnds.cr);
        appendNumberMember(out, "findings", tally.findings);
        appendNumberMember(out, "blanks", tally.blanks);
        out.add("}\n");
    }

    void summary(std::string& buffer, const RunTotals& totals) override
    {
        AppendBuffer out(buffer);
        out.add("{\"kind\":\"summary\",");
        appendSummaryMembers(out, totals);
        out.add("}\n");
    }
};

}  // namespace

void appendSummaryMembers(AppendBuffer& out, const RunTotals& totals)
{
    out.add("\"files\":");
    out.addNumber(totals.files);
    appendNumberMember(out, "with_findings", totals.withFindings);
    appendNumberMember(out, "findings", totals.findings);
    appendNumberMember(out, "errors", totals.errors);
    appendNumberMember(out, "skipped", totals.skipped);
    if (totals.mended != 0 || totals.leftAlone != 0) {
        appendNumberMember(out, "mended", totals.mended);
        appendNumberMember(out, "not_mended", totals.leftAlone);
    }
}

std::unique_ptr<Report> makeJsonReport()
{
    return std::make_unique<JsonReport>();
}
