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
        annotation(to.out, file, finding.line, findingMessage(finding, true));
    }

    void problem(ReportBuffers& to, std::string_view file, const Problem& problem) override
    {
        annotation(to.out, file, 0, problemMessage(problem, true));
    }

    void mending(ReportBuffers& to, std::string_view file, const Mending& mending) override
    {
        const char* level = mending.outcome == Mending::mended       ? "notice"
                            : mending.outcome == Mending::notWritten ? "error"
                                                                     : "warning";
        annotation(to.out, file, 0, mendingMessage(mending, true), level);
    }

private:
    void annotation(std::string& out, std::string_view file, std::uint64_t line, std::string_view message,
                    const char* level = "error") const
    {
        out += "::";
        out += level;
        out += " file=";
        appendGithubProperty(out, file);
        if (line != 0) {
            out += ",line=";
            out += std::to_string(line);
        }
        out += "::";
        appendGithubData(out, message);
        out += '\n';
    }
};

}  // namespace

std::unique_ptr<Report> makeGithubReport()
{
    return std::make_unique<GithubReport>();
}
