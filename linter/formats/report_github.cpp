// github: workflow commands that GitHub Actions shows as annotations on the
// file and line. The messages are the locale's language, but always in
// UTF-8, which is what GitHub reads.
#include "linter/file/character_count.h"
#include "linter/fix/mending_text.h"
#include "linter/formats/reports.h"
#include "linter/formats/shown_text.h"
#include "linter/texts.h"

namespace {

class GithubReport : public Report {
public:
    explicit GithubReport(GithubLevel level)
        : level_(level == GithubLevel::warning ? "warning" : level == GithubLevel::notice ? "notice" : "error")
    {
    }

    bool columns() const override { return true; }

    void finding(ReportBuffers& to, std::string_view file, const Finding& finding) override
    {
        if (finding.kind == FindingKind::trailingBlanks) return blanksAnnotation(to.out, file, finding);
        AppendBuffer out(to.out);
        addCommand(out, file, finding, level_);
        out.add("::");
        appendGithubData(out, findingMessage(finding, true));
        out.add('\n');
    }

    void problem(ReportBuffers& to, std::string_view file, const Problem& problem) override
    {
        annotation(to.out, file, problemMessage(problem, true));
    }

    void mending(ReportBuffers& to, std::string_view file, const Mending& mending) override
    {
        const std::string_view level = mending.outcome == Mending::mended       ? "notice"
                            : mending.outcome == Mending::notWritten ? "error"
                                                                     : "warning";
        annotation(to.out, file, mendingMessage(mending, true), level);
    }

private:
    // An annotation about trailing blanks as annotation() writes it, its
    // message escaped once per count of blanks and thread, as the message
    // is made: a dirty file has thousands with the same few counts.
    void blanksAnnotation(std::string& buffer, std::string_view file, const Finding& finding) const
    {
        constexpr std::size_t remembered = 128;
        thread_local std::string made[remembered];
        thread_local std::string once;
        std::string& end = finding.blanks < remembered ? made[finding.blanks] : once;
        if (&end == &once || end.empty()) {
            end.assign("::");
            appendGithubData(end, findingMessage(finding, true));
            end += '\n';
        }
        AppendBuffer out(buffer);
        addCommand(out, file, finding, level_);
        out.add(end);
    }

    // About the whole file.
    static void annotation(std::string& buffer, std::string_view file, std::string_view message,
                           std::string_view level = "error")
    {
        AppendBuffer out(buffer);
        addCommand(out, file, Finding{}, level);
        out.add("::");
        appendGithubData(out, message);
        out.add('\n');
    }

    // The command and its properties, up to its message: the place's
    // line and columns where it has them.
    static void addCommand(AppendBuffer& out, std::string_view file, const Finding& finding, std::string_view level)
    {
        out.add("::");
        out.add(level);
        out.add(" file=");
        out.add(fileProperty(file));
        if (finding.line == 0) return;
        out.add(",line=");
        out.addNumber(finding.line);
        const FindingPlace place = findingPlace(finding);
        if (place.column == 0) return;
        out.add(",col=");
        out.addNumber(place.column);
        out.add(",endColumn=");
        out.addNumber(place.endColumn);
    }

    // A file's annotations come one after another on one thread: its name
    // is escaped once for all of them.
    static std::string_view fileProperty(std::string_view file)
    {
        thread_local std::string name;
        thread_local std::string property;
        if (!sameName(file, name) || property.empty()) {
            name.assign(file);
            property.clear();
            appendGithubProperty(property, file);
        }
        return property;
    }

    std::string_view level_;  // of a finding's annotation
};

}  // namespace

std::unique_ptr<Report> makeGithubReport(GithubLevel level)
{
    return std::make_unique<GithubReport>(level);
}
