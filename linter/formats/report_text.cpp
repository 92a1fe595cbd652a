// text and gnu: FILE:LINE: message, the GNU form that editors jump to; text
// adds the line itself with its trailing blanks made visible, and colour.
#include <cstring>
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
    LineReport(const ReportStyle& style, bool withText)
        : style_(style), withText_(withText), marks_(style.utf8 ? utf8Marks : asciiMarks)
    {
    }

    void finding(ReportBuffers& to, std::string_view file, const Finding& finding) override
    {
        AppendBuffer out(to.out);
        coloured(out, nameColour, [&] { out.add(shownName(file)); });
        out.add(':');
        if (finding.line != 0) {
            coloured(out, lineColour, [&] { out.addNumber(finding.line); });
            out.add(':');
        }
        out.add(' ');
        out.add(findingMessage(finding, true));
        if (withText_ && finding.kind == FindingKind::trailingBlanks) {
            out.add(": ");
            appendLineText(out, finding);
        }
        out.add('\n');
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
            to.err += ": ";
            to.err += mendingMessage(mending, true);
            to.err += '\n';
            return;
        }
        AppendBuffer out(to.out);
        coloured(out, nameColour, [&] { out.add(shownName(file)); });
        out.add(": ");
        out.add(mendingMessage(mending, true));
        out.add('\n');
    }

private:
    // A file's findings come one after another on one thread: its name is
    // shown once for all of them, by each report of its own.
    const std::string& shownName(std::string_view file) const
    {
        thread_local const LineReport* madeBy = nullptr;
        thread_local std::string name;
        thread_local std::string shown;
        if (madeBy != this || file != name || shown.empty()) {
            madeBy = this;
            name.assign(file);
            shown.clear();
            if (style_.rawNames) shown.assign(file);
            else appendShown(shown, file, style_.utf8);
        }
        return shown;
    }

    template <typename Body>
    void coloured(AppendBuffer& out, const char* colour, Body body) const
    {
        if (style_.colour) out.add(colour);
        body();
        if (style_.colour) out.add(plainColour);
    }

    // The text before the blanks as shown everywhere, then each blank as a
    // mark: an editor's "show whitespace" marks in UTF-8, vim's listchars
    // elsewhere. A line cut for quoting has its blanks past the cut.
    void appendLineText(AppendBuffer& out, const Finding& finding) const
    {
        if (finding.textCut) {
            appendShown(out, finding.text, style_.utf8);
            out.add("...");
            return;
        }
        const std::size_t kept = finding.text.size() - finding.blanks;
        appendShown(out, finding.text.substr(0, kept), style_.utf8);
        // Tabs and spaces come in no order: each mark is copied whole.
        coloured(out, blankColour, [&] { out.addBlanksAs(finding.text.substr(kept), marks_); });
    }

    struct Mark {
        char bytes[4];
        std::size_t size;
    };
    static constexpr Mark utf8Marks[2] = {{"\xC2\xB7", 2}, {"\xE2\x86\x92", 3}};  // space, tab
    static constexpr Mark asciiMarks[2] = {{"-", 1}, {">", 1}};

    ReportStyle style_;
    bool withText_;
    const Mark* marks_;
};

}  // namespace

std::unique_ptr<Report> makeTextReport(const ReportStyle& style, bool withText)
{
    return std::make_unique<LineReport>(style, withText);
}
