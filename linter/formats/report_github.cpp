// github: workflow commands that GitHub Actions shows as annotations on the
// file and line. The messages are the locale's language, but always in
// UTF-8, which is what GitHub reads.
#include "linter/fix/mending_text.h"
#include "linter/formats/reports.h"
#include "linter/formats/shown_text.h"
#include "linter/texts.h"

namespace {

class GithubReport : public Report {
public:
    void finding(ReportBuffers& to, std::string_view file, const Finding& finding) override
    {
        if (finding.kind == FindingKind::trailingBlanks) return blanksAnnotation(to.out, file, finding);
        annotation(to.out, file, finding.line, findingMessage(finding, true));
    }

    void problem(ReportBuffers& to, std::string_view file, const Problem& problem) override
    {
        annotation(to.out, file, 0, problemMessage(problem, true));
    }

    void mending(ReportBuffers& to, std::string_view file, const Mending& mending) override
    {
        const std::string_view level = mending.outcome == Mending::mended       ? "notice"
                            : mending.outcome == Mending::notWritten ? "error"
                                                                     : "warning";
        annotation(to.out, file, 0, mendingMessage(mending, true), level);
    }

private:
    // An annotation about trailing blanks as annotation() writes it, its
    // message escaped once per count of blanks and thread, as the message
    // is made: a dirty file has thousands with the same few counts.
    static void blanksAnnotation(std::string& buffer, std::string_view file, const Finding& finding)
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
        addCommand(out, file, finding.line, "error");
        out.add(end);
    }

    static void annotation(std::string& buffer, std::string_view file, std::uint64_t line, std::string_view message,
                           std::string_view level = "error")
    {
        AppendBuffer out(buffer);
        addCommand(out, file, line, level);
        out.add("::");
        appendGithubData(out, message);
        out.add('\n');
    }

    // The command and its properties, up to its message.
    static void addCommand(AppendBuffer& out, std::string_view file, std::uint64_t line, std::string_view level)
    {
        out.add("::");
        out.add(level);
        out.add(" file=");
        out.add(fileProperty(file));
        if (line != 0) {
            out.add(",line=");
            out.addNumber(line);
        }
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
};

}  // namespace

std::unique_ptr<Report> makeGithubReport()
{
    return std::make_unique<GithubReport>();
}
