// The names the Win32 layer hands to the system: as typed while short,
// the long form once the full path passes MAX_PATH, and no name at all
// for bytes that are no UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/wide_names.h"

namespace {

std::wstring wideOf(const char* name, APIRET* rc)
{
    static WideName wide;  // 64 KiB: not on the test's stack
    *rc = wideName(name, &wide);
    return *rc == NO_ERROR ? std::wstring(wide.text) : std::wstring();
}

TEST(WideNameTest, ShortNamesGoAsTyped)
{
    struct Case {
        const char* name;
        const wchar_t* wide;
    } const cases[] = {
        {"een.txt", L"een.txt"},
        {"sub/../een.txt", L"sub/../een.txt"},
        {"C:\\map\\b.txt", L"C:\\map\\b.txt"},
        {"\xC3\xA9\xC3\xA9n.txt", L"\u00E9\u00E9n.txt"},  // UTF-8 in, UTF-16 out
        {"NUL", L"NUL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        APIRET rc = 1;
        EXPECT_EQ(wideOf(c.name, &rc), c.wide);
        EXPECT_EQ(rc, NO_ERROR);
    }
}

TEST(WideNameTest, LongPathsTakeTheLongForm)
{
    const std::string part(200, 'n');
    const std::string local = "C:\\" + part + "\\" + part + "/x.txt";
    APIRET rc = 1;
    EXPECT_EQ(wideOf(local.c_str(), &rc),
              L"\\\\?\\C:\\" + std::wstring(200, L'n') + L"\\" + std::wstring(200, L'n') + L"\\x.txt");
    EXPECT_EQ(rc, NO_ERROR);
    const std::string share = "\\\\server\\share\\" + part + "\\" + part;
    EXPECT_EQ(wideOf(share.c_str(), &rc),
              L"\\\\?\\UNC\\server\\share\\" + std::wstring(200, L'n') + L"\\" + std::wstring(200, L'n'));
    EXPECT_EQ(rc, NO_ERROR);
    // A name in its long form already is left as it is.
    const std::string already = "\\\\?\\C:\\" + part + "\\" + part;
    EXPECT_EQ(wideOf(already.c_str(), &rc), L"\\\\?\\C:\\" + std::wstring(200, L'n') + L"\\" + std::wstring(200, L'n'));
}

TEST(WideNameTest, NamesThatNameNothing)
{
    APIRET rc = NO_ERROR;
    wideOf("", &rc);
    EXPECT_EQ(rc, static_cast<APIRET>(ERROR_FILE_NOT_FOUND));  // not the current directory
    wideOf("a\xFF.txt", &rc);
    EXPECT_EQ(rc, static_cast<APIRET>(ERROR_NO_UNICODE_TRANSLATION));
}

}  // namespace
