// randveeg-check.exe on what only Windows has: another program that holds
// a file open (tests/wine/hold_open.cpp), names longer than MAX_PATH, and
// names beyond the ANSI code page, given in UTF-16 and printed in UTF-8.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/check_tree.h"
#include "tests/e2e/program.h"

namespace {

class CheckWindowsE2e : public CheckTree {
protected:
    // Starts the holder on the tree's file and waits until it holds it;
    // closing *release lets it go.
    RunningProgram hold(const char* how, const std::string& name, int* release) const
    {
        int input[2];
        EXPECT_EQ(pipe2(input, O_CLOEXEC), 0);
        ProgramOptions options = inTree();
        options.binary = RANDVEEG_HOLD_OPEN;
        options.stdinFd = input[0];
        RunningProgram holder = start({how, name}, options);
        close(input[0]);
        *release = input[1];
        std::string said;
        char byte;
        while (said.find('\n') == std::string::npos && read(holder.outFd, &byte, 1) == 1) said += byte;
        EXPECT_EQ(said, "held\r\n");
        return holder;
    }

    // The names in the tree's directory, but "." and "..".
    std::vector<std::string> entries(const std::string& directory = "") const
    {
        std::vector<std::string> names;
        DIR* listing = opendir(path(directory).c_str());
        if (listing == nullptr) return names;
        while (const dirent* entry = readdir(listing))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.push_back(entry->d_name);
        closedir(listing);
        std::sort(names.begin(), names.end());
        return names;
    }
};

// A program that writes the file keeps the check from reading it (it is
// opened denying writers); one that only reads it lets the check read it,
// but keeps its name from being taken: --fix then reports it and leaves it
// whole, with no new file beside it.
TEST_F(CheckWindowsE2e, AFileAnotherProgramHoldsIsReportedAndLeftWhole)
{
    const std::string dirty = "a \r\nb\r\n";
    write("held.txt", dirty);
    int release = -1;
    {
        SCOPED_TRACE("a writer holds it");
        RunningProgram holder = hold("write", "held.txt", &release);
        expectRun(check({"--fix", "held.txt"}), "0 files checked, 0 with findings, 0 findings, 1 not checked\n",
                  "randveeg-check: held.txt: cannot open: Another program holds the file\n", 2);
        close(release);
        finishProgram(&holder);
    }
    {
        SCOPED_TRACE("a reader holds it");
        RunningProgram holder = hold("read", "held.txt", &release);
        expectRun(check({"--fix", "held.txt"}),
                  "held.txt:1: 1 trailing blank: a\xC2\xB7\n"
                  "1 file checked, 1 with findings, 1 finding, 1 not mended\n",
                  "randveeg-check: held.txt: not mended: Another program holds the file\n", 2);
        close(release);
        finishProgram(&holder);
    }
    EXPECT_EQ(readFile(path("held.txt")), dirty);
    EXPECT_EQ(entries(), std::vector<std::string>({"held.txt"}));
    // Let go, it is mended.
    expectRun(check({"--fix", "held.txt"}),
              "held.txt:1: 1 trailing blank: a\xC2\xB7\nheld.txt: mended: trailing blanks removed\n"
              "1 file checked, 1 with findings, 1 finding, 1 mended\n",
              "", 1);
    EXPECT_EQ(readFile(path("held.txt")), "a\r\nb\r\n");
}

// A tree whose names pass MAX_PATH (260) by far is walked and checked
// through its directories' handles and "\\?\" names, and reported by the
// names below the walk's top as anywhere else. (Its mend takes the POSIX
// rename, or a path of the directory's handle, which wine gives only up
// to MAX_PATH: it is not shown here.)
TEST_F(CheckWindowsE2e, NamesLongerThanMaxPathAreWalkedAndChecked)
{
    std::string deep;
    for (int i = 0; i < 7; ++i) deep += std::string(60, static_cast<char>('a' + i)) + "/";
    const std::string name = deep + "long.txt";
    ASSERT_GT(path(name).size(), 400u);
    plant({{name, "x \r\n"}, {"short.txt", "y\n"}});
    const std::string listing = name + ":1: 1 trailing blank: x\xC2\xB7\n"
                                       "short.txt:1: LF line end, CR LF expected (0 CR LF, 1 LF, 0 CR in the file)\n";
    expectRun(checkCrlf({}), listing + "2 files checked, 2 with findings, 2 findings\n", "", 1);
    expectRun(check({name}), name + ":1: 1 trailing blank: x\xC2\xB7\n1 file checked, 1 with findings, 1 finding\n",
              "", 1);
    expectRun(check({"--exclude=short.txt", deep}),
              deep + "long.txt:1: 1 trailing blank: x\xC2\xB7\n1 file checked, 1 with findings, 1 finding\n", "", 1);
}

// Names that no ANSI code page holds reach the program through the UTF-16
// command line, are found by the walk, and are printed in UTF-8, in every
// route: named, walked, listed by --files0-from.
TEST_F(CheckWindowsE2e, NamesBeyondTheAnsiCodePageAreUtf8Outside)
{
    const std::string name = "\xC3\xB1" "and\xC3\xBA-\xE6\x97\xA5\xE6\x9C\xAC/\xCE\xBB-\xF0\x9F\x98\x80.txt";
    plant({{name, "z \r\n"}});
    write("names", name + std::string(1, '\0'));
    const std::string out = name + ":1: 1 trailing blank: z\xC2\xB7\n1 file checked, 1 with findings, 1 finding\n";
    expectRun(check({name}), out, "", 1);
    expectRun(check({"--exclude=names"}), out, "", 1);
    expectRun(check({"--files0-from=names"}), out, "", 1);
}

}  // namespace
