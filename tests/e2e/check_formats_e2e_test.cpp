// randveeg-check run as a user runs it, stdout, stderr and exit status
// compared byte for byte: every output format's exact bytes, colour, and the Dutch messages.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/check_tree.h"
#include "tests/e2e/program.h"

using namespace std::string_literals;

namespace {

// Runs the checker over small trees and compares its stdout, stderr and exit status with exact
// expected text. Several tests share formatTree and formatNames, and withNames adds the options
// that make the tree show its findings, so the expectations for the different formats describe the
// same six findings. Tables of tree, arguments and results go through runCases, while the longer
// tests plant files, call check and hand the result to expectRun. Expectations for the randveeg
// format are gathered from runs through plain instead of being written out. The colour test also
// needs runOnTerminal, which gives the program a Terminal as stdout and reads the other end while
// it runs.
class CheckFormatsE2e : public CheckCases {};

// The dirty tree every format is shown on: blanks, a TAB in a text, an LF
// file, a clean file, a name with the characters GitHub's properties
// escape, a last line without a line end (the tests ask for one), a
// binary file, and one that is missing.
const std::vector<TreeFile> formatTree = {
    {"a.txt", "ok\r\nx \r\n\ty\t\r\n"},
    {"b.txt", "p\nq \n"},
    {"c.txt", "c\r\n"},
    {"d%1,2:3.txt", "z \r\n"},
    {"bin.dat", nulBytes},
    {"e.txt", "one\r\ntwo"},
};
// The expected outputs follow this order, so moving a name means moving its lines in each of them.
// missing.txt has no entry in formatTree, which is what makes opening it fail.
const std::vector<std::string> formatNames = {"a.txt",   "b.txt", "c.txt",      "d%1,2:3.txt",
                                              "bin.dat", "e.txt", "missing.txt"};

// CR LF where no rule says, so that one tree shows every kind of finding.
std::vector<std::string> withNames(std::vector<std::string> options)
{
    // Without this option e.txt, whose last line "two" has no line end, would give no finding.
    options.push_back("--final-newline");
    options.push_back("--default-line-ends=crlf");
    // The names go last, after the caller's own options, so a test can append more file names to
    // the result.
    options.insert(options.end(), formatNames.begin(), formatNames.end());
    return options;
}

// The text and gnu formats report the file that cannot be opened here, on stderr. The github and
// json formats put the same error on stdout and leave stderr empty.
const std::string missingOnStderr = "randveeg-check: missing.txt: cannot open: No such file or directory\n";

// One object per line: the schema record, then for each file its findings or error followed by a
// "file" record, and last the summary. Columns start at 1 and end_column is exclusive: in "x " the
// blank is column 2, so the range is 2 to 3. A TAB counts as one column, so the last one of
// "\ty\t" is at 3. A missing final line end is an empty range, 4 to 4 after "two". Wrong line ends
// give one finding per file, at the first: b.txt has two LFs but one line-ends record.
const std::string jsonOfFormatTree =
    jsonSchemaRecord +
    "{\"file\":\"a.txt\",\"kind\":\"trailing-blanks\",\"line\":2,\"column\":2,\"end_column\":3,\"blanks\":1,\"text\":\"x \","
    "\"message\":\"1 trailing blank\"}\n"
    "{\"file\":\"a.txt\",\"kind\":\"trailing-blanks\",\"line\":3,\"column\":3,\"end_column\":4,\"blanks\":1,\"text\":\"\\ty\\t\","
    "\"message\":\"1 trailing blank\"}\n"
    "{\"file\":\"a.txt\",\"kind\":\"file\",\"status\":\"findings\",\"crlf\":3,\"lf\":0,\"cr\":0,\"findings\":2,"
    "\"blanks\":2}\n"
    "{\"file\":\"b.txt\",\"kind\":\"line-ends\",\"line\":1,\"column\":2,\"end_column\":3,\"found\":\"LF\",\"expected\":\"CR LF\","
    "\"message\":\"LF line end, CR LF expected (0 CR LF, 2 LF, 0 CR in the file)\"}\n"
    "{\"file\":\"b.txt\",\"kind\":\"trailing-blanks\",\"line\":2,\"column\":2,\"end_column\":3,\"blanks\":1,\"text\":\"q \","
    "\"message\":\"1 trailing blank\"}\n"
    "{\"file\":\"b.txt\",\"kind\":\"file\",\"status\":\"findings\",\"crlf\":0,\"lf\":2,\"cr\":0,\"findings\":2,"
    "\"blanks\":1}\n"
    "{\"file\":\"c.txt\",\"kind\":\"file\",\"status\":\"clean\",\"crlf\":1,\"lf\":0,\"cr\":0,\"findings\":0,"
    "\"blanks\":0}\n"
    "{\"file\":\"d%1,2:3.txt\",\"kind\":\"trailing-blanks\",\"line\":1,\"column\":2,\"end_column\":3,\"blanks\":1,\"text\":\"z \","
    "\"message\":\"1 trailing blank\"}\n"
    "{\"file\":\"d%1,2:3.txt\",\"kind\":\"file\",\"status\":\"findings\",\"crlf\":1,\"lf\":0,\"cr\":0,"
    "\"findings\":1,\"blanks\":1}\n"
    "{\"file\":\"bin.dat\",\"kind\":\"file\",\"status\":\"skipped\",\"why\":\"nul-byte\"}\n"
    "{\"file\":\"e.txt\",\"kind\":\"no-final-line-end\",\"line\":2,\"column\":4,\"end_column\":4,"
    "\"message\":\"no line end at the end of the file\"}\n"
    "{\"file\":\"e.txt\",\"kind\":\"file\",\"status\":\"findings\",\"crlf\":1,\"lf\":0,\"cr\":0,\"findings\":1,"
    "\"blanks\":0}\n"
    "{\"file\":\"missing.txt\",\"kind\":\"error\",\"message\":\"cannot open: No such file or directory\"}\n"
    "{\"file\":\"missing.txt\",\"kind\":\"file\",\"status\":\"error\",\"crlf\":0,\"lf\":0,\"cr\":0,\"findings\":0,"
    "\"blanks\":0}\n"
    "{\"kind\":\"summary\",\"files\":5,\"with_findings\":4,\"findings\":6,\"errors\":1,\"skipped\":1}\n";

// The exit status is 2 in each case although there are findings too, because missing.txt could not
// be checked and that outranks the 1 that findings alone give.
TEST_F(CheckFormatsE2e, EachFormatOfOneDirtyTree)
{
    // The five checked are a, b, c, d%1,2:3 and e; c.txt is clean, which leaves four. Findings are
    // 2 in a.txt, 2 in b.txt, 1 in d%1,2:3.txt and 1 in e.txt, so 6. bin.dat and missing.txt are
    // counted apart and not among the five.
    const std::string summary = "5 files checked, 4 with findings, 6 findings, 1 not checked, 1 skipped as binary\n";
    // Each row gives a description, the tree, the arguments, stdout, stderr and the status. In the
    // github rows "%" becomes %25, "," %2C and ":" %3A, so d%1,2:3.txt turns into
    // d%251%2C2%3A3.txt. Only the property is escaped that way: the comma in "LF line end, CR LF
    // expected" stays as it is.
    runCases({
        {"text, uncoloured into a pipe",
         formatTree,
         withNames({}),
         "a.txt:2: 1 trailing blank: x·\n"
         "a.txt:3: 1 trailing blank: \\ty→\n"
         "b.txt:1: LF line end, CR LF expected (0 CR LF, 2 LF, 0 CR in the file)\n"
         "b.txt:2: 1 trailing blank: q·\n"
         "d%1,2:3.txt:1: 1 trailing blank: z·\n"
         "e.txt:2: no line end at the end of the file\n" +
             summary,
         missingOnStderr,
         2},
        {"gnu",
         formatTree,
         withNames({"--format=gnu"}),
         "a.txt:2:2: 1 trailing blank\n"
         "a.txt:3:3: 1 trailing blank\n"
         "b.txt:1:2: LF line end, CR LF expected (0 CR LF, 2 LF, 0 CR in the file)\n"
         "b.txt:2:2: 1 trailing blank\n"
         "d%1,2:3.txt:1:2: 1 trailing blank\n"
         "e.txt:2:4: no line end at the end of the file\n" +
             summary,
         missingOnStderr,
         2},
        {"github: errors on stdout, % , : escaped in the file property",
         formatTree,
         withNames({"--format=github"}),
         "::error file=a.txt,line=2,col=2,endColumn=3::1 trailing blank\n"
         "::error file=a.txt,line=3,col=3,endColumn=4::1 trailing blank\n"
         "::error file=b.txt,line=1,col=2,endColumn=3::LF line end, CR LF expected (0 CR LF, 2 LF, 0 CR in the file)\n"
         "::error file=b.txt,line=2,col=2,endColumn=3::1 trailing blank\n"
         "::error file=d%251%2C2%3A3.txt,line=1,col=2,endColumn=3::1 trailing blank\n"
         "::error file=e.txt,line=2,col=4,endColumn=4::no line end at the end of the file\n"
         "::error file=missing.txt::cannot open: No such file or directory\n" +
             summary,
         "",
         2},
        {"github at --github-level=notice: the findings' annotations, not the errors",
         formatTree,
         withNames({"--format=github", "--github-level=notice"}),
         "::notice file=a.txt,line=2,col=2,endColumn=3::1 trailing blank\n"
         "::notice file=a.txt,line=3,col=3,endColumn=4::1 trailing blank\n"
         "::notice file=b.txt,line=1,col=2,endColumn=3::LF line end, CR LF expected (0 CR LF, 2 LF, 0 CR in the file)\n"
         "::notice file=b.txt,line=2,col=2,endColumn=3::1 trailing blank\n"
         "::notice file=d%251%2C2%3A3.txt,line=1,col=2,endColumn=3::1 trailing blank\n"
         "::notice file=e.txt,line=2,col=4,endColumn=4::no line end at the end of the file\n"
         "::error file=missing.txt::cannot open: No such file or directory\n" +
             summary,
         "",
         2},
        {"json: every kind of object, errors on stdout", formatTree, withNames({"--format=json"}), jsonOfFormatTree,
         "", 2},
    });
}

// Columns count characters, not bytes, and each invalid byte counts as one: in "b\xff\xc3 " the
// blank is at 4. The two bytes of U+009B are one character, so the blank after "a", U+009B, "1"
// and "m" is at 5, not 6.
TEST_F(CheckFormatsE2e, JsonEscapesAndCarriesBytesThatAreNotUtf8)
{
    // The base64 fields stand beside "file" or "text" only where the bytes are not valid UTF-8,
    // since U+FFFD alone would lose them; a name with just a control byte or a quote has none.
    // "bad\xffname.txt" encodes to YmFk/25hbWUudHh0. With --quiet there is no summary record at
    // the end. The literal "\x9B" is split from "1m" because a hex escape would otherwise take in
    // the digit 1.
    runCases({
        {"quotes, backslashes and control bytes escaped; invalid bytes as U+FFFD and base64",
         {{"bad\xffname.txt", "b\xff\xc3 \r\n"},
          {"esc\x1bq\"b\\.txt", "say \"hi\"\\\x01\x7f\b\f \r\n"},
          {"new\nline.txt", "ok\r\n"}},
         {"--format=json", "--quiet"},
         jsonSchemaRecord +
         "{\"file\":\"bad\xef\xbf\xbdname.txt\",\"file_base64\":\"YmFk/25hbWUudHh0\",\"kind\":\"trailing-blanks\","
         "\"line\":1,\"column\":4,\"end_column\":5,\"blanks\":1,\"text\":\"b\xef\xbf\xbd\xef\xbf\xbd \",\"text_base64\":\"Yv/DIA==\","
         "\"message\":\"1 trailing blank\"}\n"
         "{\"file\":\"bad\xef\xbf\xbdname.txt\",\"file_base64\":\"YmFk/25hbWUudHh0\",\"kind\":\"file\","
         "\"status\":\"findings\",\"crlf\":1,\"lf\":0,\"cr\":0,\"findings\":1,\"blanks\":1}\n"
         "{\"file\":\"esc\\u001bq\\\"b\\\\.txt\",\"kind\":\"trailing-blanks\",\"line\":1,\"column\":14,"
         "\"end_column\":15,\"blanks\":1,"
         "\"text\":\"say \\\"hi\\\"\\\\\\u0001\\u007f\\b\\f \",\"message\":\"1 trailing blank\"}\n"
         "{\"file\":\"esc\\u001bq\\\"b\\\\.txt\",\"kind\":\"file\",\"status\":\"findings\",\"crlf\":1,\"lf\":0,"
         "\"cr\":0,\"findings\":1,\"blanks\":1}\n"
         "{\"file\":\"new\\nline.txt\",\"kind\":\"file\",\"status\":\"clean\",\"crlf\":1,\"lf\":0,\"cr\":0,"
         "\"findings\":0,\"blanks\":0}\n",
         "",
         1},
        {"a C1 control (U+009B, which a terminal takes as CSI) escaped",
         {{"c1.txt", "a\xC2\x9B" "1m \r\n"}},
         {"--format=json", "--quiet"},
         jsonSchemaRecord +
         "{\"file\":\"c1.txt\",\"kind\":\"trailing-blanks\",\"line\":1,\"column\":5,\"end_column\":6,\"blanks\":1,\"text\":\"a\\u009b1m \","
         "\"message\":\"1 trailing blank\"}\n"
         "{\"file\":\"c1.txt\",\"kind\":\"file\",\"status\":\"findings\",\"crlf\":1,\"lf\":0,\"cr\":0,"
         "\"findings\":1,\"blanks\":1}\n",
         "",
         1},
    });
}

// Each line that a strict JSON parser accepts as one object: python3's,
// reading the bytes as strict UTF-8.
TEST_F(CheckFormatsE2e, JsonLinesParse)
{
    // Running an empty program first tells a missing interpreter from a parse failure, which would
    // also show as a nonzero status.
    if (runTool({"python3", "-c", "pass"}) != 0) GTEST_SKIP() << "no python3 to parse JSON with";
    std::vector<TreeFile> files = formatTree;
    files.push_back({"bad\xffname.txt", "b\xff\xc3 \r\n"});
    files.push_back({"esc\x1bq\"b\\.txt", "say \"hi\"\\\x01\x7f\b\f \r\n"});
    // A line of 20000 characters before its blank, and 200 clean lines after it, take the parser
    // beyond the short records of the other files.
    files.push_back({"long.txt", std::string(20000, 'y') + " \r\n" + repeated("z\r\n", 200)});
    plant(files);
    std::vector<std::string> arguments = withNames({"--format=json"});
    // These three are not in formatNames, so they must be named here or the run would pass over
    // them.
    arguments.insert(arguments.end(), {"bad\xffname.txt", "esc\x1bq\"b\\.txt", "long.txt"});
    const ProgramResult r = check(arguments);
    // missing.txt, which withNames includes, makes this 2; its error is a JSON record, so stderr
    // stays empty.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "");
    // An assertion that ends the test, because back() on an empty string is undefined.
    ASSERT_FALSE(r.out.empty());
    // The parser drops what follows the last "\n" when it splits. Were the final record not ended
    // by one, it would be dropped unread and the test would pass without looking at it.
    ASSERT_EQ(r.out.back(), '\n');
    // Going through a file hands the parser the exact bytes, with no shell or text decoding in
    // between.
    write("out.jsonl", r.out);
    // Opened as bytes and split on "\n" only, so each line is decoded by itself. Invalid UTF-8 or
    // invalid JSON raises an exception, which ends python3 with a nonzero status, and a value that
    // is not an object exits with 1.
    const char* parser =
        "import json, sys\n"
        "for line in open(sys.argv[1], 'rb').read().split(b'\\n')[:-1]:\n"
        "    if not isinstance(json.loads(line.decode('utf-8')), dict): sys.exit(1)\n";
    // With -c, sys.argv[0] is "-c" itself, so the path arrives as sys.argv[1]. The failure message
    // shows at most the first 2000 bytes, as long.txt alone is far bigger.
    EXPECT_EQ(runTool({"python3", "-c", parser, path("out.jsonl")}), 0) << r.out.substr(0, 2000);
}

TEST_F(CheckFormatsE2e, RandveegFormatIsWhatRandveegPrintsForEachFile)
{
    plant(formatTree);
    // Adds to the tree planted just before: an empty file, one that mixes CR LF, LF and CR, and
    // fewLineEnds.
    plant({{"empty.txt", ""}, {"mixed.txt", "a\r\nb \nc\rd \r\n"}, {"few.txt", fewLineEnds}});
    const std::vector<std::string> names = {"a.txt", "b.txt", "c.txt", "empty.txt", "mixed.txt", "bin.dat", "few.txt"};
    std::string expected;
    for (const std::string& name : names) {
        // One run per name, joined in the order of names, is the text that a single run over all
        // the names has to equal.
        const ProgramResult one = plain({name});
        // A run that never started or that died by a signal would give a short expected text, so
        // either ends the test here.
        ASSERT_EQ(one.setupFailure, "");
        ASSERT_EQ(one.signal, 0) << name;
        expected += one.out;
    }
    // Guards against comparing nothing with nothing, which would pass if both programs printed no
    // output.
    ASSERT_FALSE(expected.empty());
    std::vector<std::string> arguments = {"--format=randveeg"};
    arguments.insert(arguments.end(), names.begin(), names.end());
    expectRun(check(arguments), expected, "", 1);

    // Clean files only: status 0, and no summary even so.
    const ProgramResult clean = plain({"c.txt"});
    // The same name given twice must print its part twice: repeated arguments are not merged.
    expectRun(check({"--format=randveeg", "c.txt", "c.txt"}), clean.out + clean.out, "", 0);
}

// Show that patterns resolved on many workers at once each find their own
// one file, as randveeg finds it: every worker's search is its own.
TEST_F(CheckFormatsE2e, RandveegFormatResolvesPatternsOnManyWorkersAtOnce)
{
    // Patterns and expected texts grow together, one of each per directory, so the expected order
    // is that of the arguments: d0, d1, d2 up to d47. A bytewise sort would put d10 before d2, and
    // the order in which 16 workers finish may be any.
    std::vector<std::string> patterns;
    std::string expected;
    for (int d = 0; d < 48; ++d) {
        const std::string directory = "d" + std::to_string(d);
        // The one match among many entries, so that the searches overlap.
        std::vector<TreeFile> files = {{directory + "/match.txt", "m \r\n"}};
        // Names ending in .dat never match m*.txt. With the match each directory holds 41 files,
        // 1968 over the 48 directories.
        for (int other = 0; other < 40; ++other)
            files.push_back({directory + "/other" + std::to_string(other) + ".dat", "o\r\n"});
        plant(files);
        patterns.push_back(directory + "/m*.txt");
        // Asked for one pattern at a time, so the expected text does not depend on several
        // searches running together.
        const ProgramResult one = plain({patterns.back()});
        ASSERT_EQ(one.setupFailure, "");
        expected += one.out;
    }
    // The last directory's match has to be in the expected text; otherwise the patterns found
    // nothing and the comparison below would prove little.
    ASSERT_NE(expected.find("d47/match.txt"), std::string::npos);
    // 48 patterns for 16 jobs, so each worker has several to take on average.
    std::vector<std::string> arguments = {"--format=randveeg", "--jobs=16"};
    arguments.insert(arguments.end(), patterns.begin(), patterns.end());
    expectRun(check(arguments), expected, "", 1);
}

// --color: what each setting gives, into a pipe and on a terminal.
std::string magenta(const std::string& s)
{
    return "\x1b[35m" + s + "\x1b[0m";
}
// Used for line numbers; the trailing 0 sequence resets the colour, so the ":" after the number is
// plain.
std::string green(const std::string& s)
{
    return "\x1b[32m" + s + "\x1b[0m";
}
// 41 sets the background, where 35 and 32 above set the foreground. It wraps the visible signs for
// the trailing blanks.
std::string onRed(const std::string& s)
{
    return "\x1b[41m" + s + "\x1b[0m";
}

// A pseudo-terminal in raw mode, so that what is written to it arrives
// unchanged; its slave end is the child's standard output.
struct Terminal {
    // -1 stands for "not open" in both descriptors, and the destructor relies on it.
    int master = -1;
    // Whoever closes this early must set it back to -1, or the destructor closes the number a
    // second time, by then perhaps another file's.
    int slave = -1;
    // Returns false at the first step that fails and leaves what is already open to the
    // destructor, so a caller has nothing to undo.
    bool open()
    {
        // O_NOCTTY keeps the terminal from becoming the test's controlling one. O_CLOEXEC keeps
        // this descriptor from staying open in programs the test executes.
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        // Both calls must come before the slave is opened: a slave that is still locked cannot be
        // opened.
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
        // ptsname returns a static buffer that a later call may overwrite, so the name is used at
        // once.
        const char* name = ptsname(master);
        if (name == nullptr) return false;
        // The "::" is needed, as this member function's own name hides the system call.
        slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios mode{};
        if (slave < 0 || tcgetattr(slave, &mode) != 0) return false;
        // Raw mode turns output processing off. With it on, each "\n" would arrive as "\r\n" and
        // the exact comparison would fail.
        cfmakeraw(&mode);
        // Set here, before any program has the slave, so that no output passes through in the old
        // mode.
        return tcsetattr(slave, TCSANOW, &mode) == 0;
    }
    ~Terminal()
    {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
};

// Runs the program with its stdout on a terminal; what it wrote there is
// put in the result's out.
ProgramResult runOnTerminal(const std::vector<std::string>& arguments, ProgramOptions options, bool* opened)
{
    Terminal terminal;
    *opened = terminal.open();
    // The result is empty in this case and says nothing about the program; the caller has to look
    // at *opened first.
    if (!*opened) return {};
    // options is a copy, so the caller's keep their own stdoutFd.
    options.stdoutFd = terminal.slave;
    RunningProgram running = startProgram(arguments, options);
    // Reading the master reports the end only when no slave descriptor is open. If the test kept
    // its own, the loop below would go on until the deadline even after the program had exited. It
    // must come after the start, which needs the descriptor.
    close(terminal.slave);
    // Tells the destructor that this end is closed already.
    terminal.slave = -1;
    // The terminal's buffer is small: read it while the program writes.
    std::string shown;
    // Bounds the reading, so a program that keeps the terminal open cannot hold the test for ever.
    const double deadline = secondsNow() + options.timeoutSeconds;
    char chunk[4096];
    while (secondsNow() < deadline) {
        pollfd ready = {terminal.master, POLLIN, 0};
        // Waits at most 100 ms, so the deadline is looked at again even when nothing arrives; an
        // interrupted poll also just goes round. A hang-up is reported without being asked for,
        // which lets the read below see the end.
        if (poll(&ready, 1, 100) <= 0) continue;
        const ssize_t got = read(terminal.master, chunk, sizeof chunk);
        if (got > 0) {
            shown.append(chunk, static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EIO: the program has closed it
        }
    }
    ProgramResult r = finishProgram(&running, options.timeoutSeconds);
    // stdout went to the terminal, so the text gathered above is the program's output; stderr and
    // the status stay as finishProgram gave them.
    r.out = shown;
    return r;
}

TEST_F(CheckFormatsE2e, ColourWhereItIsWanted)
{
    plant({{"a.txt", "ok\r\nx \r\n  \r\n"}, {"b.txt", "p\n"}, {"bin.dat", nulBytes}});
    const std::vector<std::string> names = {"--default-line-ends=crlf", "a.txt", "b.txt", "bin.dat"};
    const std::string plainText =
        "a.txt:2: 1 trailing blank: x·\n"
        "a.txt:3: 2 trailing blanks: ··\n"
        "b.txt:1: LF line end, CR LF expected (0 CR LF, 1 LF, 0 CR in the file)\n"
        "2 files checked, 2 with findings, 3 findings, 1 skipped as binary\n";
    // Only the name, the line number and the blanks are coloured: the "x" before a blank, the
    // separators and the summary are plain. Two blanks in a row share one colour sequence.
    const std::string coloured = magenta("a.txt") + ":" + green("2") + ": 1 trailing blank: x" + onRed("·") + "\n" +
                                 magenta("a.txt") + ":" + green("3") + ": 2 trailing blanks: " + onRed("··") + "\n" +
                                 magenta("b.txt") + ":" + green("1") +
                                 ": LF line end, CR LF expected (0 CR LF, 1 LF, 0 CR in the file)\n" +
                                 "2 files checked, 2 with findings, 3 findings, 1 skipped as binary\n";
    const std::string gnu =
        "a.txt:2:2: 1 trailing blank\n"
        "a.txt:3:1: 2 trailing blanks\n"
        "b.txt:1:2: LF line end, CR LF expected (0 CR LF, 1 LF, 0 CR in the file)\n"
        "2 files checked, 2 with findings, 3 findings, 1 skipped as binary\n";
    // out is a reference, so the strings it names must outlive the table; they are locals declared
    // above it in the same test.
    struct ColourCase {
        const char* what;
        std::vector<std::string> options;
        std::vector<std::string> environment;
        bool onTerminal;
        const std::string& out;
    };
    // An option beats the environment, and an empty NO_COLOR counts as not set. The seven pipe
    // cases stand before the five terminal ones, so they have all run by the time a system without
    // pseudo-terminals skips the rest.
    const ColourCase cases[] = {
        {"auto into a pipe", {}, {}, false, plainText},
        {"always into a pipe", {"--color=always"}, {}, false, coloured},
        {"bare --color is always", {"--color"}, {}, false, coloured},
        {"--colour too", {"--colour=always"}, {}, false, coloured},
        {"always wins over NO_COLOR", {"--color=always"}, {"NO_COLOR=1"}, false, coloured},
        {"never into a pipe", {"--color=never"}, {}, false, plainText},
        {"gnu is never coloured", {"--format=gnu", "--color=always"}, {}, false, gnu},
        {"auto on a terminal", {}, {}, true, coloured},
        {"auto on a terminal with NO_COLOR", {}, {"NO_COLOR=1"}, true, plainText},
        {"auto on a terminal with an empty NO_COLOR", {}, {"NO_COLOR="}, true, coloured},
        {"auto on a dumb terminal", {}, {"TERM=dumb"}, true, plainText},
        {"never on a terminal", {"--color=never"}, {}, true, plainText},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), names.begin(), names.end());
        ProgramResult r;
        if (c.onTerminal) {
            bool opened = false;
            r = runOnTerminal(arguments, checkOptions(c.environment), &opened);
            // Leaves the whole test, not just this case.
            if (!opened) GTEST_SKIP() << "no pseudo-terminal";
        } else {
            r = check(arguments, c.environment);
        }
        // Findings without errors, so the status is 1 throughout, whatever the colour or format.
        expectRun(r, c.out, "", 1);
    }
}


TEST_F(CheckFormatsE2e, DutchMessagesUnderADutchLocale)
{
    plant(formatTree);
    // LANG provides UTF-8 for the signs and accented letters, while LANGUAGE asks for Dutch.
    const std::vector<std::string> dutch = {"LANG=C.UTF-8", "LANGUAGE=nl"};
    // d%1,2:3.txt and missing.txt are left out, so the counts differ from the English ones: 4
    // checked, 3 with findings, 5 findings (2 in a.txt, 2 in b.txt, 1 in e.txt), and the status is
    // 1, not 2.
    expectRun(check({"--final-newline", "--default-line-ends=crlf", "a.txt", "b.txt", "c.txt", "bin.dat", "e.txt"}, dutch),
              "a.txt:2: 1 blanco teken vóór het regeleinde: x·\n"
              "a.txt:3: 1 blanco teken vóór het regeleinde: \\ty→\n"
              "b.txt:1: regeleinde LF, CR LF verwacht (0 CR LF, 2 LF, 0 CR in het bestand)\n"
              "b.txt:2: 1 blanco teken vóór het regeleinde: q·\n"
              "e.txt:2: geen regeleinde aan het eind van het bestand\n"
              "4 bestanden gecontroleerd, 3 met bevindingen, 5 bevindingen, 1 overgeslagen als binair bestand\n",
              "", 1);
    // A count of one takes the singular "bestand", where the run above has "bestanden"; zero takes
    // the plural "bevindingen".
    expectRun(check({"--format=gnu", "c.txt"}, dutch), "1 bestand gecontroleerd, 0 met bevindingen, 0 bevindingen\n",
              "", 0);
    // A usage error gives status 2 and prints nothing on stdout, not even a summary.
    expectRun(check({"--bogus"}, dutch), "",
              "randveeg-check: onbekende optie '--bogus'\nTyp 'randveeg-check --help' voor meer informatie.\n", 2);
    // The system's own text for the error is the C library's affair.
    const ProgramResult missing = check({"missing.txt"}, dutch);
    // Compares only up to the last colon, as what follows is the system's text; the whole output
    // is shown if it fails.
    EXPECT_TRUE(missing.err.starts_with("randveeg-check: missing.txt: kan niet worden geopend: ")) << missing.err;
    // A file that cannot be opened is not counted as checked, so 0 files and 1 not checked; the
    // summary still appears.
    EXPECT_EQ(missing.out, "0 bestanden gecontroleerd, 0 met bevindingen, 0 bevindingen, 1 niet gecontroleerd\n");

    // For machines the messages stay English.
    expectRun(check(withNames({"--format=json"}), dutch), jsonOfFormatTree, "", 2);
    // So do the documents for CI services, but for what goes to standard
    // error.
    for (const char* format : {"--format=sarif", "--format=junit", "--format=checkstyle"})
        expectRun(check(withNames({format}), dutch), check(withNames({format})).out, "", 2);
    // This format leaves errors on stderr, and there they are in Dutch. Its stdout is compared
    // with that of a run without the Dutch environment, so the document's own content need not be
    // repeated here.
    expectRun(check(withNames({"--format=codequality"}), dutch), check(withNames({"--format=codequality"})).out,
              "randveeg-check: missing.txt: kan niet worden geopend: Bestand of map bestaat niet\n", 2);
}

}  // namespace
