// The JSON objects about trailing blanks, byte for byte: their parts made
// once per file and per count of blanks must give each finding the object
// it would have had alone.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "linter/formats/reports.h"

namespace {

// One row of the table: what goes into a finding, and the object that must come out. The test
// copies the fields into a `Finding` as they stand and works nothing out itself, so a new row must
// have its columns counted by hand: `column` is the text's length less its blanks, plus one, and
// `end_column` is `column` plus the blanks. "x \t " with 3 blanks gives 2 and 5.
struct BlanksCase {
    const char* what;
    std::string file;
    std::uint64_t line;
    // Stated apart from `text`, since a cut text may hold none of them: the row with "abc" has 4
    // blanks, and its object has no columns.
    std::uint64_t blanks;
    // The raw bytes, before any JSON escape. A text with a NUL needs its length given, or the
    // string would end at the NUL.
    std::string text;
    bool textCut;
    // Without the line end that the report writes after each object; the test adds it when it
    // compares.
    std::string json;
};

// Must stay above the table: objects at namespace scope in one file are initialized in the order
// they are defined, and the rows copy this string.
const std::string manyBlanks(200, ' ');

// The order of the rows is part of the test. The file goes from a.txt to b.txt and back, the
// counts go 1, 3, 1, and the last name has the whole of the one before as its beginning. A new row
// should keep these neighbours together.
const BlanksCase blanksCases[] = {
    {"a plain line", "a.txt", 9, 1, "ab ", false,
     R"({"file":"a.txt","kind":"trailing-blanks","line":9,"column":3,"end_column":4,"blanks":1,"text":"ab ","message":"1 trailing blank"})"},
    {"tabs among the blanks", "a.txt", 10, 3, "x \t ", false,
     R"({"file":"a.txt","kind":"trailing-blanks","line":10,"column":2,"end_column":5,"blanks":3,"text":"x \t ","message":"3 trailing blanks"})"},
    {"another file", "b.txt", 1, 1, "b ", false,
     R"({"file":"b.txt","kind":"trailing-blanks","line":1,"column":2,"end_column":3,"blanks":1,"text":"b ","message":"1 trailing blank"})"},
    {"the first file again", "a.txt", 12, 1, "c ", false,
     R"({"file":"a.txt","kind":"trailing-blanks","line":12,"column":2,"end_column":3,"blanks":1,"text":"c ","message":"1 trailing blank"})"},
    {"a quote, a backslash and a control byte in the text", "a.txt", 13, 2, "say \"a\\b\"\x01\t ", false,
     R"({"file":"a.txt","kind":"trailing-blanks","line":13,"column":11,"end_column":13,"blanks":2,"text":"say \"a\\b\"\u0001\t ","message":"2 trailing blanks"})"},
    {"a NUL in the text", "a.txt", 14, 1, std::string("a\0b ", 4), false,
     R"({"file":"a.txt","kind":"trailing-blanks","line":14,"column":4,"end_column":5,"blanks":1,"text":"a\u0000b ","message":"1 trailing blank"})"},
    {"a byte that is no UTF-8: the text's exact bytes too", "a.txt", 15, 1, "caf\xE9 ", false,
     "{\"file\":\"a.txt\",\"kind\":\"trailing-blanks\",\"line\":15,\"column\":5,\"end_column\":6,\"blanks\":1,\"text\":\"caf\xEF\xBF\xBD \","
     "\"text_base64\":\"Y2Fm6SA=\",\"message\":\"1 trailing blank\"}"},
    {"a cut line: its blanks are past the cut", "a.txt", 16, 4, "abc", true,
     R"({"file":"a.txt","kind":"trailing-blanks","line":16,"blanks":4,"text":"abc","text_cut":true,"message":"4 trailing blanks"})"},
    {"the most blanks whose members are remembered", "a.txt", 17, 127, "x" + std::string(127, ' '), false,
     R"({"file":"a.txt","kind":"trailing-blanks","line":17,"column":2,"end_column":129,"blanks":127,"text":"x)" + std::string(127, ' ') +
         R"(","message":"127 trailing blanks"})"},
    {"more blanks than are remembered", "a.txt", 18, 200, "x" + manyBlanks, false,
     R"({"file":"a.txt","kind":"trailing-blanks","line":18,"column":2,"end_column":202,"blanks":200,"text":"x)" + manyBlanks +
         R"(","message":"200 trailing blanks"})"},
    {"more blanks again, another count", "a.txt", 19, 128, "x" + std::string(128, '\t'), false,
     R"({"file":"a.txt","kind":"trailing-blanks","line":19,"column":2,"end_column":130,"blanks":128,"text":"x)" + [] {
         // A tab is one byte in the text but two characters, a backslash and a t, in the JSON, so
         // a repeated single character cannot build it: 128 tabs make 256 characters here.
         std::string tabs;
         for (int i = 0; i < 128; ++i) tabs += "\\t";
         return tabs;
     }() + R"(","message":"128 trailing blanks"})"},
    {"a name with a quote and a byte that is no UTF-8", "q\"\xFF.txt", 1, 1, "a ", false,
     "{\"file\":\"q\\\"\xEF\xBF\xBD.txt\",\"file_base64\":\"cSL/LnR4dA==\",\"kind\":\"trailing-blanks\",\"line\":1,"
     "\"column\":2,\"end_column\":3,\"blanks\":1,\"text\":\"a \",\"message\":\"1 trailing blank\"}"},
    {"a name that begins as the one before", "q\"\xFF.txt2", 2, 1, "a ", false,
     "{\"file\":\"q\\\"\xEF\xBF\xBD.txt2\",\"file_base64\":\"cSL/LnR4dDI=\",\"kind\":\"trailing-blanks\",\"line\":2,"
     "\"column\":2,\"end_column\":3,\"blanks\":1,\"text\":\"a \",\"message\":\"1 trailing blank\"}"},
};

// Show each finding's object, in one run of findings that switches between
// files and counts, so that no part made for one is given to another.
TEST(JsonReport, EachFindingOfTrailingBlanksIsItsOwnObject)
{
    // Made once, outside both loops, so that whatever it keeps from one finding is still there for
    // the next.
    const std::unique_ptr<Report> report = makeReport(Format::json, ReportStyle{});
    // The second pass meets each file and count again when the report has already seen them all,
    // and starts with a.txt straight after the last row's name.
    for (int pass = 0; pass < 2; ++pass) {
        for (const BlanksCase& c : blanksCases) {
            // New buffers for each finding, so that `out` holds one object and nothing of the row
            // before.
            ReportBuffers to;
            Finding finding{FindingKind::trailingBlanks, c.line};
            finding.blanks = c.blanks;
            finding.text = c.text;
            finding.textCut = c.textCut;
            report->finding(to, c.file, finding);
            EXPECT_EQ(to.out, c.json + "\n") << c.what << ", pass " << pass;
        }
    }
}

// Show that the other objects about a file still start with its own name
// after findings of trailing blanks about another.
TEST(JsonReport, AFilesOtherObjectsNameItAfterAnotherFilesBlanks)
{
    const std::unique_ptr<Report> report = makeReport(Format::json, ReportStyle{});
    // Shared by all three calls: the objects gather in `out`, so the comparison checks their order
    // as well.
    ReportBuffers to;
    Finding blanks{FindingKind::trailingBlanks, 3};
    blanks.blanks = 1;
    blanks.text = "a ";
    report->finding(to, "one.txt", blanks);
    // Comes straight after the blanks in one.txt, so a name left over from that finding would show
    // here.
    report->finding(to, "two.txt", Finding{FindingKind::noFinalLineEnd, 4});
    // The tally passed in is empty, and the object expected follows it: "clean" and 0 findings,
    // though a finding about two.txt was reported just before.
    report->fileDone(to, "two.txt", FileTally{});
    EXPECT_EQ(to.out,
              R"({"file":"one.txt","kind":"trailing-blanks","line":3,"column":2,"end_column":3,"blanks":1,"text":"a ","message":"1 trailing blank"})"
              "\n"
              R"({"file":"two.txt","kind":"no-final-line-end","line":4,"message":"no line end at the end of the file"})"
              "\n"
              R"({"file":"two.txt","kind":"file","status":"clean","crlf":0,"lf":0,"cr":0,"findings":0,"blanks":0})"
              "\n");
}

}  // namespace
