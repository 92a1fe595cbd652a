// The built binary against what nobody vetted: sizes past 4 GiB, special
// files, binary data, odd and over-long names, and a standard output that
// fails. Whatever comes, a run prints the empty line and one outcome, ends
// with status 0 by itself in bounded time, writes nothing to standard error
// and leaves the examined file as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/program.h"
#include "tests/expected_output.h"

namespace {

using expected::badLength;
using expected::emptyFile;
using expected::mixedReport;
using expected::noBlanks;
using expected::notFound;
using expected::openFailed;
using expected::rareReport;
using expected::report;

// The census's counts and verdicts, counted plainly, to know which report a
// binary file must get. Empty when the file passes on to the scan.
std::string expectedVerdict(const std::string& bytes, const std::string& name)
{
    unsigned long long cr = 0, lf = 0, crlf = 0;
    char previous = 0;
    for (const char b : bytes) {
        if (b == '\r') ++cr;
        if (b == '\n') {
            ++lf;
            if (previous == '\r') ++crlf;
        }
        previous = b;
    }
    if (cr != lf || cr != crlf)
        return printed(mixedReport(name, std::to_string(cr), std::to_string(lf), std::to_string(crlf)));
    const unsigned long long net = bytes.size() - 2 * crlf;
    if (net > 200 && net > 200 * crlf) return printed(rareReport(name));
    return "";
}

std::string randomBytes(std::size_t count, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& b : bytes) b = static_cast<char>(generator() & 0xFF);
    return bytes;
}

using HostileE2e = E2eTree;

// Show that the size is taken in 64 bits: sparse files of 4 GiB and of
// 4 GiB and 100 bytes, all NUL, have no line ends for their size and get
// the plausibility report. Taken modulo 4 GiB they would be empty, or 100
// bytes that pass.
TEST_F(HostileE2e, SparseFilesFromFourGibAreTooRareNotAPass)
{
    for (const unsigned long long size : {4294967296ull, 4294967296ull + 100}) {
        SCOPED_TRACE(std::to_string(size) + " bytes");
        makeSparseFile(path("sparse"), size);
        ageFile(path("sparse"));
        const FileState before = stateOf(path("sparse"));

        expectOutcome(run({"sparse"}, inTree(240)), printed(rareReport("sparse")));
        EXPECT_EQ(stateOf(path("sparse")), before);
    }
}

// Show that files that are not regular count as 0 bytes and are refused at
// once, without a read that could wait for ever: a FIFO with and without a
// writer, character devices, and a FIFO reached through a symbolic link.
TEST_F(HostileE2e, SpecialFilesAreEmptyAtOnce)
{
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(path("held-fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink("held-fifo", path("link-to-fifo").c_str()), 0);
    // A writer that never writes: a read of this FIFO would block for good.
    const int writer = open(path("held-fifo").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);

    for (const std::string name : {"fifo", "held-fifo", "link-to-fifo", "/dev/null", "/dev/zero", "/dev/urandom"}) {
        SCOPED_TRACE(name);
        expectOutcome(run({name}, inTree(10)), printed(emptyFile(name)));
    }
    close(writer);
}

struct RefusedCase {
    const char* what;
    std::string argument;
    std::string expected;
};

// Show the entries that exist but cannot be examined, or seem to exist and
// do not: each gets its one message, nothing hangs.
TEST_F(HostileE2e, EntriesThatCannotBeExamined)
{
    makeDirectory("dir");
    ASSERT_EQ(symlink("nowhere", path("dangling").c_str()), 0);
    ASSERT_EQ(symlink("loop", path("loop").c_str()), 0);
    ASSERT_EQ(symlink("dir", path("link-to-dir").c_str()), 0);
    write("plain", "a\r\n");
    const int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = path("sock");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    static_assert(EISDIR == 21 && ENXIO == 6, "the codes of the refusals are Linux errno values");
    const RefusedCase cases[] = {
        {"a directory exists but cannot be opened", "dir", printed(openFailed("dir", EISDIR))},
        {"a link to a directory likewise", "link-to-dir", printed(openFailed("link-to-dir", EISDIR))},
        {"a dangling symbolic link does not exist", "dangling", printed(notFound("dangling"))},
        {"a loop of symbolic links does not exist", "loop", printed(notFound("loop"))},
        {"a path through a regular file does not exist", "plain/x", printed(notFound("plain/x"))},
        {"a socket exists but cannot be opened", "sock", printed(openFailed("sock", ENXIO))},
        {"a pattern never matches a directory", "di?", printed(notFound("di?"))},
        {"a pattern never matches a socket", "so*", printed(notFound("so*"))},
        {"a pattern never matches a dangling link", "dang*", printed(notFound("dang*"))},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        expectOutcome(run({c.argument}), c.expected);
    }
    close(sock);
}

// Show that a file the user may not read gets the open message with the
// code of the refusal. Root reads everything, so under root the case runs
// as the unprivileged user 65534.
TEST_F(HostileE2e, FileWithoutReadPermission)
{
    write("secret", "geheim \r\n");
    ASSERT_EQ(chmod(path("secret").c_str(), 0), 0);
    ageFile(path("secret"));
    const FileState before = stateOf(path("secret"));
    static_assert(EACCES == 13, "the code of the refusal is the Linux errno value");

    if (geteuid() != 0) {
        expectOutcome(run({"secret"}), printed(openFailed("secret", EACCES)));
    } else {
        ASSERT_EQ(chmod(tree.c_str(), 0755), 0);  // the user must reach the name
        // The output goes to a file: the pipes belong to the test's user.
        const TempTree outside;
        const int out = open(outside.path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(out, 0);
        ProgramOptions options = inTree(10);
        options.stdoutFd = out;
        options.asNobody = true;
        ProgramResult r = run({"secret"}, options);
        close(out);
        if (!r.setupFailure.empty())
            GTEST_SKIP() << "cannot run the binary as uid 65534 here (" << r.setupFailure
                         << "): its path must be searchable by that user";
        r.out = readFile(outside.path("out"));
        expectOutcome(r, printed(openFailed("secret", EACCES)));
    }
    EXPECT_EQ(stateOf(path("secret")), before);
}

struct BinaryCase {
    const char* what;
    std::string name;
    std::string bytes;
    std::string expected;  // everything printed
};

// Show that binary files get one of the verdict reports or a scan, never a
// crash, and are left as they were. Where the bytes are random or not ours,
// a plain count of them says which report is due.
TEST_F(HostileE2e, BinaryFilesGetAVerdictOrAScan)
{
    std::string everyByte;
    for (int b = 0; b < 256; ++b) everyByte += static_cast<char>(b);
    // 0x0D follows 0x0C and 0x0A follows 0x09: four of each, no pair.
    const std::string allValues = repeated(everyByte, 4);
    const std::string random = randomBytes(100000, 20261222);
    const std::string elf = readFile(RANDVEEG_BINARY);
    ASSERT_EQ(elf.substr(0, 4), "\x7f" "ELF");
    // Lines that start with NUL are counted and never reported; a NUL ends
    // a line's text, so "ab " before it is reported.
    const std::string nulHeavy = std::string(8, '\0') + "\r\n" + "ab " + std::string(4, '\0') + " \r\n" +
                                 std::string(150, '\0') + "\r\n" + std::string(1, '\0') + " \r\n";

    const BinaryCase cases[] = {
        {"every byte value, four times", "all", allValues, printed(mixedReport("all", "4", "4", "0"))},
        {"random bytes", "random", random, expectedVerdict(random, "random")},
        {"this very program", "elf", elf, expectedVerdict(elf, "elf")},
        {"NUL-heavy text", "nul", nulHeavy, printed(report({{2, "ab ", 1}}, "nul"))},
        {"64 KiB of NUL", "zeros", std::string(65536, '\0'), printed(rareReport("zeros"))},
        {"1,000 bytes of 0x1A", "eof1000", std::string(1000, '\x1a'), printed(rareReport("eof1000"))},
        {"150 bytes of 0x1A: one line of 149, no blanks", "eof150", std::string(150, '\x1a'),
         printed(noBlanks("eof150"))},
        {"one 0x1A: the file has no line at all", "eof1", "\x1a", printed(noBlanks("eof1"))},
    };
    for (const BinaryCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.expected, "") << "the case must not pass on to a scan whose output is unknown";
        write(c.name, c.bytes);
        ageFile(path(c.name));
        const FileState before = stateOf(path(c.name));
        expectOutcome(run({c.name}), c.expected);
        EXPECT_EQ(stateOf(path(c.name)), before);
    }
}

// Bytes a name can hold that a terminal or a format would make something
// of: control characters, a newline, an escape sequence, bytes from 0x80,
// invalid UTF-8 and printf conversions, which must reach the output as
// plain bytes.
const std::string oddBytes = std::string("\x01\x02\t\x1b[31m\x7f \n\r\x80\x9f\xa0\xff\xc3\x28\xe2\x82 %s%n%x%%\\'`\"");

std::string padded(std::size_t length)
{
    std::string name = oddBytes;
    while (name.size() < length) name += static_cast<char>(0x80 + name.size() % 0x80);
    return name.substr(0, length);
}

// Show that arguments of any length and content are quoted byte for byte:
// 259 bytes are the longest name that is looked up, 260 and 100,000 bytes
// are refused whole with their length.
TEST_F(HostileE2e, OddAndLongArgumentsArePrintedByteForByte)
{
    const RefusedCase cases[] = {
        {"odd bytes, no such file", oddBytes, printed(notFound(oddBytes))},
        {"259 odd bytes, no such file", padded(259), printed(notFound(padded(259)))},
        {"260 odd bytes", padded(260), printed(badLength(260, padded(260)))},
        {"100,000 odd bytes", padded(100000), printed(badLength(100000, padded(100000)))},
        {"260 bytes with a wildcard are refused before any search", padded(259) + "*",
         printed(badLength(260, padded(259) + "*"))},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        expectOutcome(run({c.argument}), c.expected);
    }
}

// Show that existing files with odd names are examined and named byte for
// byte, found as typed, through a pattern of odd bytes, and at 259 bytes.
TEST_F(HostileE2e, OddNamesOfExistingFilesArePrintedByteForByte)
{
    const std::string odd = oddBytes;  // no "/" and no NUL: a valid file name
    write(odd, "x \r\n");
    makeDirectory("\xff\x80sub");
    const std::string nested = std::string("\xff\x80sub/") + "\xe2\x82\x01\n%n";
    write(nested, "y\r\n");
    // 200 + "/" + 58 = 259 bytes, each part within a component's limit.
    const std::string longDirectory(200, '\xe9');
    const std::string longName = longDirectory + "/" + std::string(57, '\xc3') + "\n";
    ASSERT_EQ(longName.size(), 259u);
    makeDirectory(longDirectory);
    write(longName, "z\t\r\n");

    const RefusedCase cases[] = {
        {"an odd name as typed", odd, printed(report({{1, "x ", 1}}, odd))},
        {"an odd pattern behind an odd prefix", "\xff\x80sub/\xe2*", printed(noBlanks(nested))},
        {"a name of 259 bytes", longName, printed(report({{1, "z\t", 1}}, longName))},
    };
    for (const std::string& name : {odd, nested, longName}) ageFile(path(name));
    const FileState before[] = {stateOf(path(odd)), stateOf(path(nested)), stateOf(path(longName))};
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        expectOutcome(run({c.argument}), c.expected);
    }
    EXPECT_EQ(stateOf(path(odd)), before[0]);
    EXPECT_EQ(stateOf(path(nested)), before[1]);
    EXPECT_EQ(stateOf(path(longName)), before[2]);
}

// The report of lines 1 to k of "x \r\n" each, then lines of "y  \r\n"
// up to line n, and the summary.
std::string reportOf(unsigned long k, unsigned long n, const std::string& name)
{
    std::vector<expected::ReportedLine> lines;
    for (unsigned long i = 1; i <= n; ++i) lines.push_back(i <= k ? expected::ReportedLine{i, "x ", 1}
                                                                  : expected::ReportedLine{i, "y  ", 2});
    return printed(expected::report(lines, name));
}

// Show that a file that another process changes during the scan still gives
// one outcome. Linux cannot deny writers while the stream is open, so the
// scan reads the file as it now stands: cut to nothing, the scan ends with
// the lines it had read; grown, it reports the new lines too.
TEST_F(HostileE2e, FileThatChangesDuringTheScan)
{
    const unsigned long lines = 200000;  // a report far larger than the pipe and the output buffer
    for (const bool grow : {false, true}) {
        SCOPED_TRACE(grow ? "grown" : "cut to nothing");
        write("changing", repeated("x \r\n", lines));
        RunningProgram running = start({"changing"}, inTree(10));
        // Then it stands blocked in a write, with the rest of the file unread.
        ASSERT_TRUE(waitUntilPipeFull(running.outFd, 10)) << "the run never filled its output pipe";
        if (grow) {
            const int fd = open(path("changing").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            const std::string more = repeated("y  \r\n", 10);
            ASSERT_EQ(::write(fd, more.data(), more.size()), static_cast<ssize_t>(more.size()));
            close(fd);
        } else {
            ASSERT_EQ(truncate(path("changing").c_str(), 0), 0);
        }
        const ProgramResult r = finishProgram(&running, 30);
        if (grow) {
            expectOutcome(r, reportOf(lines, lines + 10, "changing"));
            continue;
        }
        expectCleanEnd(r);
        // Lines up to wherever the scan had read: its summary says how many.
        const std::size_t at = r.out.rfind(expected::blankTotalOpening);
        ASSERT_NE(at, std::string::npos) << r.out.substr(r.out.size() > 200 ? r.out.size() - 200 : 0);
        const long k = std::atol(r.out.c_str() + at + expected::blankTotalOpening.size());
        EXPECT_GT(k, 0);
        EXPECT_LT(k, static_cast<long>(lines));
        const unsigned long read = k > 0 ? static_cast<unsigned long>(k) : 0;
        expectSameOutput(r.out, reportOf(read, read, "changing"));
    }
}

struct OutputFile {
    const char* what;
    const char* file;
    const char* reportLine;  // every line of the file gets this report line
    unsigned long lines;
};

// A standard output that takes nothing of what is written, or not all.
struct FailingOutput {
    const char* what;
    int fd;  // for the run's stdout; stdoutClosed: none
    unsigned long long fileSizeLimit;  // 0: none
    std::string file;  // where the output lands, read after the run; empty: nowhere to look
};

// Show that a standard output that cannot be written changes nothing else
// and ends the run by no signal: on /dev/full (every write fails), on a pipe
// nobody reads (SIGPIPE would end it with status 141), in a file past the
// file size limit (SIGXFSZ would end it with 153; what fits is a start of
// the report), and closed altogether (the examined file may then get
// descriptor 1 and must still not be written). Each with a short outcome
// and with a report far beyond any buffer.
TEST_F(HostileE2e, StandardOutputThatCannotBeWritten)
{
    write("short", "a \r\n");
    write("long", repeated("x \r\n", 20000));  // about 500 KB of report lines
    const OutputFile files[] = {{"short outcome", "short", "a ", 1}, {"long report", "long", "x ", 20000}};

    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    int unread[2];
    ASSERT_EQ(pipe2(unread, O_CLOEXEC), 0);
    close(unread[0]);
    constexpr unsigned long long limit = 4096;
    const TempTree outside;  // apart from the examined files
    const std::string limited = outside.path("out");
    const int capped = open(limited.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(capped, 0);
    const FailingOutput outputs[] = {
        {"on /dev/full", full, 0, ""},
        {"on a pipe without reader", unread[1], 0, ""},
        {"in a file past the size limit", capped, limit, limited},
        {"with standard output closed", stdoutClosed, 0, ""},
    };

    for (const OutputFile& f : files) {
        ageFile(path(f.file));
        const FileState before = stateOf(path(f.file));
        for (const FailingOutput& o : outputs) {
            SCOPED_TRACE(std::string(f.what) + " " + o.what);
            if (o.fd >= 0 && !o.file.empty()) {
                ASSERT_EQ(ftruncate(o.fd, 0), 0);
                ASSERT_EQ(lseek(o.fd, 0, SEEK_SET), 0);
            }
            ProgramOptions options = inTree(10);
            options.stdoutFd = o.fd;
            options.fileSizeLimit = o.fileSizeLimit;
            expectCleanEnd(run({f.file}, options));
            if (!o.file.empty()) {
                const std::string whole = printed(expected::uniformReport(f.file, f.reportLine, f.lines));
                EXPECT_EQ(readFile(o.file), whole.substr(0, limit)) << "what fits is the start of the output";
            }
        }
        EXPECT_EQ(stateOf(path(f.file)), before) << f.file;
    }
    close(full);
    close(unread[1]);
    close(capped);
}

}  // namespace
