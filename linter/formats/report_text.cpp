// text and gnu: FILE:LINE: message, the GNU form that editors jump to; gnu
// puts the column after the line (FILE:LINE:COLUMN: message); text adds the
// line itself with its trailing blanks made visible, and colour.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

#include "linter/file/character_count.h"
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
        if (finding.kind == FindingKind::trailingBlanks && finding.line != 0) {
            // fast path: a dirty file has thousands of these, with the same
            // few counts: all but the number and the text is made once.
            const BlanksParts& parts = blanksParts(file, finding.blanks);
            out.add(parts.head);
            out.addNumber(finding.line);
            addColumn(out, finding);
            out.add(parts.afterNumber);
            if (withText_) appendLineText(out, finding);
            out.add('\n');
            return;
        }
        coloured(out, nameColour, [&] { out.add(shownName(file)); });
        out.add(':');
        if (finding.line != 0) {
            coloured(out, lineColour, [&] {
                out.addNumber(finding.line);
                addColumn(out, finding);
            });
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
        appendErrorLine(to.err, file, problemMessage(problem, true), style_.utf8);
    }

    void mending(ReportBuffers& to, std::string_view file, const Mending& mending) override
    {
        if (mending.outcome == Mending::notWritten) {
            appendErrorLine(to.err, file, mendingMessage(mending, true), style_.utf8);
            return;
        }
        AppendBuffer out(to.out);
        coloured(out, nameColour, [&] { out.add(shownName(file)); });
        out.add(": ");
        out.add(mendingMessage(mending, true));
        out.add('\n');
    }

    bool columns() const override { return !withText_; }

private:
    // gnu: the column, after the line number.
    void addColumn(AppendBuffer& out, const Finding& finding) const
    {
        if (withText_) return;
        const FindingPlace place = findingPlace(finding);
        if (place.column == 0) return;
        out.add(':');
        out.addNumber(place.column);
    }

    // A file's findings come one after another on one thread: its name is
    // shown once for all of them, by each report of its own.
    const std::string& shownName(std::string_view file) const
    {
        thread_local std::uint64_t madeBy = 0;
        thread_local std::string name;
        thread_local std::string shown;
        if (madeBy != id_ || !sameName(file, name) || shown.empty()) {
            madeBy = id_;
            name.assign(file);
            shown.clear();
            if (style_.rawNames) shown.assign(file);
            else appendShown(shown, file, style_.utf8);
        }
        return shown;
    }

    // What a file's findings of trailing blanks share, made once per file,
    // count and thread by each report of its own: the name up to the line
    // number, and what follows the number up to the text.
    struct BlanksParts {
        const std::string& head;
        const std::string& afterNumber;
    };

    BlanksParts blanksParts(std::string_view file, std::uint64_t blanks) const
    {
        constexpr std::size_t remembered = 128;
        struct Made {
            std::uint64_t by = 0;
            std::string name;
            std::string head;
            std::string afterNumber[remembered];
            std::string afterOther;  // for a count past the remembered ones
        };
        thread_local Made made;
        if (made.by != id_ || !sameName(file, made.name) || made.head.empty()) {
            if (made.by != id_)
                for (std::string& after : made.afterNumber) after.clear();
            made.by = id_;
            made.name.assign(file);
            made.head.clear();
            AppendBuffer to(made.head);
            coloured(to, nameColour, [&] { to.add(shownName(file)); });
            to.add(':');
            if (style_.colour) to.add(lineColour);
        }
        std::string& after = blanks < remembered ? made.afterNumber[blanks] : made.afterOther;
        if (after.empty() || &after == &made.afterOther) {
            after.clear();
            AppendBuffer to(after);
            if (style_.colour) to.add(plainColour);
            to.add(": ");
            Finding finding{FindingKind::trailingBlanks};
            finding.blanks = blanks;
            to.add(findingMessage(finding, true));
            if (withText_) to.add(": ");
        }
        return BlanksParts{made.head, after};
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

    // Tells this report's parts from those of an earlier one at the same
    // address, made in another style.
    static std::uint64_t newId()
    {
        static std::atomic<std::uint64_t> last{0};
        return ++last;
    }

    ReportStyle style_;
    bool withText_;
    const Mark* marks_;
    const std::uint64_t id_ = newId();
};

}  // namespace

std::unique_ptr<Report> makeTextReport(const ReportStyle& style, bool withText)
{
    return std::make_unique<LineReport>(style, withText);
}
