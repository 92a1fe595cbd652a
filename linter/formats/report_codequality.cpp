// codequality: GitLab's Code Quality report, a JSON array of issues that a
// merge request shows: one per finding, written as the files' reports
// come, one per line; the path from the top of the tree. It has no place
// for a file that could not be checked, nor for a file --fix could not
// write: those go to standard error as in the text format. What --fix
// mended and the summary it has no place for either: those are left out.
// Messages in English.
#include "linter/file/character_count.h"
#include "linter/fix/mending_text.h"
#include "linter/formats/document_paths.h"
#include "linter/formats/finding_kinds.h"
#include "linter/formats/reports.h"
#include "linter/formats/shown_text.h"
#include "linter/texts.h"

namespace {

// FNV-1a over the finding's identity, twice with other starts for 128
// bits: the same for the same finding at the same place with the same
// text, run after run; a line-end finding's message, which quotes the
// whole file's counts, is no part of it.
class Fingerprint {
public:
    void add(std::string_view bytes)
    {
        for (const char c : bytes) {
            for (std::uint64_t& half : halves_) half = (half ^ static_cast<unsigned char>(c)) * prime;
        }
        // A field's end, so that "ab","c" and "a","bc" differ.
        for (std::uint64_t& half : halves_) half = (half ^ 0x100) * prime;
    }
    void add(std::uint64_t number)
    {
        char digits[decimalDigitsMost];
        const std::size_t length = decimalLength(number);
        writeDecimal(number, digits + length);
        add(std::string_view(digits, length));
    }
    void appendTo(AppendBuffer& out) const
    {
        constexpr char hexDigits[] = "0123456789abcdef";
        char* at = out.room(32);
        for (std::size_t half = 0; half < 2; ++half)
            for (int shift = 60, i = 0; shift >= 0; shift -= 4, ++i) at[half * 16 + i] = hexDigits[(halves_[half] >> shift) & 0xF];
        out.filled(32);
    }

private:
    static constexpr std::uint64_t prime = 0x100000001b3;
    std::uint64_t halves_[2] = {0xcbf29ce484222325, 0x84222325cbf29ce4};
};

class CodeQualityReport : public Report {
public:
    CodeQualityReport(std::string top, bool utf8) : top_(std::move(top)), utf8_(utf8) {}

    bool columns() const override { return true; }
    char separator() const override { return ','; }
    bool closedAfterABreak() const override { return true; }

    void begin(std::string& out) override { out += "[\n"; }

    void finding(ReportBuffers& to, std::string_view file, const Finding& finding) override
    {
        const std::string& path = pathOf(file);
        Fingerprint fingerprint;
        fingerprint.add(kindId(finding.kind));
        fingerprint.add(path);
        fingerprint.add(finding.line);
        fingerprint.add(findingPlace(finding).column);
        fingerprint.add(finding.text);
        AppendBuffer out(to.out);
        out.add(",{\"description\":\"");
        appendJsonString(out, findingMessage(finding, false));
        out.add("\",\"check_name\":\"");
        out.add(kindId(finding.kind));
        out.add("\",\"fingerprint\":\"");
        fingerprint.appendTo(out);
        out.add("\",\"severity\":\"minor\",\"location\":{\"path\":\"");
        appendJsonString(out, path);
        out.add("\",\"lines\":{\"begin\":");
        out.addNumber(finding.line != 0 ? finding.line : 1);
        out.add("}}}\n");
    }

    void problem(ReportBuffers& to, std::string_view file, const Problem& problem) override
    {
        appendErrorLine(to.err, file, problemMessage(problem, true), utf8_);
    }

    void mending(ReportBuffers& to, std::string_view file, const Mending& mending) override
    {
        if (mending.outcome == Mending::notWritten) appendErrorLine(to.err, file, mendingMessage(mending, true), utf8_);
    }

    void end(std::string&, std::string& after, const RunEnd&) override { after += "]\n"; }

private:
    // The path from the top, or the absolute path; made once per file.
    const std::string& pathOf(std::string_view file) const
    {
        thread_local std::string name;
        thread_local std::string path;
        thread_local const CodeQualityReport* madeBy = nullptr;
        if (madeBy != this || !sameName(file, name)) {
            madeBy = this;
            name.assign(file);
            path = placedName(file, top_).path;
        }
        return path;
    }

    std::string top_;
    bool utf8_;
};

}  // namespace

std::unique_ptr<Report> makeCodeQualityReport(bool utf8)
{
    return std::make_unique<CodeQualityReport>(currentDirectory(), utf8);
}
