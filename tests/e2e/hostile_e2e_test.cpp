// The built binary against what nobody vetted: sizes past 4 GiB, special
// files, binary data, odd and over-long names, and a standard output that
// fails. Whatever comes, a run prints the empty line and one outcome, ends
// with status 0 by itself in bounded time, writes nothing to standard error
// and leaves the examined file as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../expected_output.h"
#include "program.h"

namespace {

using printed::mixedReport;
using printed::noBlanks;
using printed::rareReport;

std::string emptyFile(const std::string& name)
{
    return "\nFout: de grootte van het bestand `" + name + "' is 0 bytes.\n";
}

std::string notFound(const std::string& name)
{
    return "\nFout: bestand `" + name + "' niet gevonden.\n";
}

std::string cannotOpen(const std::string& name, const std::string& sys)
{
    return "\nFout: kan bronbestand `" + name + "' niet openen (" + sys + ").\n";
}

std::string badLength(const std::string& length, const std::string& name)
{
    return "\nFout: ongeldige lengte (" + length + " karakters) van bronbestand `" + name + "'.\n";
}

ProgramOptions inDirectory(const std::string& directory, double timeoutSeconds = 10)
{
    ProgramOptions options;
    options.directory = directory;
    options.timeoutSeconds = timeoutSeconds;
    return options;
}

// A run that ended by itself, with status 0, and wrote nothing elsewhere.
void expectCleanEnd(const ProgramResult& r)
{
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

// What a run must not change: the bytes (for files small enough to hold),
// the size, the modification time and the blocks a sparse file occupies.
struct FileState {
    std::string bytes;
    long long size = -1;
    long long mtimeNs = -1;
    long long blocks = -1;
    bool operator==(const FileState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const FileState& s)
{
    return out << s.bytes.size() << " bytes held, size " << s.size << ", mtime " << s.mtimeNs << " ns, "
               << s.blocks << " blocks";
}

FileState stateOf(const std::string& path)
{
    FileState s;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return s;
    s.size = st.st_size;
    s.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.blocks = st.st_blocks;
    if (S_ISREG(st.st_mode) && st.st_size < (64 << 20)) s.bytes = readFile(path);
    return s;
}

// Sets the modification time far in the past, so that any write by the run,
// however quick, would show.
void ageFile(const std::string& path)
{
    const timespec times[2] = {{978307200, 0}, {978307200, 0}};  // 2001-01-01
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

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
    if (cr != lf || cr != crlf) return mixedReport(name, std::to_string(cr), std::to_string(lf), std::to_string(crlf));
    const unsigned long long net = bytes.size() - 2 * crlf;
    if (net > 200 && net > 200 * crlf) return rareReport(name);
    return "";
}

std::string randomBytes(std::size_t count, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& b : bytes) b = static_cast<char>(generator() & 0xFF);
    return bytes;
}

std::string repeated(const std::string& piece, int times)
{
    std::string bytes;
    for (int i = 0; i < times; ++i) bytes += piece;
    return bytes;
}

struct ExitOfRun {
    std::string out;
    std::string err;
    int status = -1;
    int signal = 0;
    bool timedOut = false;
};

// Runs the binary with its standard output on the given descriptor (-1:
// closed), stderr on a pipe, optionally as the unprivileged user 65534 or
// with a limit on the size of the files it writes (in bytes, 0: none).
// The harness gives every run a pipe as stdout; these cases need another.
ExitOfRun runWithStdout(int stdoutFd, const std::vector<std::string>& arguments, const std::string& directory,
                        bool asNobody = false, double timeoutSeconds = 10, rlim_t fileSizeLimit = 0)
{
    int errPipe[2];
    if (pipe2(errPipe, O_CLOEXEC) != 0) std::abort();
    std::vector<char*> argv = {const_cast<char*>(RANDVEEG_BINARY)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) std::abort();
    if (pid == 0) {
        prepareChild(stdoutFd, errPipe[1]);
        const rlimit limit = {fileSizeLimit, fileSizeLimit};
        if (fileSizeLimit != 0 && setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(124);
        if (asNobody && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                         setresuid(65534, 65534, 65534) != 0))
            _exit(125);
        if (chdir(directory.c_str()) != 0) _exit(126);
        execv(RANDVEEG_BINARY, argv.data());
        _exit(127);
    }
    close(errPipe[1]);

    ExitOfRun result;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    pollfd fd = {errPipe[0], POLLIN, 0};
    char chunk[4096];
    for (;;) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const double left = timeoutSeconds - (static_cast<double>(now.tv_sec - start.tv_sec) +
                                              static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9);
        if (left <= 0) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        if (poll(&fd, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
        const ssize_t got = read(errPipe[0], chunk, sizeof chunk);
        if (got > 0) {
            result.err.append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    close(errPipe[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

class HostileE2e : public ::testing::Test {
protected:
    void SetUp() override { tree = makeTempDirectory(); }
    void TearDown() override { removeTree(tree); }
    std::string path(const std::string& name) const { return tree + "/" + name; }
    std::string tree;
};

// Show that the size is taken in 64 bits: sparse files of 4 GiB and of
// 4 GiB and 100 bytes, all NUL, have no line ends for their size and get
// the plausibility report. Taken modulo 4 GiB they would be empty, or 100
// bytes that pass.
TEST_F(HostileE2e, SparseFilesFromFourGibAreTooRareNotAPass)
{
    for (const unsigned long long size : {4294967296ull, 4294967296ull + 100}) {
        SCOPED_TRACE(std::to_string(size) + " bytes");
        const int fd = open(path("sparse").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
        close(fd);
        ageFile(path("sparse"));
        const FileState before = stateOf(path("sparse"));

        const ProgramResult r = runProgram({"sparse"}, inDirectory(tree, 240));
        expectCleanEnd(r);
        EXPECT_EQ(r.out, rareReport("sparse"));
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
        const ProgramResult r = runProgram({name}, inDirectory(tree, 10));
        expectCleanEnd(r);
        EXPECT_EQ(r.out, emptyFile(name));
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
    ASSERT_EQ(mkdir(path("dir").c_str(), 0755), 0);
    ASSERT_EQ(symlink("nowhere", path("dangling").c_str()), 0);
    ASSERT_EQ(symlink("loop", path("loop").c_str()), 0);
    ASSERT_EQ(symlink("dir", path("link-to-dir").c_str()), 0);
    writeFile(path("plain"), "a\r\n");
    const int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = path("sock");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    static_assert(EISDIR == 21 && ENXIO == 6, "the codes below are Linux errno values");
    const RefusedCase cases[] = {
        {"a directory exists but cannot be opened", "dir", cannotOpen("dir", "SYS0021")},
        {"a link to a directory likewise", "link-to-dir", cannotOpen("link-to-dir", "SYS0021")},
        {"a dangling symbolic link does not exist", "dangling", notFound("dangling")},
        {"a loop of symbolic links does not exist", "loop", notFound("loop")},
        {"a path through a regular file does not exist", "plain/x", notFound("plain/x")},
        {"a socket exists but cannot be opened", "sock", cannotOpen("sock", "SYS0006")},
        {"a pattern never matches a directory", "di?", notFound("di?")},
        {"a pattern never matches a socket", "so*", notFound("so*")},
        {"a pattern never matches a dangling link", "dang*", notFound("dang*")},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramResult r = runProgram({c.argument}, inDirectory(tree));
        expectCleanEnd(r);
        EXPECT_EQ(r.out, c.expected);
    }
    close(sock);
}

// Show that a file the user may not read gets the open message with the
// code of the refusal. Root reads everything, so under root the case runs
// as the unprivileged user 65534.
TEST_F(HostileE2e, FileWithoutReadPermission)
{
    writeFile(path("secret"), "geheim \r\n");
    ASSERT_EQ(chmod(path("secret").c_str(), 0), 0);
    ageFile(path("secret"));
    const FileState before = stateOf(path("secret"));
    static_assert(EACCES == 13, "the code below is the Linux errno value");

    if (geteuid() != 0) {
        const ProgramResult r = runProgram({"secret"}, inDirectory(tree));
        expectCleanEnd(r);
        EXPECT_EQ(r.out, cannotOpen("secret", "SYS0013"));
    } else {
        ASSERT_EQ(chmod(tree.c_str(), 0755), 0);  // the user must reach the name
        char outName[] = "/tmp/randveeg-out-XXXXXX";
        const int out = mkstemp(outName);
        ASSERT_GE(out, 0);
        const ExitOfRun r = runWithStdout(out, {"secret"}, tree, true);
        close(out);
        const std::string printed = readFile(outName);
        unlink(outName);
        if (r.status == 125 || r.status == 126 || r.status == 127)
            GTEST_SKIP() << "cannot run the binary as uid 65534 here (child status " << r.status
                         << "): its path must be searchable by that user";
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(printed, cannotOpen("secret", "SYS0013"));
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
        {"every byte value, four times", "all", allValues, mixedReport("all", "4", "4", "0")},
        {"random bytes", "random", random, expectedVerdict(random, "random")},
        {"this very program", "elf", elf, expectedVerdict(elf, "elf")},
        {"NUL-heavy text", "nul", nulHeavy, "\nRegel 2: -->\"ab \"<-- (1)\n\nEr staan mogelijk 1 onnodige tekens in: `nul'.\n"},
        {"64 KiB of NUL", "zeros", std::string(65536, '\0'), rareReport("zeros")},
        {"1,000 bytes of 0x1A", "eof1000", std::string(1000, '\x1a'), rareReport("eof1000")},
        {"150 bytes of 0x1A: one line of 149, no blanks", "eof150", std::string(150, '\x1a'), noBlanks("eof150")},
        {"one 0x1A: the file has no line at all", "eof1", "\x1a", noBlanks("eof1")},
    };
    for (const BinaryCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.expected, "") << "the case must not pass on to a scan whose output is unknown";
        writeFile(path(c.name), c.bytes);
        ageFile(path(c.name));
        const FileState before = stateOf(path(c.name));
        const ProgramResult r = runProgram({c.name}, inDirectory(tree));
        expectCleanEnd(r);
        EXPECT_EQ(r.out, c.expected);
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
        {"odd bytes, no such file", oddBytes, notFound(oddBytes)},
        {"259 odd bytes, no such file", padded(259), notFound(padded(259))},
        {"260 odd bytes", padded(260), badLength("260", padded(260))},
        {"100,000 odd bytes", padded(100000), badLength("100000", padded(100000))},
        {"260 bytes with a wildcard are refused before any search", padded(259) + "*",
         badLength("260", padded(259) + "*")},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramResult r = runProgram({c.argument}, inDirectory(tree));
        expectCleanEnd(r);
        EXPECT_EQ(r.out, c.expected);
    }
}

// Show that existing files with odd names are examined and named byte for
// byte, found as typed, through a pattern of odd bytes, and at 259 bytes.
TEST_F(HostileE2e, OddNamesOfExistingFilesArePrintedByteForByte)
{
    const std::string odd = oddBytes;  // no "/" and no NUL: a valid file name
    writeFile(path(odd), "x \r\n");
    ASSERT_EQ(mkdir(path("\xff\x80sub").c_str(), 0755), 0);
    const std::string nested = std::string("\xff\x80sub/") + "\xe2\x82\x01\n%n";
    writeFile(path(nested), "y\r\n");
    // 200 + "/" + 58 = 259 bytes, each part within a component's limit.
    const std::string longDirectory(200, '\xe9');
    const std::string longName = longDirectory + "/" + std::string(57, '\xc3') + "\n";
    ASSERT_EQ(longName.size(), 259u);
    ASSERT_EQ(mkdir(path(longDirectory).c_str(), 0755), 0);
    writeFile(path(longName), "z\t\r\n");

    const RefusedCase cases[] = {
        {"an odd name as typed", odd,
         "\nRegel 1: -->\"x \"<-- (1)\n\nEr staan mogelijk 1 onnodige tekens in: `" + odd + "'.\n"},
        {"an odd pattern behind an odd prefix", "\xff\x80sub/\xe2*", noBlanks(nested)},
        {"a name of 259 bytes", longName,
         "\nRegel 1: -->\"z\t\"<-- (1)\n\nEr staan mogelijk 1 onnodige tekens in: `" + longName + "'.\n"},
    };
    for (const std::string& name : {odd, nested, longName}) ageFile(path(name));
    const FileState before[] = {stateOf(path(odd)), stateOf(path(nested)), stateOf(path(longName))};
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramResult r = runProgram({c.argument}, inDirectory(tree));
        expectCleanEnd(r);
        EXPECT_EQ(r.out, c.expected);
    }
    EXPECT_EQ(stateOf(path(odd)), before[0]);
    EXPECT_EQ(stateOf(path(nested)), before[1]);
    EXPECT_EQ(stateOf(path(longName)), before[2]);
}

// The report of lines 1 to k of "x \r\n" each, then lines of "y  \r\n"
// up to line n, and the summary.
std::string reportOf(int k, int n, const std::string& name)
{
    std::string out = "\n";
    unsigned long total = 0;
    for (int i = 1; i <= n; ++i) {
        const bool first = i <= k;
        out += "Regel " + std::to_string(i) + ": -->\"" + (first ? "x " : "y  ") + "\"<-- (" + (first ? "1" : "2") + ")\n";
        total += first ? 1 : 2;
    }
    return out + "\nEr staan mogelijk " + std::to_string(total) + " onnodige tekens in: `" + name + "'.\n";
}

// Waits until the run has filled its output pipe, that is until it stands
// blocked in a write with the rest of the file still unread.
bool waitForFullPipe(int readFd)
{
    const int capacity = fcntl(readFd, F_GETPIPE_SZ);
    for (int tries = 0; tries < 2000 && capacity > 0; ++tries) {
        int queued = 0;
        if (ioctl(readFd, FIONREAD, &queued) == 0 && queued >= capacity) return true;
        const timespec pause = {0, 5000000};
        nanosleep(&pause, nullptr);
    }
    return false;
}

// Show that a file that another process changes during the scan still gives
// one outcome. Linux cannot deny writers while the stream is open, so the
// scan reads the file as it now stands: cut to nothing, the scan ends with
// the lines it had read; grown, it reports the new lines too.
TEST_F(HostileE2e, FileThatChangesDuringTheScan)
{
    const int lines = 200000;  // a report far larger than the pipe and the output buffer
    for (const bool grow : {false, true}) {
        SCOPED_TRACE(grow ? "grown" : "cut to nothing");
        writeFile(path("changing"), repeated("x \r\n", lines));
        RunningProgram running = startProgram({"changing"}, inDirectory(tree));
        ASSERT_TRUE(waitForFullPipe(running.outFd)) << "the run never filled its output pipe";
        if (grow) {
            const int fd = open(path("changing").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            const std::string more = repeated("y  \r\n", 10);
            ASSERT_EQ(write(fd, more.data(), more.size()), static_cast<ssize_t>(more.size()));
            close(fd);
        } else {
            ASSERT_EQ(truncate(path("changing").c_str(), 0), 0);
        }
        const ProgramResult r = finishProgram(&running, 30);
        expectCleanEnd(r);
        if (grow) {
            EXPECT_EQ(r.out, reportOf(lines, lines + 10, "changing"));
            continue;
        }
        // Lines up to wherever the scan had read: its summary says how many.
        const std::size_t at = r.out.rfind("mogelijk ");
        ASSERT_NE(at, std::string::npos) << r.out.substr(r.out.size() > 200 ? r.out.size() - 200 : 0);
        const int k = std::atoi(r.out.c_str() + at + 9);
        EXPECT_GT(k, 0);
        EXPECT_LT(k, lines);
        EXPECT_EQ(r.out, reportOf(k, k, "changing"));
    }
}

struct OutputCase {
    const char* what;
    const char* file;
    const char* reportLine;  // every line of the file gets this report line
    unsigned long lines;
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
    writeFile(path("short"), "a \r\n");
    writeFile(path("long"), repeated("x \r\n", 20000));  // about 500 KB of report lines
    const OutputCase files[] = {{"short outcome", "short", "a ", 1}, {"long report", "long", "x ", 20000}};
    for (const OutputCase& f : files) {
        ageFile(path(f.file));
        const FileState before = stateOf(path(f.file));
        {
            SCOPED_TRACE(std::string(f.what) + " on /dev/full");
            const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
            ASSERT_GE(full, 0);
            const ExitOfRun r = runWithStdout(full, {f.file}, tree);
            close(full);
            EXPECT_FALSE(r.timedOut);
            EXPECT_EQ(r.signal, 0);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
        }
        {
            SCOPED_TRACE(std::string(f.what) + " on a pipe without reader");
            int unread[2];
            ASSERT_EQ(pipe2(unread, O_CLOEXEC), 0);
            close(unread[0]);
            const ExitOfRun r = runWithStdout(unread[1], {f.file}, tree);
            close(unread[1]);
            EXPECT_FALSE(r.timedOut);
            EXPECT_EQ(r.signal, 0);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
        }
        {
            SCOPED_TRACE(std::string(f.what) + " in a file past the size limit");
            constexpr rlim_t limit = 4096;
            const std::string outName = path("out");
            const int out = open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            ASSERT_GE(out, 0);
            const ExitOfRun r = runWithStdout(out, {f.file}, tree, false, 10, limit);
            close(out);
            EXPECT_FALSE(r.timedOut);
            EXPECT_EQ(r.signal, 0);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            const std::string whole = printed::uniformReport(f.file, f.reportLine, f.lines);
            EXPECT_EQ(readFile(outName), whole.substr(0, limit)) << "what fits is the start of the output";
        }
        {
            SCOPED_TRACE(std::string(f.what) + " with standard output closed");
            const ExitOfRun r = runWithStdout(-1, {f.file}, tree);
            EXPECT_FALSE(r.timedOut);
            EXPECT_EQ(r.signal, 0);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
        }
        EXPECT_EQ(stateOf(path(f.file)), before) << f.file;
    }
}

}  // namespace
