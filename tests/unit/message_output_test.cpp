// Standard output's formatting (platform/message_output.cpp), with the
// bytes caught where a platform layer would write them: the catalogue's
// messages come out as printf would print them, counts in all their 64
// bits on every platform (an unsigned long has 32 on Windows).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "checker/messages.h"
#include "platform/message_output.h"
#include "platform/runtime.h"

std::string delivered;

void deliverOutput(const char* bytes, std::size_t count)
{
    delivered.append(bytes, count);
}

namespace {

std::string printedNow()
{
    outputFlush();
    std::string bytes;
    bytes.swap(delivered);
    return bytes;
}

constexpr std::uint64_t past32Bits = (std::uint64_t{1} << 32) + 7;
constexpr std::uint64_t largest = UINT64_MAX;

TEST(MessageOutputTest, CountsKeepAllTheirBits)
{
    reportLinePrint(msgReportLine, past32Bits, "a \t", 3, largest);
    EXPECT_EQ(printedNow(), "Regel 4294967303: -->\"a \t\"<-- (18446744073709551615)\n");
    // The same line through messagePrint, the way a text of unknown length goes.
    messagePrint(msgReportLine, past32Bits, "a \t", largest);
    EXPECT_EQ(printedNow(), "Regel 4294967303: -->\"a \t\"<-- (18446744073709551615)\n");
    messagePrint(msgMixedCr, past32Bits);
    EXPECT_EQ(printedNow(), "Aantal keer '0D'x  : 4294967303\n");
    messagePrint(msgBlankTotal, largest, "f.txt");
    EXPECT_EQ(printedNow(), "\nEr staan mogelijk 18446744073709551615 onnodige tekens in: `f.txt'.\n");
}

TEST(MessageOutputTest, CodesAndLengthsAsPrintfGivesThem)
{
    messagePrint(msgNotFoundCode, "x*", 5u);
    EXPECT_EQ(printedNow(), "Fout: bestand `x*' niet gevonden (SYS0005).\n");
    messagePrint(msgNotFoundCode, "x*", 123456u);
    EXPECT_EQ(printedNow(), "Fout: bestand `x*' niet gevonden (SYS123456).\n");
    messagePrint(msgBadLength, 260u, "n*");
    EXPECT_EQ(printedNow(), "Fout: ongeldige lengte (260 karakters) van bronbestand `n*'.\n");
    messagePrint(msgRare2);
    EXPECT_EQ(printedNow(), "Het aantal regeleinde-tekens is minder dan 0,5% van het netto totaal. Dit\n");
}

}  // namespace
