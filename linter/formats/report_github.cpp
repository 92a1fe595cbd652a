// github: workflow commands that GitHub Actions shows as annotations on the
// file and line.
#include "linter/formats/reports.h"
#include "linter/formats/shown_text.h"
#include "linter/texts.h"

namespace {

class GithubReport : public Report {
public:
    explicit GithubReport(const ReportStyle& style) : utf8_(style.utf8) {}

    void finding(ReportBuffers& to, std::string_view file, const Finding& finding) override
    {
        annotation(to.out, file, finding.line, findingMessage(finding, true));
    }

    void problem(ReportBuffers& to, std::string_view file, const Problem& problem) override
    {
        annotation(to.out, file, 0, problemMessage(problem, true));
    }

private:
    void annotation(std::string& out, std::string_view file, std::uint64_t line, std::string_view message) const
    {
        out += "::error file=";
        appendGithubProperty(out, file, utf8_);
        if (line != 0) {
            out += ",line=";
            out += std::to_string(line);
        }
        out += "::";
        appendGithubData(out, message, utf8_);
        out += '\n';
    }

    bool utf8_;
};

}  // namespace

std::unique_ptr<Report> makeGithubReport(const ReportStyle& style)
{
    return std::make_unique<GithubReport>(style);
}
