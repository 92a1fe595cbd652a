// text and gnu: FILE:LINE: message, the GNU form that editors jump to; text
// adds the line itself with its trailing blanks made visible, and colour.
#include <string>

#include "linter/fix/mending_text.h"
#include "linter/formats/reports.h"
#include "linter/formats/shown_text.h"
#include "linter/texts.h"

namespace {

// As a terminal's escape sequences: grep's and git's colours.
constexpr const char* nameColour = "\x1b[35m";
constexpr const char* lineColour = "\x1b[32m";
constexpr const char* blankColour = "\x1b[41m";
constexpr const char* plainColour = "\x1b[0m";

class LineReport : public Report {
public:
    LineReport(const ReportStyle& style, bool withText) : style_(style), withText_(withText) {}

    void finding(ReportBuffers& to, std::string_view file, const Finding& finding) override
    {
        std::string& out = to.out;
        coloured(out, nameColour, [&] { out += shownName(file); });
        out += ':';
        if (finding.line != 0) {
            coloured(out, lineColour, [&] { out += std::to_string(finding.line); });
            out += ':';
        }
        out += ' ';
        out += findingMessage(finding, true);
        if (withText_ && finding.kind == FindingKind::trailingBlanks) {
            out += ": ";
            appendLineText(out, finding);
        }
        out += '\n';
    }

    void problem(ReportBuffers& to, std::string_view file, const Problem& problem) override
    {
        to.err += "randveeg-check: ";
        appendShown(to.err, file, style_.utf8);
        to.err += ": ";
        to.err += problemMessage(problem, true);
        to.err += '\n';
    }

    void mending(ReportBuffers& to, std::string_view file, const Mending& mending) override
    {
        if (mending.outcome == Mending::notWritten) {
            to.err += "randveeg-check: ";
            appendShown(to.err, file, style_.utf8);
            to.err += ": " + mendingMessage(mending, true) + '\n';
            return;
        }
        std::string& out = to.out;
        coloured(out, nameColour, [&] { out += shownName(file); });
        out += ": " + mendingMessage(mending, true) + '\n';
    }

private:
    // A file's findings come one after another on one thread: its name is
    // shown once for all of them.
    const std::string& shownName(std::string_view file) const
    {
        thread_local std::string name;
        thread_local std::string shown;
        if (file != name || shown.empty()) {
            name.assign(file);
            shown.clear();
            if (style_.rawNames) shown.assign(file);
            else appendShown(shown, file, style_.utf8);
        }
        return shown;
    }

    template <typename Body>
    void coloured(std::string& out, const char* colour, Body body) const
    {
        if (style_.colour) out += colour;
        body();
        if (style_.colour) out += plainColour;
    }

    // The text before the blanks as shown everywhere, then each blank as a
    // mark: an editor's "show whitespace" marks in UTF-8, vim's listchars
    // elsewhere. A line cut for quoting has its blanks past the cut.
    void appendLineText(std::string& out, const Finding& finding) const
    {
        if (finding.textCut) {
            appendShown(out, finding.text, style_.utf8);
            out += "...";
            return;
        }
        const std::size_t kept = finding.text.size() - finding.blanks;
        appendShown(out, finding.text.substr(0, kept), style_.utf8);
        coloured(out, blankColour, [&] {
            for (const char blank : finding.text.substr(kept)) {
                if (blank == '\t') out += style_.utf8 ? "\xE2\x86\x92" : ">";
                else out += style_.utf8 ? "\xC2\xB7" : "-";
            }
        });
    }

    ReportStyle style_;
    bool withText_;
};

}  // namespace

std::unique_ptr<Report> makeTextReport(const ReportStyle& style, bool withText)
{
    return std::make_unique<LineReport>(style, withText);
}
