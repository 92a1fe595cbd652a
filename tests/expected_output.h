// The program's fixed outcomes as the tests expect them, byte for byte in
// code page 850, written out by hand so that a slip in the program's own
// texts shows. Each is the text after the run's first, empty line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace expected {

// What a command line other than one name gets: twelve lines (\x82 is the
// é of "én").
inline const std::string usage =
    "Randveeg zoekt \x82"
    "n toont mogelijk onnodige blanco tekens in een gevalideerd\n"
    "ASCII-tekstbestand, zonder dit bestand aan te passen. Het gaat daarbij om\n"
    "eventuele blanco tekens per regel, tussen het laatste niet-blanco teken en\n"
    "het regeleinde.\n"
    "\n"
    "Gebruik:\n"
    "\n"
    "   RANDVEEG.EXE <tekstbestand>\n"
    "\n"
    "De bestandsvalidatie door Randveeg kan eveneens worden toegepast om een\n"
    "onjuiste mix van regeleinde-tekens te detecteren.\n";

inline std::string mixedReport(const std::string& name, const std::string& cr, const std::string& lf,
                               const std::string& crlf)
{
    std::string text = "Mogelijke gegevensfout in: `";
    text += name;
    text += "'.\n\n"
            "Dit bestand is mogelijk geen geldig ASCII-tekstbestand, of er komen meerdere\n"
            "types regeleindes in voor.\n\n"
            "Aantal keer '0D'x  : ";
    text += cr;
    text += "\nAantal keer '0A'x  : ";
    text += lf;
    text += "\nAantal keer '0D0A'x: ";
    text += crlf;
    text += "\n";
    return text;
}

inline std::string rareReport(const std::string& name)
{
    std::string text = "Fout in `";
    text += name;
    text += "'.\n\n"
            "Het aantal regeleinde-tekens is minder dan 0,5% van het netto totaal. Dit\n"
            "bestand is mogelijk geen geldig ASCII-tekstbestand.\n";
    return text;
}

// \xA2 is ó.
inline std::string noBlanks(const std::string& name)
{
    std::string text = "Geen blanco tekens direct v\xA2\xA2r regeleindes gevonden in: `";
    text += name;
    text += "'.\n";
    return text;
}

// The code of a failed call as the messages print it: SYS and four digits.
inline std::string sysCode(unsigned code)
{
    std::string digits = std::to_string(code);
    while (digits.size() < 4) digits.insert(0, "0");
    std::string text = "SYS";
    text += digits;
    return text;
}

inline std::string quoted(const char* before, const std::string& name, const char* after)
{
    std::string text = before;
    text += name;
    text += after;
    return text;
}

// The name or pattern names nothing that can be examined.
inline std::string notFound(const std::string& name)
{
    return quoted("Fout: bestand `", name, "' niet gevonden.\n");
}

// The search for a pattern's match failed midway with the given code.
inline std::string notFoundCode(const std::string& pattern, unsigned code)
{
    return quoted("Fout: bestand `", pattern, "' niet gevonden (") + sysCode(code) + ").\n";
}

// The argument, or the name part of a pattern behind its directory part,
// is longer than a name can be: its length in bytes.
inline std::string badLength(std::size_t length, const std::string& name)
{
    std::string text = "Fout: ongeldige lengte (";
    text += std::to_string(length);
    return text + quoted(" karakters) van bronbestand `", name, "'.\n");
}

// The pattern matches more than one file.
inline std::string severalMatches(const std::string& pattern)
{
    return quoted("Fout: specificatie `", pattern, "' past bij meerdere bestaande bestandsnamen.\n");
}

// The file is empty, or is no regular file and so counts as empty.
inline std::string emptyFile(const std::string& name)
{
    return quoted("Fout: de grootte van het bestand `", name, "' is 0 bytes.\n");
}

inline const std::string noMemory = "Fout: onvoldoende geheugen toewijsbaar.\n";

// The census could not open the file.
inline std::string openFailed(const std::string& name, unsigned code)
{
    return quoted("Fout: kan bronbestand `", name, "' niet openen (") + sysCode(code) + ").\n";
}

inline std::string sizeFailed(const std::string& name, unsigned code)
{
    const std::string text = quoted("Fout: grootte van bronbestand `", name, "' is niet opvraagbaar (");
    return text + sysCode(code) + ").\n";
}

inline std::string readFailed(const std::string& name, unsigned code)
{
    return quoted("Fout: bronbestand `", name, "' kan niet worden gelezen (") + sysCode(code) + ").\n";
}

// The scan could not open the file again, or the name no longer leads to
// the file the census counted: no code.
inline std::string streamOpenFailed(const std::string& name)
{
    return quoted("Fout: kan bronbestand `", name, "' niet openen.\n");
}

// One line of the scan's report: its number, its whole text and how many
// blanks end it.
inline std::string reportLine(unsigned long number, const std::string& text, unsigned long blanks)
{
    std::string line = "Regel ";
    line += std::to_string(number);
    line += ": -->\"";
    line += text;
    line += "\"<-- (";
    line += std::to_string(blanks);
    line += ")\n";
    return line;
}

// How the summary after the report lines begins, whatever it counts.
inline const std::string blankTotalOpening = "\nEr staan mogelijk ";

// The summary after report lines that hold blanks in all.
inline std::string blankTotal(unsigned long blanks, const std::string& name)
{
    std::string text = blankTotalOpening;
    text += std::to_string(blanks);
    return text + quoted(" onnodige tekens in: `", name, "'.\n");
}

// A line of the scan's report, as reportLine prints it.
struct ReportedLine {
    unsigned long number;
    std::string text;  // the whole text, its trailing blanks included
    unsigned long blanks;
};

// The report lines in the order given and the summary that counts their
// blanks together.
inline std::string report(const std::vector<ReportedLine>& lines, const std::string& name)
{
    std::string out;
    unsigned long total = 0;
    for (const ReportedLine& line : lines) {
        out += reportLine(line.number, line.text, line.blanks);
        total += line.blanks;
    }
    return out + blankTotal(total, name);
}

// The report lines and summary of a file whose lines 1 to `lines` all hold
// `text`, which ends in one blank.
inline std::string uniformReport(const std::string& name, const std::string& text, unsigned long lines)
{
    std::string out;
    for (unsigned long n = 1; n <= lines; ++n) out += reportLine(n, text, 1);
    return out + blankTotal(lines, name);
}

}  // namespace expected

// What a whole run prints: the first, empty line, then the outcome. (Built
// by appending: g++ 12 warns falsely on "\n" + std::string at -O3.)
inline std::string printed(const std::string& outcome)
{
    std::string text = "\n";
    text += outcome;
    return text;
}
