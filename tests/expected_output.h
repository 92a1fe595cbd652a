// The program's fixed outcomes as the tests expect them, byte for byte in
// code page 850, written out by hand so that a slip in the program's own
// texts shows. Each is the text after the run's first, empty line.
#pragma once

#include <string>

namespace expected {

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

}  // namespace expected

// The same as a whole run prints them: after the first, empty line. (Built
// by appending: g++ 12 warns falsely on "\n" + std::string at -O3.)
namespace printed {

inline std::string afterEmptyLine(const std::string& outcome)
{
    std::string text = "\n";
    text += outcome;
    return text;
}

inline std::string mixedReport(const std::string& name, const std::string& cr, const std::string& lf,
                               const std::string& crlf)
{
    return afterEmptyLine(expected::mixedReport(name, cr, lf, crlf));
}

inline std::string rareReport(const std::string& name) { return afterEmptyLine(expected::rareReport(name)); }

inline std::string noBlanks(const std::string& name) { return afterEmptyLine(expected::noBlanks(name)); }

}  // namespace printed
