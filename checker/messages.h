// Every text the program prints, each passed as a printf format to
// messagePrint. Bytes are code page 850: \x82 is é, \xA2 is ó. A "\x82" or
// "\xA2" escape is followed by a new literal so that the next letter is not
// read as another hex digit. A count of the run (RunCounter, 64 bits) is
// printed with PRIu64: "%lu" on Linux, "%llu" with mingw-w64 on Windows,
// where an unsigned long has 32 bits.
#pragma once

#include <cinttypes>

// runOnArgument prints this before it tests the arguments, so the usage text and resolution
// failures follow it too.
inline constexpr char msgEmptyLine[] = "\n";

// The usage parts hold no conversions; a per cent sign added to one must be doubled, as in
// msgRare2.
inline constexpr char msgUsage1[] =
    "Randveeg zoekt \x82" "n toont mogelijk onnodige blanco tekens in een gevalideerd\n";
inline constexpr char msgUsage2[] =
    "ASCII-tekstbestand, zonder dit bestand aan te passen. Het gaat daarbij om\n";
inline constexpr char msgUsage3[] =
    "eventuele blanco tekens per regel, tussen het laatste niet-blanco teken en\n";
inline constexpr char msgUsage4[] = "het regeleinde.\n\nGebruik:\n\n   RANDVEEG.EXE <tekstbestand>\n\n";
inline constexpr char msgUsage5[] =
    "De bestandsvalidatie door Randveeg kan eveneens worden toegepast om een\n";
inline constexpr char msgUsage6[] = "onjuiste mix van regeleinde-tekens te detecteren.\n";

inline constexpr char msgSeveralMatches[] =
    "Fout: specificatie `%s' past bij meerdere bestaande bestandsnamen.\n";
// %04u pads to four digits: code 5 prints as SYS0005, a longer code in full.
inline constexpr char msgNotFoundCode[] = "Fout: bestand `%s' niet gevonden (SYS%04u).\n";
// The length comes before the name and must be passed as ULONG to match %u. When a matched name
// does not fit behind its directory, the name shown is the pattern's last part alone.
inline constexpr char msgBadLength[] = "Fout: ongeldige lengte (%u karakters) van bronbestand `%s'.\n";
// Carries no code. For a pattern without a match it shows the argument as typed.
inline constexpr char msgNotFound[] = "Fout: bestand `%s' niet gevonden.\n";

inline constexpr char msgOpenFailed[] = "Fout: kan bronbestand `%s' niet openen (SYS%04u).\n";
inline constexpr char msgSizeFailed[] =
    "Fout: grootte van bronbestand `%s' is niet opvraagbaar (SYS%04u).\n";
inline constexpr char msgEmptyFile[] = "Fout: de grootte van het bestand `%s' is 0 bytes.\n";
inline constexpr char msgNoMemory[] = "Fout: onvoldoende geheugen toewijsbaar.\n";
inline constexpr char msgReadFailed[] = "Fout: bronbestand `%s' kan niet worden gelezen (SYS%04u).\n";

inline constexpr char msgMixed1[] = "Mogelijke gegevensfout in: `%s'.\n\n";
inline constexpr char msgMixed2[] =
    "Dit bestand is mogelijk geen geldig ASCII-tekstbestand, of er komen meerdere\n";
inline constexpr char msgMixed3[] = "types regeleindes in voor.\n\n";
inline constexpr char msgMixedCr[] = "Aantal keer '0D'x  : %" PRIu64 "\n";
inline constexpr char msgMixedLf[] = "Aantal keer '0A'x  : %" PRIu64 "\n";
inline constexpr char msgMixedCrlf[] = "Aantal keer '0D0A'x: %" PRIu64 "\n";

inline constexpr char msgRare1[] = "Fout in `%s'.\n\n";
// The doubled %% prints as one, since the text is a printf format.
inline constexpr char msgRare2[] =
    "Het aantal regeleinde-tekens is minder dan 0,5%% van het netto totaal. Dit\n";
inline constexpr char msgRare3[] = "bestand is mogelijk geen geldig ASCII-tekstbestand.\n";

inline constexpr char msgStreamOpenFailed[] = "Fout: kan bronbestand `%s' niet openen.\n";
inline constexpr char msgReportLine[] = "Regel %" PRIu64 ": -->\"%s\"<-- (%" PRIu64 ")\n";
inline constexpr char msgBlankTotal[] = "\nEr staan mogelijk %" PRIu64 " onnodige tekens in: `%s'.\n";
inline constexpr char msgNoBlanks[] =
    "Geen blanco tekens direct v\xA2" "\xA2" "r regeleindes gevonden in: `%s'.\n";
