// Files as SARIF and Code Quality name them: the path from the directory
// the run started in, or the absolute path outside it, percent-encoded
// where a URI is asked.
#include <gtest/gtest.h>

#include <string>

#include "linter/formats/document_paths.h"

namespace {

TEST(DocumentPaths, ANameFromTheTopOrAbsolute)
{
    const struct {
        const char* name;
        const char* path;
        bool below;
    } cases[] = {
        {"a.txt", "a.txt", true},
        {"./d/./a.txt", "d/a.txt", true},
        {"d//a.txt", "d/a.txt", true},
        {"d/../a.txt", "a.txt", true},
        {"../top/a.txt", "a.txt", true},
        {"../other/a.txt", "/work/other/a.txt", false},
        {"../../../../a.txt", "/a.txt", false},
        {"/work/top/d/a.txt", "d/a.txt", true},
        {"/work/top/../top/a.txt", "a.txt", true},
        {"/work/topper/a.txt", "/work/topper/a.txt", false},
        {"/etc/hosts", "/etc/hosts", false},
        {"/work/top", "/work/top", false},
    };
    for (const auto& c : cases) {
        const PlacedName placed = placedName(c.name, "/work/top");
        EXPECT_EQ(placed.path, c.path) << c.name;
        EXPECT_EQ(placed.below, c.below) << c.name;
    }
    EXPECT_EQ(placedName("a.txt", "/").path, "a.txt");
    EXPECT_EQ(placedName("../a.txt", "/").path, "a.txt");  // the root's ".." is the root
}

TEST(DocumentPaths, URIsPercentEncodeAllButTheUnreserved)
{
    std::string uri;
    {
        AppendBuffer to(uri);
        appendUriPath(to, "d/a b%c&d<e\"f'g:h#i?j\xFF\x01~_-.txt");
    }
    EXPECT_EQ(uri, "d/a%20b%25c%26d%3Ce%22f%27g%3Ah%23i%3Fj%FF%01~_-.txt");
    EXPECT_EQ(directoryUri("/work/my top"), "file:///work/my%20top/");
    EXPECT_EQ(directoryUri("/"), "file:///");
}

}  // namespace
