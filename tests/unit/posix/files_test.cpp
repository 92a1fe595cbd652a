// The file layer's status query on real files: on a thread whose open rules
// ask for it, the first query of a handle is answered by the open's own
// status; every other query asks the system.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/doscalls.h"
#include "platform/posix/open_below.h"
#include "tests/unit/posix/scratch_directory.h"

namespace {

class FileStatusTest : public ScratchDirectoryTest {
protected:
    void SetUp() override
    {
        ScratchDirectoryTest::SetUp();
        std::ofstream(base / "f") << "abc";
        std::ofstream(base / "g") << "ghijk";
    }
    void TearDown() override
    {
        setThreadOpenRules(nullptr);
        ScratchDirectoryTest::TearDown();
    }

    // Another writer makes the file longer.
    void grow(const char* name, const std::string& bytes) const { std::ofstream(base / name, std::ios::app) << bytes; }

    // The size a query of the handle answers.
    static ULONGLONG sizeOf(HFILE file)
    {
        FILESTATUS3 status = {};
        EXPECT_EQ(DosQueryFileInfo(file, &status), NO_ERROR);
        return status.cbFile;
    }

    HFILE opened(const char* name) const
    {
        HFILE file = 0;
        EXPECT_EQ(DosOpen((base / name).c_str(), &file, OPEN_FLAGS_SEQUENTIAL), NO_ERROR);
        return file;
    }

};

// Show that the first query after the open tells the file as it was opened,
// and the queries after it the file as it is now; that a read or a move of
// the read position before it makes it ask too; and that the status kept is
// the handle's own, not another's.
TEST_F(FileStatusTest, OnlyTheFirstQueryAfterTheOpenUsesItsStatus)
{
    ThreadOpenRules rules;
    rules.reuseOpenStatus = true;
    setThreadOpenRules(&rules);

    HFILE file = opened("f");
    grow("f", "de");
    EXPECT_EQ(sizeOf(file), 3u);
    EXPECT_EQ(sizeOf(file), 5u);
    DosClose(file);

    file = opened("f");
    char byte = 0;
    ULONG got = 0;
    ASSERT_EQ(DosRead(file, &byte, 1, &got), NO_ERROR);
    grow("f", "f");
    EXPECT_EQ(sizeOf(file), 6u);
    DosClose(file);

    file = opened("f");
    ASSERT_EQ(DosSetFilePtr(file, 1), NO_ERROR);
    grow("f", "g");
    EXPECT_EQ(sizeOf(file), 7u);
    DosClose(file);

    const HFILE first = opened("f");
    const HFILE second = opened("g");
    EXPECT_EQ(sizeOf(first), 7u);
    EXPECT_EQ(sizeOf(second), 5u);
    DosClose(first);
    DosClose(second);
}

// Show that without the rules (randveeg) every query asks the system.
TEST_F(FileStatusTest, WithoutTheRulesEveryQueryAsks)
{
    const HFILE file = opened("f");
    grow("f", "de");
    EXPECT_EQ(sizeOf(file), 5u);
    DosClose(file);
}

}  // namespace
