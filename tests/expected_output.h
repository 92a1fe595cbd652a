// The program's fixed outcomes as the tests expect them, byte for byte in
// code page 850, written out by hand so that a slip in the program's own
// texts shows. Each is the text after the run's first, empty line.
#pragma once

#include <string>

namespace expected {

inline std::string mixedReport(const std::string& name, const std::string& cr, const std::string& lf,
                               const std::string& crlf)
{
    return "Mogelijke gegevensfout in: `" + name + "'.\n\n" +
           "Dit bestand is mogelijk geen geldig ASCII-tekstbestand, of er komen meerdere\n"
           "types regeleindes in voor.\n\n"
           "Aantal keer '0D'x  : " + cr + "\nAantal keer '0A'x  : " + lf + "\nAantal keer '0D0A'x: " + crlf + "\n";
}

inline std::string rareReport(const std::string& name)
{
    return "Fout in `" + name + "'.\n\n" +
           "Het aantal regeleinde-tekens is minder dan 0,5% van het netto totaal. Dit\n"
           "bestand is mogelijk geen geldig ASCII-tekstbestand.\n";
}

// \xA2 is ó.
inline std::string noBlanks(const std::string& name)
{
    return "Geen blanco tekens direct v\xA2\xA2r regeleindes gevonden in: `" + name + "'.\n";
}

}  // namespace expected

// The same as a whole run prints them: after the first, empty line.
namespace printed {

inline std::string mixedReport(const std::string& name, const std::string& cr, const std::string& lf,
                               const std::string& crlf)
{
    return "\n" + expected::mixedReport(name, cr, lf, crlf);
}

inline std::string rareReport(const std::string& name) { return "\n" + expected::rareReport(name); }

inline std::string noBlanks(const std::string& name) { return "\n" + expected::noBlanks(name); }

}  // namespace printed
