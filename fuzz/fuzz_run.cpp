// The whole run over the fake platform, with failures and breaks on demand.
//
// Input: three control bytes, then the fault and break schedule, then the
// file's bytes.
//   0: bits 0-2 the argument (see arguments below), bits 3-7 the most bytes
//      one read of the fake delivers (census and text stream alike);
//   1: from 0x80 on, (value - 0x80) * 4 filler units of 64 bytes, to push
//      the file's own bytes across read boundaries;
//   2: bits 0-1 the number of failing calls, bit 2 a break during a call,
//      bit 3 a break before a checkpoint, bits 4-5 the filler's kind, bit 6
//      the filler after the file's bytes instead of before them.
//   Each failing call: 3 bytes (operation, invocation, code); a break during
//   a call: 2 bytes (operation, invocation); a break before a checkpoint:
//   1 byte (checkpoint).
//
// What must hold, whatever the schedule:
//  - the output is the empty line and then exactly one outcome: the one of
//    the undisturbed run, the message of the failure that was met, a
//    summary after the report lines read before a failed stream read, or,
//    after a break, the report lines printed before it and nothing more;
//  - every acquisition is given back exactly once, in the order file or
//    stream, readBuffer, lineCopy, registration, and a closing message is
//    printed after all of it except the summary, which comes before the
//    registration is removed; a refusal of a pattern's search is told
//    before the search is closed;
//  - without a break during a call or a failure that counts, the output and
//    the checkpoints passed are exactly those of a model of the run;
//  - the run answers 0.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "checker/engine/break_handler.h"
#include "checker/engine/run_hold.h"
#include "checker/run.h"
#include "tests/fake/fake_platform.h"
#include "tests/reference_lines.h"

namespace {

void check(bool condition)
{
    if (!condition) std::abort();
}

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...)
{
    va_list values;
    va_start(values, pattern);
    va_list again;
    va_copy(again, values);
    const int length = std::vsnprintf(nullptr, 0, pattern, values);
    va_end(values);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), pattern, again);
    va_end(again);
    text.pop_back();
    return text;
}

// The operations the fake can fail or break in.
const char* const operations[] = {
    "DosFindFirst",
    "DosFindNext",
    "DosFindClose",
    "DosQueryPathInfo",
    "DosOpen",
    "DosQueryFileInfo",
    "DosRead",
    "DosClose",
    "DosSetFilePtr",
    "DosSetExceptionHandler",
    "DosUnsetExceptionHandler",
    "heapAllocZeroed",
    "heapFree",
    "messagePrint",
};
constexpr std::size_t operationCount = sizeof operations / sizeof operations[0];

// Every code but ERROR_INTERRUPT, which only a break brings.
const APIRET codes[] = {5, ERROR_NO_MORE_FILES, 2, 32, 110, 9999, 65537, 0xFFFFFFFFu};

struct Fault {
    std::string operation;
    int invocation;
    APIRET code;
};

// The argument of the run and the files around it.
enum class Argument {
    plain,
    plainInDirectory,
    pattern,
    patternInDirectory,
    severalMatches,
    missing,
    directory,
    help
};

struct Setting {
    const char* argument;
    const char* fileName;   // where the file's bytes live
    const char* sourceName; // what the argument resolves to
};

const Setting settings[] = {
    {"bron.txt", "bron.txt", "bron.txt"},
    {"map/bron.txt", "map/bron.txt", "map/bron.txt"},
    {"b*.txt", "bron.txt", "bron.txt"},
    {"map/b?on.txt", "map/bron.txt", "map/bron.txt"},
    {"*.txt", "bron.txt", "bron.txt"}, // and bron2.txt: several matches
    {"ontbreekt.txt", "bron.txt", "ontbreekt.txt"},
    {"map", "bron.txt", "map"},
    {"-?", "bron.txt", ""},
};

std::size_t readSizeFrom(unsigned v)
{
    static const std::size_t large[] = {4095, 4096, 4097, 16383, 16384, 16385, 65536, 0};
    return v < 24 ? v + 1 : large[v - 24];
}

// The census's reads of a file read whole: its blocks or less, and the read
// of 0 bytes at the end.
std::size_t censusReadsOf(std::size_t size, std::size_t readSize)
{
    const std::size_t block = readSize == 0 || readSize > censusBlockSize ? censusBlockSize : readSize;
    return (size + block - 1) / block + 1;
}

// Filler: plain lines, lines with one trailing space, or text without line ends.
std::string fillerUnit(unsigned kind)
{
    if (kind == 0) return std::string(62, 'a') + "\r\n";
    if (kind == 1) return std::string(61, 'a') + " \r\n";
    return std::string(64, 'a');
}

const std::string usageText = "Randveeg zoekt \x82"
                              "n toont mogelijk onnodige blanco tekens in een gevalideerd\n"
                              "ASCII-tekstbestand, zonder dit bestand aan te passen. Het gaat daarbij om\n"
                              "eventuele blanco tekens per regel, tussen het laatste niet-blanco teken en\n"
                              "het regeleinde.\n\nGebruik:\n\n   RANDVEEG.EXE <tekstbestand>\n\n"
                              "De bestandsvalidatie door Randveeg kan eveneens worden toegepast om een\n"
                              "onjuiste mix van regeleinde-tekens te detecteren.\n";

// The undisturbed run on the file: either a closing text (an error or a
// verdict report), or the scan's report lines and its summary.
struct Outcome {
    bool scanned;
    std::string text;   // when not scanned
    std::size_t prints; // messages the text is made of
    bool guarded;       // reached once the break handler is registered: a verdict report
    std::vector<std::string> reports;
    std::vector<unsigned long> counts;
    // For each break checkpoint the run passes, in order: the report lines
    // printed before it looks at the flag.
    std::vector<std::size_t> checkpoints;
    std::size_t censusCheckpoints; // of them, those before the scan
};

std::string summary(const std::string& name, const std::vector<unsigned long>& counts, std::size_t reported)
{
    unsigned long total = 0;
    for (std::size_t i = 0; i < reported; ++i) total += counts[i];
    if (total != 0) return format("\nEr staan mogelijk %lu onnodige tekens in: `%s'.\n", total, name.c_str());
    return format("Geen blanco tekens direct v\xA2\xA2r regeleindes gevonden in: `%s'.\n", name.c_str());
}

Outcome closing(const std::string& text, std::size_t prints, bool guarded = false,
                std::size_t checkpoints = 0)
{
    return Outcome{false,      text, prints, guarded, {}, {}, std::vector<std::size_t>(checkpoints, 0),
                   checkpoints};
}

// Counted and scanned from the line-end rules and the line rules, not with
// the checker's own kernels or reader.
Outcome undisturbedRun(const std::string& name, const std::string& bytes, std::size_t readSize)
{
    if (bytes.empty())
        return closing(format("Fout: de grootte van het bestand `%s' is 0 bytes.\n", name.c_str()), 1);
    // Two checkpoints per block read, the read of 0 bytes at the end included.
    const std::size_t censusCheckpoints = 2 * censusReadsOf(bytes.size(), readSize);
    const reference::LineEndCounts counts = reference::lineEndCounts(bytes);
    if (!reference::consistent(counts)) {
        return closing(
            format("Mogelijke gegevensfout in: `%s'.\n\n", name.c_str()) +
                "Dit bestand is mogelijk geen geldig ASCII-tekstbestand, of er komen meerdere\n"
                "types regeleindes in voor.\n\n" +
                format("Aantal keer '0D'x  : %lu\nAantal keer '0A'x  : %lu\nAantal keer '0D0A'x: %lu\n",
                       static_cast<unsigned long>(counts.cr), static_cast<unsigned long>(counts.lf),
                       static_cast<unsigned long>(counts.crlf)),
            6, true, censusCheckpoints);
    }
    if (reference::tooRare(bytes.size(), counts.crlf)) {
        return closing(format("Fout in `%s'.\n\n", name.c_str()) +
                           "Het aantal regeleinde-tekens is minder dan 0,5% van het netto totaal. Dit\n"
                           "bestand is mogelijk geen geldig ASCII-tekstbestand.\n",
                       3, true, censusCheckpoints + 1);
    }

    Outcome scan{true,
                 std::string(),
                 0,
                 true,
                 {},
                 {},
                 std::vector<std::size_t>(censusCheckpoints + 2, 0),
                 censusCheckpoints + 2};
    const auto* raw = reinterpret_cast<const unsigned char*>(bytes.data());
    unsigned long lineNumber = 0;
    for (const reference::Line& line : reference::textLines(raw, bytes.size(), reference::scanLimit)) {
        scan.checkpoints.push_back(scan.reports.size()); // the line is read
        ++lineNumber;
        if (line.text[0] == '\0') continue; // no text to judge
        const std::string text = reference::scannedText(line.text);
        const std::size_t blanks = reference::trailingBlanks(text);
        scan.checkpoints.push_back(scan.reports.size()); // its blanks are counted
        if (blanks == 0) continue;
        scan.reports.push_back(format("Regel %lu: -->\"%s\"<-- (%zu)\n", lineNumber, text.c_str(), blanks));
        scan.counts.push_back(blanks);
    }
    return scan;
}

std::string joined(const std::vector<std::string>& parts, std::size_t count)
{
    std::string result;
    for (std::size_t i = 0; i < count; ++i) result += parts[i];
    return result;
}

// Calls whose failure the run does not examine.
bool unexamined(const std::string& operation)
{
    static const char* const names[] = {"DosFindClose", "DosClose", "DosSetExceptionHandler",
                                        "DosUnsetExceptionHandler", "heapFree", "messagePrint"};
    for (const char* n : names)
        if (operation == n) return true;
    return false;
}

// Which of the run's holdings an event takes or gives back.
enum Holding { search, file, stream, streamFile, firstBuffer, secondBuffer, registration, holdingCount };

// Every acquisition given back exactly once and in the fixed order; each
// taken only when what it builds on is held. Returns the index of every print.
std::vector<std::size_t> checkHoldings(const std::vector<std::string>& events)
{
    bool held[holdingCount] = {};
    bool taken[holdingCount] = {};
    std::vector<std::size_t> prints;
    auto take = [&](Holding h) {
        check(!taken[h]);
        taken[h] = held[h] = true;
    };
    auto give = [&](Holding h) {
        check(held[h]);
        held[h] = false;
    };
    for (std::size_t i = 0; i < events.size(); ++i) {
        const std::string& e = events[i];
        if (e == "print") {
            prints.push_back(i);
        } else if (e == "break ignored") {
            // a break outside the guarded stretch: the platform's own business
        } else if (e == "find") {
            take(search);
        } else if (e == "find close") {
            give(search);
        } else if (e == "open" && taken[registration]) {
            check(held[stream]);  // the text stream's own open
            take(streamFile);
        } else if (e == "open") {
            check(!held[search]);
            take(file);
        } else if (e == "alloc 1") {
            check(held[file]);
            take(firstBuffer);
        } else if (e == "alloc 2") {
            check(held[file] && held[firstBuffer]);
            take(secondBuffer);
        } else if (e == "register") {
            check(held[file] && held[firstBuffer] && held[secondBuffer]);
            take(registration);
        } else if (e == "close" && held[streamFile]) {
            give(streamFile);
        } else if (e == "close") {
            give(file);
        } else if (e == "alloc 3") {
            check(!held[file] && held[firstBuffer] && held[secondBuffer] && held[registration]);
            take(stream);
        } else if (e == "free 3") {
            check(!held[streamFile]);
            give(stream);
        } else if (e == "free 1") {
            check(!held[file] && !held[stream]);
            give(firstBuffer);
        } else if (e == "free 2") {
            check(!held[file] && !held[stream] && !held[firstBuffer]);
            give(secondBuffer);
        } else if (e == "unregister") {
            check(!held[file] && !held[stream] && !held[firstBuffer] && !held[secondBuffer]);
            give(registration);
        } else {
            check(false); // an event this harness does not know
        }
    }
    for (const bool h : held) check(!h);
    return prints;
}

// One past the last event that gives back or takes something from the
// opening of the file on; 0 when there is none. A pattern's search is not
// among them: a refusal of the search is told before the search is closed.
std::size_t lastResourceEvent(const std::vector<std::string>& events)
{
    std::size_t last = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const std::string& e = events[i];
        if (e != "print" && e != "break ignored" && e != "find" && e != "find close") last = i + 1;
    }
    return last;
}

// Whether the last message was printed while the pattern's search was open.
bool printedBeforeSearchClosed(const std::vector<std::string>& events, const std::vector<std::size_t>& prints)
{
    for (std::size_t i = prints.back(); i < events.size(); ++i)
        if (events[i] == "find close") return true;
    return false;
}

// Mostly the first few calls of an operation; now and then one of the
// hundreds of prints or stream reads of a long scan.
int invocationFrom(unsigned b)
{
    return b < 0xC0 ? static_cast<int>(b % 8) + 1 : static_cast<int>(b - 0xC0) * 8 + 1;
}

struct Input {
    const std::uint8_t* bytes;
    std::size_t size;
    std::size_t at;
    bool enough(std::size_t n) const { return size - at >= n; }
    unsigned next() { return bytes[at++]; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input input{data, size, 0};
    if (!input.enough(3)) return 0;
    const unsigned control0 = input.next();
    const unsigned fillerByte = input.next();
    const unsigned fillerUnits = fillerByte < 0x80 ? 0 : (fillerByte - 0x80) * 4;
    const unsigned control2 = input.next();
    const auto argument = static_cast<Argument>(control0 & 7);
    const Setting& setting = settings[control0 & 7];

    std::vector<Fault> faults;
    for (unsigned i = 0; i < (control2 & 3); ++i) {
        if (!input.enough(3)) return 0;
        const unsigned op = input.next(), invocation = input.next(), code = input.next();
        faults.push_back(Fault{operations[op % operationCount], invocationFrom(invocation), codes[code % 8]});
    }
    Fault breakCall{"", 0, 0};
    if (control2 & 4) {
        if (!input.enough(2)) return 0;
        const unsigned op = input.next(), invocation = input.next();
        breakCall = Fault{operations[op % operationCount], invocationFrom(invocation), 0};
    }
    int checkpointBreak = 0;
    if (control2 & 8) {
        if (!input.enough(1)) return 0;
        checkpointBreak = static_cast<int>(input.next()) + 1;
    }

    std::string bytes(reinterpret_cast<const char*>(data + input.at), size - input.at);
    std::string filler;
    const std::string unit = fillerUnit((control2 >> 4) & 3);
    for (unsigned i = 0; i < fillerUnits; ++i) filler += unit;
    bytes = (control2 & 0x40) ? bytes + filler : filler + bytes;

    fake::reset();
    fake::addFile(setting.fileName, bytes);
    if (argument == Argument::severalMatches) fake::addFile("bron2.txt", bytes);
    if (argument == Argument::directory) fake::addDirectory("map");
    const std::size_t readSize = readSizeFrom(control0 >> 3);
    fake::setReadSize(readSize);
    for (const Fault& f : faults) fake::failCall(f.operation, f.invocation, f.code);
    if (breakCall.invocation != 0) fake::breakDuring(breakCall.operation, breakCall.invocation);
    if (checkpointBreak != 0) fake::breakBeforeCheckpoint(checkpointBreak);

    std::string program = "randveeg";
    std::string copy = setting.argument;
    char* arguments[] = {program.data(), copy.data(), nullptr};
    check(randveegRun(2, arguments) == 0);

    // The failures the run met: a call is failed once its count reaches it.
    auto met = [&](const char* operation, APIRET* code) {
        for (const Fault& f : faults) {
            if (f.operation != operation || fake::calls(operation) < f.invocation) continue;
            if (code != nullptr) *code = f.code;
            return true;
        }
        return false;
    };
    auto metWith = [&](const char* operation, APIRET code) {
        for (const Fault& f : faults)
            if (f.operation == operation && f.code == code && fake::calls(operation) >= f.invocation)
                return true;
        return false;
    };

    // The outcome of the undisturbed run, and the name it is about. Several
    // matches with a search that reports no second one go on with the first.
    const std::string name = setting.sourceName;
    Outcome expected = closing(std::string(), 1);
    bool severalFound = false; // told while the search is still open
    switch (argument) {
    case Argument::help:
        expected = closing(usageText, 6);
        break;
    case Argument::missing:
        expected = closing(format("Fout: bestand `%s' niet gevonden.\n", setting.argument), 1);
        break;
    case Argument::directory:
        expected = closing(format("Fout: kan bronbestand `%s' niet openen (SYS0021).\n", name.c_str()), 1);
        break;
    case Argument::severalMatches:
        severalFound = !metWith("DosFindNext", ERROR_NO_MORE_FILES);
        expected =
            severalFound
                ? closing(format("Fout: specificatie `%s' past bij meerdere bestaande bestandsnamen.\n",
                                 setting.argument),
                          1)
                : undisturbedRun(name, bytes, readSize);
        break;
    default:
        expected = undisturbedRun(name, bytes, readSize);
    }

    // The terminal failure the run met, if any, and its one message.
    std::string failure;
    bool searchRefused = false; // told while the search is still open
    APIRET code = 0;
    // The first of each call is the census's; the text stream makes the
    // second open and size query, the third allocation and the reads after
    // the census's.
    const int censusReads = static_cast<int>(censusReadsOf(bytes.size(), readSize));
    auto metAt = [&](const char* operation, int from, int to, APIRET* at) {
        for (const Fault& f : faults) {
            if (f.operation != operation || f.invocation < from || f.invocation > to) continue;
            if (fake::calls(operation) < f.invocation) continue;
            if (at != nullptr) *at = f.code;
            return true;
        }
        return false;
    };
    const bool pattern = argument == Argument::pattern || argument == Argument::patternInDirectory ||
                         argument == Argument::severalMatches;
    if (pattern && met("DosFindFirst", nullptr)) {
        failure = format("Fout: bestand `%s' niet gevonden.\n", setting.argument);
    } else if (pattern && met("DosFindNext", &code) && code != ERROR_NO_MORE_FILES) {
        failure = format("Fout: bestand `%s' niet gevonden (SYS%04u).\n", setting.argument, code);
        searchRefused = true;
    } else if (met("DosQueryPathInfo", nullptr)) {
        failure = format("Fout: bestand `%s' niet gevonden.\n", name.c_str());
    } else if (metAt("DosOpen", 1, 1, &code)) {
        failure = format("Fout: kan bronbestand `%s' niet openen (SYS%04u).\n", name.c_str(), code);
    } else if (metAt("DosQueryFileInfo", 1, 1, &code)) {
        failure =
            format("Fout: grootte van bronbestand `%s' is niet opvraagbaar (SYS%04u).\n", name.c_str(), code);
    } else if (metAt("heapAllocZeroed", 1, 2, nullptr)) {
        failure = "Fout: onvoldoende geheugen toewijsbaar.\n";
    } else if (metAt("DosRead", 1, censusReads, &code)) {
        failure = format("Fout: bronbestand `%s' kan niet worden gelezen (SYS%04u).\n", name.c_str(), code);
    } else if (metAt("heapAllocZeroed", 3, 3, nullptr) || metAt("DosOpen", 2, 2, nullptr) ||
               metAt("DosQueryFileInfo", 2, 2, nullptr) || met("DosSetFilePtr", nullptr)) {
        failure = format("Fout: kan bronbestand `%s' niet openen.\n", name.c_str());
    }

    std::string output = fake::output();
    check(output.size() >= 1 && output[0] == '\n');
    output.erase(0, 1);
    const std::vector<std::string>& events = fake::events();
    const std::vector<std::size_t> prints = checkHoldings(events);
    // The empty line comes first.
    check(!prints.empty());
    for (std::size_t i = 0; i < prints[0]; ++i) check(events[i] == "break ignored");
    const std::size_t resourcesEnd = lastResourceEvent(events);
    // A closing text of n messages is printed after everything is given back.
    auto printedLast = [&](std::size_t n) {
        check(prints.size() >= n + 1);
        return n == 0 || prints[prints.size() - n] >= resourcesEnd;
    };

    const bool broke = breakRequested != 0;
    const bool streamFailed = metAt("DosRead", censusReads + 1, 1 << 30, nullptr);
    if (!failure.empty()) {
        check(output == failure);
        check(printedLast(1));
        if (searchRefused) check(printedBeforeSearchClosed(events, prints));
    } else if (!expected.scanned) {
        // A verdict is reported even after a break; a break before it is quiet.
        if (output == expected.text) {
            check(printedLast(expected.prints));
            if (severalFound) check(printedBeforeSearchClosed(events, prints));
        } else {
            check(broke && output.empty() && expected.guarded);
        }
    } else {
        // The report lines are those of the undisturbed run, up to where a
        // failed read ended the data or a break ended the run.
        std::size_t reported = 0;
        std::size_t at = 0;
        while (reported < expected.reports.size() &&
               output.compare(at, expected.reports[reported].size(), expected.reports[reported]) == 0) {
            at += expected.reports[reported].size();
            ++reported;
        }
        const std::string rest = output.substr(at);
        if (rest.empty()) {
            check(broke); // quiet: no summary
        } else {
            check(rest == summary(name, expected.counts, reported));
            check(reported == expected.reports.size() || streamFailed);
            // The summary comes last, before the registration is removed.
            const std::size_t last = prints.back();
            check(events.size() >= last + 2 && events[last + 1] == "unregister");
            check(events[last - 1] == "free 2");
        }
    }

    // Without a break during a call and without a failure that counts, the
    // run is fully known: a break before the n-th checkpoint ends it there,
    // after the report lines printed so far, and with no break it passes
    // every checkpoint of the undisturbed run.
    bool clean = breakCall.invocation == 0;
    for (const Fault& f : faults) {
        const bool counts =
            !unexamined(f.operation) && !(f.operation == "DosFindNext" && f.code == ERROR_NO_MORE_FILES);
        if (counts && fake::calls(f.operation.c_str()) >= f.invocation) clean = false;
    }
    // The census's checkpoints are fixed; the scan may look at the flag once
    // for a run of lines that print nothing, at least once for a line that
    // prints (once where the line is judged where it lies in the stream's
    // buffer, twice where it is read by the line) and never more than twice
    // for any line.
    if (clean) {
        const auto passed = static_cast<std::size_t>(fake::checkpointsPassed());
        const std::size_t most = expected.checkpoints.size();
        const std::size_t least =
            expected.scanned ? expected.censusCheckpoints + expected.reports.size() : most;
        if (checkpointBreak == 0 || static_cast<std::size_t>(checkpointBreak) > passed) {
            const std::string whole = expected.scanned
                                          ? joined(expected.reports, expected.reports.size()) +
                                                summary(name, expected.counts, expected.counts.size())
                                          : expected.text;
            check(output == whole);
            check(least <= passed && passed <= most);
        } else {
            check(passed == static_cast<std::size_t>(checkpointBreak));
            if (passed <= expected.censusCheckpoints) check(output.empty());
        }
    }

    return 0;
}
