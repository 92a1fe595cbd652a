// randveeg-check's formats for other programs to read, run as a CI job runs
// them: SARIF, GitLab's Code Quality, JUnit and Checkstyle, each byte for
// byte on a tree with every kind of record, then read the way their
// readers read them (a JSON schema's rules, an XML parser's tree), in the
// same order at every number of jobs.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/check_tree.h"
#include "tests/e2e/program.h"

namespace {

// Runs the checker over a planted directory, then compares its output and exit status with
// expected text, hands the output to short Python scripts that parse it, or does both. A test
// plants its files, runs the check and writes the reports into that same directory. Runs through
// checkTree() mend the files they read, so a second run over the same content needs plantTree()
// again. Since planting clears the directory, reports to be parsed are kept in memory and written
// after the last planting.
class CheckCiFormatsE2e : public CheckTree {
protected:
    // Every kind of record: findings of each kind, a clean file, a skipped
    // binary, a file that cannot be opened; --fix mends four and leaves a
    // file with a second hard link alone; one name holds a space, %, &, <,
    // a quote, a byte that is no UTF-8 and a control byte.
    void plantTree() const
    {
        // Clearing first makes the planting repeatable: files mended by an earlier run, and the
        // scripts and reports written beside them, do not carry over.
        clear();
        // The expected texts count on these bytes: a.txt and b.txt give two findings each, the odd
        // name, e.txt and h.txt one each, so 7 findings in 5 files, with c.txt as the clean sixth.
        // The tab that starts a.txt's third line shows that a tab takes one column: the blank
        // after "\ty" stands at column 3.
        plant({
            {"a.txt", "ok\r\nx \r\n\ty\t\r\n"},
            {"b.txt", "p\nq \n"},
            {"c.txt", "c\r\n"},
            {oddName, "z \r\n"},
            {"bin.dat", nulBytes},
            {"e.txt", "one\r\ntwo"},
            {"h.txt", "h \r\n"},
        });
        // The checker is never given h2.txt; it exists to raise h.txt's link count to two.
        // ASSERT_EQ returns from plantTree() alone, so after a failed link the test is marked
        // failed but its body goes on.
        ASSERT_EQ(link(path("h.txt").c_str(), path("h2.txt").c_str()), 0);
    }

    // Whatever is in more goes between the options and the file names, so it can hold further
    // paths as well as options; such paths come before a.txt on the command line.
    ProgramResult checkTree(const std::string& format, const std::vector<std::string>& more = {}) const
    {
        // With CR LF as the default, b.txt gets a line-ends finding although its two line ends
        // agree with each other.
        std::vector<std::string> arguments = {"--fix", "--final-newline", "--default-line-ends=crlf", "--format=" + format};
        arguments.insert(arguments.end(), more.begin(), more.end());
        // The records in the expected texts follow this order, and the JUnit reader looks for the
        // odd name in fourth place. Nothing plants missing.txt: its failed open is what makes
        // these runs end with status 2 and not 1.
        arguments.insert(arguments.end(), {"a.txt", "b.txt", "c.txt", oddName, "bin.dat", "e.txt", "h.txt",
                                           "missing.txt"});
        return check(arguments);
    }

    // The tree as SARIF's %SRCROOT%: the directory the run starts in.
    std::string treeUri() const
    {
        // realpath() needs room for PATH_MAX bytes in a caller's buffer. It resolves symbolic
        // links, as the system does when it reports a working directory, so a temporary directory
        // reached through a link still gives the same path.
        char real[PATH_MAX];
        if (realpath(tree.c_str(), real) == nullptr) return "";
        std::string uri = "file://";
        for (const char c : std::string(real)) {
            // Letters, digits and "-._~" may stand unescaped in a URI, and '/' is kept because it
            // separates the path's parts. Without the cast, a byte above 0x7F would be negative
            // where char is signed, which isalnum() does not allow.
            const bool plain = std::isalnum(static_cast<unsigned char>(c)) || std::string_view("-._~/").find(c) != std::string_view::npos;
            if (plain) uri += c;
            else {
                // Four bytes hold '%', two hex digits and the terminating NUL: a space, 0x20,
                // becomes "%20".
                char escaped[4];
                std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
                uri += escaped;
            }
        }
        return uri + "/";
    }

    // Runs a Python script on the files named; its complaint, empty when
    // it found none.
    std::string python(const std::string& script, const std::vector<std::string>& files) const
    {
        // The scripts and the complaint lie in the tree beside the planted files, so a later check
        // that looks for files by itself can come across them.
        write("check.py", script);
        // What the script raises is a complaint too.
        write("run.py",
              "import sys, traceback\n"
              "script = sys.argv.pop(1)\n"
              "try:\n"
              "    exec(compile(open(script).read(), script, 'exec'), {'__name__': '__main__'})\n"
              "except Exception:\n"
              "    open(sys.argv[1], 'a').write(traceback.format_exc())\n"
              "    sys.exit(1)\n");
        // run.py takes the script's name out of sys.argv, which leaves the script with the
        // complaint's path as sys.argv[1] and the files from sys.argv[2] on. The readers below
        // rely on these positions.
        std::vector<std::string> arguments = {"python3", path("run.py"), path("check.py"), path("complaint")};
        for (const std::string& file : files) arguments.push_back(path(file));
        // Emptied before each run, so that a complaint from an earlier script is not read again
        // when this one ends before it opens the file.
        write("complaint", "");
        const int status = runTool(arguments);
        const std::string complaint = readFile(path("complaint"));
        // Covers a Python that failed without leaving a word, which would otherwise look like a
        // report with nothing wrong.
        if (status != 0 && complaint.empty()) return "python3 ended with " + std::to_string(status);
        return complaint;
    }

    // Imports the modules the readers use, so a Python without them counts as no Python.
    static bool havePython() { return runTool({"python3", "-c", "import xml.etree.ElementTree, json"}) == 0; }

    const std::string oddName = "d %&<\"\xff\x01.txt";
};

// Taken from the build's macro, so the expected SARIF follows a change of version with no edit
// here.
const std::string version = RANDVEEG_VERSION;

// The order fixes each result's ruleIndex: trailing-blanks is 0, line-ends 1, no-final-line-end 2,
// blank-at-eof 3. The list does not depend on what was found: the clean run is expected to print
// the same four rules.
const std::string sarifRules =
    "\"rules\":[{\"id\":\"trailing-blanks\",\"shortDescription\":{\"text\":\"Blanks (spaces or tabs) at the end "
    "of a line.\"},\"defaultConfiguration\":{\"level\":\"error\"}},{\"id\":\"line-ends\",\"shortDescription\":"
    "{\"text\":\"A line end of another kind than the one the file must have.\"},\"defaultConfiguration\":"
    "{\"level\":\"error\"}},{\"id\":\"no-final-line-end\",\"shortDescription\":{\"text\":\"The last line of the "
    "file has no line end.\"},\"defaultConfiguration\":{\"level\":\"error\"}},{\"id\":\"blank-at-eof\","
    "\"shortDescription\":{\"text\":\"Blank lines (spaces, tabs or nothing) at the end of the file.\"},"
    "\"defaultConfiguration\":{\"level\":\"error\"}}]";

// Ends just inside the open "results" array, after a line break. The caller adds the results, each
// but the first with a comma in front, and closes the array, the run and the log. treeUri goes in
// unescaped, which works because treeUri() leaves no quote or backslash in it.
std::string sarifHead(const std::string& treeUri)
{
    return "{\"version\":\"2.1.0\",\"$schema\":\"https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/"
           "schemas/sarif-schema-2.1.0.json\",\"runs\":[{\"tool\":{\"driver\":{\"name\":\"randveeg-check\","
           "\"version\":\"" +
           version + "\"," + sarifRules + "}},\"originalUriBaseIds\":{\"%SRCROOT%\":{\"uri\":\"" + treeUri +
           "\"}},\"columnKind\":\"unicodeCodePoints\",\"results\":[\n";
}

// Closes artifactLocation but leaves physicalLocation, the location, its array and the record
// open. The caller ends them with region(), or with "}}]}\n" for a notification, which has no
// place within the file.
std::string at(const std::string& uri)
{
    return "\"locations\":[{\"physicalLocation\":{\"artifactLocation\":{\"uri\":\"" + uri +
           "\",\"uriBaseId\":\"%SRCROOT%\"}";
}

// endColumn is the column after the last one covered: one blank at column 2 is 2 to 3, and e.txt's
// missing line end is the empty region 4 to 4 behind "two". The first closing brace ends the
// region; the rest close what at() left open.
std::string region(int line, int column, int endColumn)
{
    return ",\"region\":{\"startLine\":" + std::to_string(line) + ",\"startColumn\":" + std::to_string(column) +
           ",\"endColumn\":" + std::to_string(endColumn) + "}}}]}\n";
}

// The opening of a result, up to the comma before "locations"; at() and region() complete it. The
// number of blanks is part of the text, so it fits findings of a single blank only.
const std::string oneBlank = "{\"ruleId\":\"trailing-blanks\",\"ruleIndex\":0,\"level\":\"error\",\"message\":"
                             "{\"text\":\"1 trailing blank\"},";
// The escapes stand for the name's raw bytes, so 0xFF stays %FF here and the URI still leads to
// the file on disk, where a replacement character would not.
const std::string oddUri = "d%20%25%26%3C%22%FF%01.txt";

TEST_F(CheckCiFormatsE2e, SarifOfTheTree)
{
    plantTree();
    // Results and notifications both follow the command line. c.txt appears in neither, being
    // clean, and shows only in the count of 6 files; bin.dat and missing.txt are outside that
    // count, under "skipped" and "errors". b.txt has two LF line ends but one line-ends finding,
    // at the first of them, with the totals in its message.
    const std::string expected =
        sarifHead(treeUri()) +
        oneBlank + at("a.txt") + region(2, 2, 3) +
        "," + oneBlank + at("a.txt") + region(3, 3, 4) +
        ",{\"ruleId\":\"line-ends\",\"ruleIndex\":1,\"level\":\"error\",\"message\":{\"text\":\"LF line end, CR LF "
        "expected (0 CR LF, 2 LF, 0 CR in the file)\"}," + at("b.txt") + region(1, 2, 3) +
        "," + oneBlank + at("b.txt") + region(2, 2, 3) +
        "," + oneBlank + at(oddUri) + region(1, 2, 3) +
        ",{\"ruleId\":\"no-final-line-end\",\"ruleIndex\":2,\"level\":\"error\",\"message\":{\"text\":\"no line "
        "end at the end of the file\"}," + at("e.txt") + region(2, 4, 4) +
        "," + oneBlank + at("h.txt") + region(1, 2, 3) +
        "],\"invocations\":[{\"executionSuccessful\":false,\"toolExecutionNotifications\":[\n"
        "{\"level\":\"note\",\"message\":{\"text\":\"mended: trailing blanks removed\"}," + at("a.txt") + "}}]}\n"
        ",{\"level\":\"note\",\"message\":{\"text\":\"mended: trailing blanks removed, line ends made CR LF\"}," +
        at("b.txt") + "}}]}\n"
        ",{\"level\":\"note\",\"message\":{\"text\":\"mended: trailing blanks removed\"}," + at(oddUri) + "}}]}\n"
        ",{\"level\":\"note\",\"message\":{\"text\":\"skipped as binary: it holds a NUL byte\"}," + at("bin.dat") +
        "}}]}\n"
        ",{\"level\":\"note\",\"message\":{\"text\":\"mended: final line end added\"}," + at("e.txt") + "}}]}\n"
        ",{\"level\":\"warning\",\"message\":{\"text\":\"not mended: it has more than one hard link, which a rename "
        "would part\"}," + at("h.txt") + "}}]}\n"
        ",{\"level\":\"error\",\"message\":{\"text\":\"cannot open: No such file or directory\"}," +
        at("missing.txt") + "}}]}\n"
        "],\"properties\":{\"files\":6,\"with_findings\":5,\"findings\":7,\"errors\":1,\"skipped\":1,\"mended\":4,"
        "\"not_mended\":1}}]}]}\n";
    // Standard error is expected empty: the failed open of missing.txt is already in the log as a
    // notification of level "error".
    expectRun(checkTree("sarif"), expected, "", 2);

    // Nothing found, and --quiet: a whole log with no results, a
    // successful run, no summary.
    clear();
    plant({{"c.txt", "c\r\n"}});
    // --quiet drops the "properties" object with the counts, while the empty arrays stay.
    expectRun(check({"--format=sarif", "--quiet", "c.txt"}),
              sarifHead(treeUri()) +
                  "],\"invocations\":[{\"executionSuccessful\":true,\"toolExecutionNotifications\":[\n]}]}]}\n",
              "", 0);
}

TEST_F(CheckCiFormatsE2e, CodeQualityOfTheTree)
{
    plantTree();
    // Kept whole, because issue() below copies the fingerprints out of it and the later runs are
    // compared with it.
    const ProgramResult first = checkTree("codequality");
    // The fingerprints are what a run gives; that they stay, and differ,
    // is shown below.
    const auto issue = [&](const std::string& description, const std::string& check, const std::string& path,
                           int line, std::size_t index) {
        // Within this lambda, check and path are its string parameters and hide the fixture's
        // methods of those names.
        const std::string key = "\"fingerprint\":\"";
        std::size_t from = 0;
        // Each turn moves just past the next key, so index 0 takes one search and index 2 takes
        // three, ending at the third issue's fingerprint.
        for (std::size_t n = 0; n <= index; ++n) from = first.out.find(key, from) + key.size();
        // The copied fingerprint matches itself, so what the comparison checks is its length: the
        // closing quote must follow after exactly 32 characters.
        return "{\"description\":\"" + description + "\",\"check_name\":\"" + check + "\",\"fingerprint\":\"" +
               first.out.substr(from, 32) + "\",\"severity\":\"minor\",\"location\":{\"path\":\"" + path +
               "\",\"lines\":{\"begin\":" + std::to_string(line) + "}}}\n";
    };
    const std::string expected =
        "[\n" + issue("1 trailing blank", "trailing-blanks", "a.txt", 2, 0) + "," +
        issue("1 trailing blank", "trailing-blanks", "a.txt", 3, 1) + "," +
        issue("LF line end, CR LF expected (0 CR LF, 2 LF, 0 CR in the file)", "line-ends", "b.txt", 1, 2) + "," +
        issue("1 trailing blank", "trailing-blanks", "b.txt", 2, 3) + "," +
        issue("1 trailing blank", "trailing-blanks", "d %&<\\\"\xEF\xBF\xBD\\u0001.txt", 1, 4) + "," +
        issue("no line end at the end of the file", "no-final-line-end", "e.txt", 2, 5) + "," +
        issue("1 trailing blank", "trailing-blanks", "h.txt", 1, 6) + "]\n";
    // With no place in the document for a file that cannot be opened, the message goes to standard
    // error, unlike in the other three formats.
    expectRun(first, expected, "randveeg-check: missing.txt: cannot open: No such file or directory\n", 2);

    // The same tree again: the same fingerprints; one line changed: its
    // finding's alone differs. All differ from each other.
    if (!havePython()) GTEST_SKIP() << "no python3 to read the reports with";
    // The first run mended the files, so they must be planted again for the findings to come back.
    plantTree();
    const std::string again = checkTree("codequality").out;
    plantTree();
    // One more blank after "x" changes the text of the first finding's line and nothing else. The
    // second finding, in the same file one line below, must keep its fingerprint.
    write("a.txt", "ok\r\nx  \r\n\ty\t\r\n");
    const std::string changed = checkTree("codequality").out;
    // Written this late because each plantTree() above would have cleared them away.
    write("first.json", first.out);
    write("again.json", again);
    write("changed.json", changed);
    // The last check pairs the fingerprints of two reports by position and lists where they
    // differ; [0] means that the finding on the changed line moved and the other six did not.
    const char* reader =
        "import json, sys\n"
        "complaint = open(sys.argv[1], 'w')\n"
        "first, again, changed = (json.load(open(f, encoding='utf-8')) for f in sys.argv[2:5])\n"
        "prints = lambda report: [issue['fingerprint'] for issue in report]\n"
        "for report in (first, again, changed):\n"
        "    for issue in report:\n"
        "        for key in ('description', 'check_name', 'fingerprint', 'severity'):\n"
        "            if not isinstance(issue.get(key), str): complaint.write('no %s\\n' % key)\n"
        "        if not isinstance(issue['location']['path'], str): complaint.write('no path\\n')\n"
        "        if not isinstance(issue['location']['lines']['begin'], int): complaint.write('no line\\n')\n"
        "if len(set(prints(first))) != len(first): complaint.write('fingerprints repeat\\n')\n"
        "if prints(first) != prints(again): complaint.write('fingerprints changed\\n')\n"
        "differ = [n for n, (a, b) in enumerate(zip(prints(first), prints(changed))) if a != b]\n"
        "if differ != [0]: complaint.write('changed fingerprints: %r\\n' % differ)\n";
    EXPECT_EQ(python(reader, {"first.json", "again.json", "changed.json"}), "");
}

TEST_F(CheckCiFormatsE2e, JunitOfTheTree)
{
    plantTree();
    // XML 1.0 has no way to write U+0001, not even as a character reference, so the control byte
    // turns into U+FFFD just as the invalid 0xFF does.
    const std::string oddXml = "d %&amp;&lt;&quot;\xEF\xBF\xBD\xEF\xBF\xBD.txt";
    // The 13 tests are one case for each of the 8 names given, plus a "--fix" case for each of the
    // 5 files with findings. failures="5" counts cases, not the 7 failure elements, since a.txt
    // and b.txt hold two each. The two skipped are bin.dat and the --fix case of h.txt.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<testsuites tests=\"13\" failures=\"5\" errors=\"1\" skipped=\"2\">\n"
        "<testsuite name=\"randveeg-check\" tests=\"13\" failures=\"5\" errors=\"1\" skipped=\"2\">\n"
        "<testcase classname=\"randveeg-check\" name=\"a.txt\">\n"
        "<failure message=\"1 trailing blank\" type=\"trailing-blanks\">a.txt:2:2: 1 trailing blank</failure>\n"
        "<failure message=\"1 trailing blank\" type=\"trailing-blanks\">a.txt:3:3: 1 trailing blank</failure>\n"
        "</testcase>\n"
        "<testcase classname=\"randveeg-check --fix\" name=\"a.txt\">\n"
        "<system-out>mended: trailing blanks removed</system-out>\n"
        "</testcase>\n"
        "<testcase classname=\"randveeg-check\" name=\"b.txt\">\n"
        "<failure message=\"LF line end, CR LF expected (0 CR LF, 2 LF, 0 CR in the file)\" type=\"line-ends\">"
        "b.txt:1:2: LF line end, CR LF expected (0 CR LF, 2 LF, 0 CR in the file)</failure>\n"
        "<failure message=\"1 trailing blank\" type=\"trailing-blanks\">b.txt:2:2: 1 trailing blank</failure>\n"
        "</testcase>\n"
        "<testcase classname=\"randveeg-check --fix\" name=\"b.txt\">\n"
        "<system-out>mended: trailing blanks removed, line ends made CR LF</system-out>\n"
        "</testcase>\n"
        "<testcase classname=\"randveeg-check\" name=\"c.txt\"/>\n"
        "<testcase classname=\"randveeg-check\" name=\"" + oddXml + "\">\n"
        "<failure message=\"1 trailing blank\" type=\"trailing-blanks\">" + oddXml + ":1:2: 1 trailing blank"
        "</failure>\n"
        "</testcase>\n"
        "<testcase classname=\"randveeg-check --fix\" name=\"" + oddXml + "\">\n"
        "<system-out>mended: trailing blanks removed</system-out>\n"
        "</testcase>\n"
        "<testcase classname=\"randveeg-check\" name=\"bin.dat\">\n"
        "<skipped message=\"skipped as binary: it holds a NUL byte\"/>\n"
        "</testcase>\n"
        "<testcase classname=\"randveeg-check\" name=\"e.txt\">\n"
        "<failure message=\"no line end at the end of the file\" type=\"no-final-line-end\">e.txt:2:4: no line end "
        "at the end of the file</failure>\n"
        "</testcase>\n"
        "<testcase classname=\"randveeg-check --fix\" name=\"e.txt\">\n"
        "<system-out>mended: final line end added</system-out>\n"
        "</testcase>\n"
        "<testcase classname=\"randveeg-check\" name=\"h.txt\">\n"
        "<failure message=\"1 trailing blank\" type=\"trailing-blanks\">h.txt:1:2: 1 trailing blank</failure>\n"
        "</testcase>\n"
        "<testcase classname=\"randveeg-check --fix\" name=\"h.txt\">\n"
        "<skipped message=\"not mended: it has more than one hard link, which a rename would part\"/>\n"
        "</testcase>\n"
        "<testcase classname=\"randveeg-check\" name=\"missing.txt\">\n"
        "<error message=\"cannot open: No such file or directory\"/>\n"
        "</testcase>\n"
        "<system-out>6 files checked, 5 with findings, 7 findings, 1 not checked, 1 skipped as binary, 4 mended, "
        "1 not mended</system-out>\n"
        "</testsuite>\n"
        "</testsuites>\n";
    const ProgramResult r = checkTree("junit");
    expectRun(r, expected, "", 2);

    // As Jenkins and GitLab count: each test case failed, in error or
    // skipped by what it holds; the suite's counts say the same.
    if (!havePython()) GTEST_SKIP() << "no python3 to read the report with";
    write("junit.xml", r.out);
    // names leaves out the "--fix" cases, so index 3 is the odd name after a.txt, b.txt and c.txt.
    // Comparing it after parsing shows that the entities turn back into the characters they stand
    // for.
    const char* reader =
        "import sys, xml.etree.ElementTree as tree\n"
        "complaint = open(sys.argv[1], 'w')\n"
        "suite = tree.parse(sys.argv[2]).getroot().find('testsuite')\n"
        "cases = suite.findall('testcase')\n"
        "counted = {'tests': len(cases)}\n"
        "for state in ('failure', 'error', 'skipped'):\n"
        "    counted[state] = sum(1 for case in cases if case.find(state) is not None)\n"
        "said = {'tests': suite.get('tests'), 'failure': suite.get('failures'), 'error': suite.get('errors'),\n"
        "        'skipped': suite.get('skipped')}\n"
        "if {k: str(v) for k, v in counted.items()} != said: complaint.write('%r %r\\n' % (counted, said))\n"
        "failures = [f.get('message') for case in cases for f in case.findall('failure')]\n"
        "if len(failures) != 7 or not all(failures): complaint.write('failures: %r\\n' % failures)\n"
        "names = [case.get('name') for case in cases if case.get('classname') == 'randveeg-check']\n"
        "if names[3] != 'd %&<\"\\ufffd\\ufffd.txt': complaint.write('name: %r\\n' % names[3])\n";
    EXPECT_EQ(python(reader, {"junit.xml"}), "");
}

TEST_F(CheckCiFormatsE2e, CheckstyleOfTheTree)
{
    plantTree();
    const std::string oddXml = "d %&amp;&lt;&quot;\xEF\xBF\xBD\xEF\xBF\xBD.txt";
    // Serves the findings of a single blank; the line-ends and final line end errors are spelled
    // out in the expected text.
    const auto blank = [](int line, int column) {
        return "<error line=\"" + std::to_string(line) + "\" column=\"" + std::to_string(column) +
               "\" severity=\"error\" message=\"1 trailing blank\" source=\"randveeg-check.trailing-blanks\"/>\n";
    };
    const auto fixed = [](const std::string& name, const std::string& severity, const std::string& message) {
        return "<file name=\"" + name + "\">\n<error line=\"0\" severity=\"" + severity + "\" message=\"" + message +
               "\" source=\"randveeg-check.fix\"/>\n</file>\n";
    };
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<checkstyle version=\"4.3\">\n"
        "<file name=\"a.txt\">\n" + blank(2, 2) + blank(3, 3) + "</file>\n" +
        fixed("a.txt", "info", "mended: trailing blanks removed") +
        "<file name=\"b.txt\">\n"
        "<error line=\"1\" column=\"2\" severity=\"error\" message=\"LF line end, CR LF expected (0 CR LF, 2 LF, 0 "
        "CR in the file)\" source=\"randveeg-check.line-ends\"/>\n" +
        blank(2, 2) + "</file>\n" + fixed("b.txt", "info", "mended: trailing blanks removed, line ends made CR LF") +
        "<file name=\"c.txt\"/>\n"
        "<file name=\"" + oddXml + "\">\n" + blank(1, 2) + "</file>\n" +
        fixed(oddXml, "info", "mended: trailing blanks removed") +
        "<file name=\"e.txt\">\n"
        "<error line=\"2\" column=\"4\" severity=\"error\" message=\"no line end at the end of the file\" "
        "source=\"randveeg-check.no-final-line-end\"/>\n</file>\n" +
        fixed("e.txt", "info", "mended: final line end added") +
        "<file name=\"h.txt\">\n" + blank(1, 2) + "</file>\n" +
        fixed("h.txt", "warning", "not mended: it has more than one hard link, which a rename would part") +
        "<file name=\"missing.txt\">\n<error line=\"0\" severity=\"error\" message=\"cannot open: No such file or "
        "directory\" source=\"randveeg-check\"/>\n</file>\n"
        "</checkstyle>\n";
    const ProgramResult r = checkTree("checkstyle");
    expectRun(r, expected, "", 2);

    // As reviewdog reads it: each error's file, line, column and message,
    // which for the findings are what the gnu format prints.
    if (!havePython()) GTEST_SKIP() << "no python3 to read the report with";
    plantTree();
    // Runs without --fix, and --quiet leaves the finding lines alone for the comparison. The three
    // files give five lines: two for a.txt, two for b.txt and one for e.txt.
    write("gnu.txt", check({"--final-newline", "--default-line-ends=crlf", "--format=gnu", "--quiet", "a.txt", "b.txt", "e.txt"}).out);
    write("checkstyle.xml", r.out);
    // Rebuilds "file:line:column: message" from each error that has a column, so that a.txt's
    // first finding must read "a.txt:2:2: 1 trailing blank". The lists are compared whole, order
    // included.
    const char* reader =
        "import sys, xml.etree.ElementTree as tree\n"
        "complaint = open(sys.argv[1], 'w')\n"
        "lines = []\n"
        "for file in tree.parse(sys.argv[2]).getroot().findall('file'):\n"
        "    for error in file.findall('error'):\n"
        "        if file.get('name') in ('a.txt', 'b.txt', 'e.txt') and error.get('column'):\n"
        "            lines.append('%s:%s:%s: %s' % (file.get('name'), error.get('line'), error.get('column'),\n"
        "                                           error.get('message')))\n"
        "gnu = open(sys.argv[3]).read().splitlines()\n"
        "if lines != gnu: complaint.write('%r\\n%r\\n' % (lines, gnu))\n";
    EXPECT_EQ(python(reader, {"checkstyle.xml", "gnu.txt"}), "");
}

// What the SARIF 2.1.0 schema asks of the parts of a log this program
// writes, checked without the schema: the members each object must have,
// the values an enumeration allows, the numbers' lower bounds, a rule for
// each result's ruleIndex with its ruleId, URI references that parse and a
// base that is an absolute file: URI ending in '/'.
const char* sarifRulesReader = R"(import json, sys, urllib.parse
complaint = open(sys.argv[1], 'w')
def need(ok, what):
    if not ok: complaint.write(what + '\n')
log = json.load(open(sys.argv[2], encoding='utf-8'))
need(log['version'] == '2.1.0', 'version')
need(log['$schema'].startswith('https://'), '$schema')
need(len(log['runs']) == 1, 'one run')
run = log['runs'][0]
driver = run['tool']['driver']
need(isinstance(driver['name'], str) and driver['name'], 'driver name')
need('informationUri' not in driver, 'no informationUri')
rules = driver['rules']
need(len({rule['id'] for rule in rules}) == len(rules), 'rule ids unique')
for rule in rules:
    need(isinstance(rule['shortDescription']['text'], str), 'rule description')
    need(rule['defaultConfiguration']['level'] in ('none', 'note', 'warning', 'error'), 'rule level')
need(run['columnKind'] in ('utf16CodeUnits', 'unicodeCodePoints'), 'columnKind')
bases = run['originalUriBaseIds']
for base in bases.values():
    need(base['uri'].startswith('file:///') and base['uri'].endswith('/'), 'base uri')
def location(where):
    artifact = where['physicalLocation']['artifactLocation']
    parsed = urllib.parse.urlsplit(artifact['uri'])
    need(all(c.isascii() and c.isprintable() and c not in ' "<>' for c in artifact['uri']), 'uri characters')
    need(('uriBaseId' in artifact) != bool(parsed.scheme), 'a relative uri has a base')
    need(artifact.get('uriBaseId', '%SRCROOT%') in bases, 'known base')
    region = where['physicalLocation'].get('region')
    if region:
        need(region['startLine'] >= 1 and region['startColumn'] >= 1, 'region start')
        need(region['endColumn'] >= region['startColumn'], 'region end')
for result in run['results']:
    need(isinstance(result['message']['text'], str), 'result message')
    need(rules[result['ruleIndex']]['id'] == result['ruleId'], 'ruleIndex')
    need(result['level'] in ('none', 'note', 'warning', 'error'), 'result level')
    for where in result['locations']: location(where)
invocation = run['invocations'][0]
need(isinstance(invocation['executionSuccessful'], bool), 'executionSuccessful')
for note in invocation['toolExecutionNotifications']:
    need(isinstance(note['message']['text'], str), 'notification message')
    need(note['level'] in ('none', 'note', 'warning', 'error'), 'notification level')
    for where in note['locations']: location(where)
if len(sys.argv) > 3:
    import jsonschema
    jsonschema.validate(log, json.load(open(sys.argv[3])))
)";

TEST_F(CheckCiFormatsE2e, SarifKeepsTheSchemasRules)
{
    if (!havePython()) GTEST_SKIP() << "no python3 to read the log with";
    plantTree();
    // Adds an absolute path outside the tree, and a relative one that leaves the tree and comes
    // back: for a tree at /tmp/t1 it is "../t1/c.txt". The reader then checks that a URI with a
    // scheme names no base and that a relative one names a known base.
    write("tree.sarif", checkTree("sarif", {"/etc/hostname", "../" + tree.substr(tree.rfind('/') + 1) + "/c.txt"})
                            .out);
    EXPECT_EQ(python(sarifRulesReader, {"tree.sarif"}), "");
    clear();
    plant({{"c.txt", "c\r\n"}});
    // Run without --quiet, so this log without results still carries its summary, unlike the clean
    // log in SarifOfTheTree.
    write("clean.sarif", check({"--format=sarif", "c.txt"}).out);
    EXPECT_EQ(python(sarifRulesReader, {"clean.sarif"}), "");
}

// Against the official schema itself, where it is at hand: beside the
// project's clone, or where RANDVEEG_SARIF_SCHEMA says.
TEST_F(CheckCiFormatsE2e, SarifValidatesAgainstTheOfficialSchema)
{
    const char* given = getenv("RANDVEEG_SARIF_SCHEMA");
    // The variable wins whenever it is set, even to an empty string, for which access() fails and
    // the test is skipped.
    const std::string schema = given != nullptr ? given : RANDVEEG_SOURCE_DIR "/../shared/data/sarif-schema-2.1.0.json";
    if (access(schema.c_str(), R_OK) != 0) GTEST_SKIP() << "no SARIF 2.1.0 schema at " << schema;
    // Fails as well where there is no python3 at all, so no separate havePython() is needed.
    if (runTool({"python3", "-c", "import jsonschema"}) != 0) GTEST_SKIP() << "no python3-jsonschema";
    plantTree();
    write("tree.sarif", checkTree("sarif", {"/etc/hostname"}).out);
    // Copied into the tree because python() looks for the files it is given there. As a second
    // file it makes sys.argv four long, which is what turns on the jsonschema part of the reader.
    write("schema.json", readFile(schema));
    EXPECT_EQ(python(sarifRulesReader, {"tree.sarif", "schema.json"}), "");
    clear();
    plant({{"c.txt", "c\r\n"}});
    write("clean.sarif", check({"--format=sarif", "--quiet", "c.txt"}).out);
    // clear() has taken the first copy away with the rest of the tree.
    write("schema.json", readFile(schema));
    EXPECT_EQ(python(sarifRulesReader, {"clean.sarif", "schema.json"}), "");
}

// Many files, one with findings enough that its report is written out as
// it grows: every document the same at every number of jobs, and whole.
TEST_F(CheckCiFormatsE2e, EachDocumentIsTheSameAtEveryParallelism)
{
    std::vector<TreeFile> files;
    // A third of the files are clean with CR LF, a third have a trailing blank and a third end in
    // LF, spread over four directories. For i = 4 the file is d0/f004.txt with "x \r\n".
    for (int i = 0; i < 120; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "d%d/f%03d.txt", i % 4, i);
        files.push_back({name, i % 3 == 0 ? "ok\r\n" : i % 3 == 1 ? "x \r\n" : "y\n"});
    }
    files.push_back({"d1/bin.dat", nulBytes});
    // Every line ends in a blank before its CR LF, so each of them is a finding.
    files.push_back({"d2/big.txt", repeated("a big file's line \r\n", 20000)});
    plant(files);
    for (const char* format : {"sarif", "codequality", "junit", "checkstyle"}) {
        SCOPED_TRACE(format);
        // The run with one job is the reference for the others. It is taken anew for each format
        // because the report and scripts written below stay in the tree, where the next format's
        // runs may meet them.
        const ProgramResult alone = check({std::string("--format=") + format, "-j", "1"});
        // Findings without a failed open give status 1; the skipped binary does not raise it.
        EXPECT_EQ(alone.status, 1);
        for (const char* jobs : {"2", "8"}) expectRun(check({std::string("--format=") + format, "-j", jobs}), alone.out, "", 1);
        // Goes on to the next format where GTEST_SKIP() would leave the whole test, so the
        // comparisons between numbers of jobs are made without Python too.
        if (!havePython()) continue;
        // Written after all three runs of this format, so that they see the same tree.
        write("report", alone.out);
        // These readers never write a complaint themselves: a document cut short makes the parser
        // raise, and run.py turns that into one.
        const std::string reader = std::string(format) == "junit" || std::string(format) == "checkstyle"
                                       ? "import sys, xml.etree.ElementTree as t\nopen(sys.argv[1], 'w')\nt.parse(sys.argv[2])\n"
                                       : "import sys, json\nopen(sys.argv[1], 'w')\njson.load(open(sys.argv[2]))\n";
        EXPECT_EQ(python(reader, {"report"}), "");
    }
}

}  // namespace
