// randveeg-check --fix when it is stopped or not alone: a break in the
// middle of a slow write or fsync leaves no copy behind, named or not, and
// two runs over one tree never take each other's copies for files.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tests/e2e/fix_tree.h"

namespace {

// The shim's file system without unnamed files (O_TMPFILE): a copy has a
// name from the start.
const std::string noUnnamedFiles = "RANDVEEG_NO_TMPFILE=1";

class FixBreaksE2e : public FixTree {
protected:
    // Whether the descriptor is open for writing, as /proc tells its flags.
    static bool writing(pid_t pid, const char* fd)
    {
        std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + fd);
        std::string key;
        std::string value;
        while (info >> key >> value)
            if (key == "flags:") return (std::stoul(value, nullptr, 8) & O_ACCMODE) != O_RDONLY;
        return false;
    }

    // Whether the run holds a file of the tree open for writing: its copy,
    // named or not ("#123 (deleted)" for one of O_TMPFILE).
    bool holdsACopy(pid_t pid) const
    {
        const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
        DIR* listed = opendir(fds.c_str());
        if (listed == nullptr) return false;
        bool found = false;
        while (const dirent* entry = readdir(listed)) {
            char target[4096];
            const ssize_t length = readlink((fds + "/" + entry->d_name).c_str(), target, sizeof target - 1);
            if (length <= 0) continue;
            const std::string to(target, static_cast<std::size_t>(length));
            if (to.starts_with(tree + "/") && writing(pid, entry->d_name)) found = true;
        }
        closedir(listed);
        return found;
    }
};

struct SlowCall {
    const char* what;
    const char* call;  // made slow (3 seconds) at its occurrence
    const char* at;
    bool named;  // the file system has no unnamed files: the copy has a name all along
};

// Show that a break while a write or the fsync of the copy takes long
// ends the run by the break's signal within its wind-down time, and that
// nothing is left of the copy: an unnamed one goes with the process, a
// named one is removed before the signal ends it.
TEST_F(FixBreaksE2e, ABreakDuringASlowWriteOrFsyncLeavesNoCopy)
{
    // One finding, so that no report is written before the copy: its
    // second write is the copy's second block.
    const std::string before = repeated("a clean line\r\n", 40000) + "x \r\n";
    const SlowCall calls[] = {
        {"a slow write, unnamed copy", "write", "2", false},
        {"a slow write, named copy", "write", "2", true},
        {"a slow fsync, unnamed copy", "fsync", "1", false},
        {"a slow fsync, named copy", "fsync", "1", true},
    };
    for (const SlowCall& c : calls) {
        SCOPED_TRACE(c.what);
        clear();
        plant({{"f.txt", before}});
        std::vector<std::string> settings = {std::string("RANDVEEG_SLOW_AT=") + c.call + "," + c.at};
        if (c.named) settings.push_back(noUnnamedFiles);
        RunningProgram running = start({"--fix", "-q", "--format=gnu", "f.txt"}, shimmed(settings));
        bool copying = false;
        for (int wait = 0; wait < 400 && !copying; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            copying = holdsACopy(running.pid);
        }
        // Well inside the slow call.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (c.named) {
            EXPECT_EQ(namesInTree().size(), 2u) << "no named copy while the call was slow";
        }
        const auto broken = std::chrono::steady_clock::now();
        kill(running.pid, SIGINT);
        const ProgramResult r = finishProgram(&running);
        const auto took = std::chrono::steady_clock::now() - broken;
        EXPECT_TRUE(copying) << "the run never had its copy open";
        EXPECT_EQ(r.signal, SIGINT);
        EXPECT_LT(took, std::chrono::milliseconds(2500)) << "the break waited for the slow call";
        EXPECT_TRUE(readFile(path("f.txt")) == before) << "the file changed";
        EXPECT_EQ(namesInTree(), std::vector<std::string>{"f.txt"});
    }
}

// Show that two runs mending one tree at the same time never meet each
// other's copies (as files that cannot be opened, or that changed while
// read): each mends its own half of every folder, so that neither has
// anything to report but its own mends, and the tree ends mended. Named
// copies, as a file system without unnamed files has them all along the
// write, are passed over as well as the moment's name of an unnamed one.
TEST_F(FixBreaksE2e, TwoRunsSideBySideNeverMeetEachOthersCopies)
{
    std::vector<TreeFile> files;
    // Big enough that a copy takes a while to write, where the other
    // run's walk may meet it.
    const std::string dirty = repeated("a line \r\n", 40000);
    for (int folder = 0; folder < 10; ++folder)
        for (int n = 0; n < 6; ++n)
            files.push_back({"d" + std::to_string(folder) + "/f" + std::to_string(n) + (n % 2 == 0 ? "a" : "b") + ".txt",
                             dirty});
    int troubled = 0;
    for (int round = 0; round < 12; ++round) {
        const bool named = round % 2 == 1;
        SCOPED_TRACE("round " + std::to_string(round) + (named ? ", named copies" : ", unnamed copies"));
        clear();
        plant(files);
        std::vector<std::string> settings;
        if (named) settings = {noUnnamedFiles};
        RunningProgram one = start({"--fix", "-q", "--format=gnu", "--exclude=*b.txt"}, shimmed(settings));
        // The other starts once the first writes copies: its walk lists
        // folders that hold them.
        for (int wait = 0; wait < 2000 && !holdsACopy(one.pid); ++wait)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        RunningProgram other = start({"--fix", "-q", "--format=gnu", "--exclude=*a.txt"}, shimmed(settings));
        const ProgramResult first = finishProgram(&one);
        const ProgramResult second = finishProgram(&other);
        for (const ProgramResult* r : {&first, &second}) {
            if (r->status == 2) ++troubled;
            EXPECT_EQ(r->status, 1) << r->err.substr(0, 2000);
            EXPECT_EQ(r->err, "");
            EXPECT_EQ(r->out.find(".~rvc"), std::string::npos) << "a copy was checked";
        }
        expectRun(check({"-q"}), "", "", 0);
        for (int folder = 0; folder < 10; ++folder)
            EXPECT_EQ(namesInTree("d" + std::to_string(folder)).size(), 6u) << "a copy was left";
    }
    EXPECT_EQ(troubled, 0);
}

}  // namespace
