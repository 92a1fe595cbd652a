// What randveeg-check --fix keeps of a file besides its mended bytes: the
// set-user-ID, set-group-ID and sticky bits, extended attributes and the
// POSIX ACL, chattr's flags, a name of any length; and a file whose
// group it cannot keep is not given wider access, it is left alone.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "tests/e2e/fix_tree.h"

namespace {

class FixKeepsE2e : public FixTree {
protected:
    // A run as the unprivileged user 65534 in a tree that user owns; the
    // reason to skip when it cannot be had.
    ProgramResult asNobody(const std::vector<std::string>& arguments) const
    {
        ProgramOptions options = checkOptions();
        options.asNobody = true;
        return runProgram(arguments, options);
    }

    void giveToNobody(const std::string& name) const { ASSERT_EQ(chown(path(name).c_str(), 65534, 65534), 0); }

    static std::string attribute(const std::string& file, const char* name)
    {
        char value[1024];
        const ssize_t got = lgetxattr(file.c_str(), name, value, sizeof value);
        return got < 0 ? "(none)" : std::string(value, static_cast<std::size_t>(got));
    }
};

// The extended attribute's form of a POSIX ACL: a version, then entries of
// tag, permissions and id, in the order of their tags.
std::string aclBytes(const std::vector<std::array<std::uint32_t, 3>>& entries)
{
    std::string bytes;
    const auto put = [&bytes](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(2, 4);
    for (const auto& [tag, permissions, id] : entries) {
        put(tag, 2);
        put(permissions, 2);
        put(id, 4);
    }
    return bytes;
}

constexpr std::uint32_t userObject = 0x01, namedUser = 0x02, groupObject = 0x04, mask = 0x10, other = 0x20;
constexpr std::uint32_t noId = 0xFFFFFFFF;

// Show that the set-user-ID, set-group-ID and sticky bits stay when a user
// without privileges mends the file: a write by such a user clears the
// first two, so they must be set after the last one.
TEST_F(FixKeepsE2e, SpecialModeBitsAreKeptForAnUnprivilegedUser)
{
    if (geteuid() != 0) GTEST_SKIP() << "the test gives its tree to uid 65534, which takes root";
    for (const mode_t mode : {mode_t{07755}, mode_t{04700}, mode_t{02750}, mode_t{01644}}) {
        SCOPED_TRACE(mode);
        clear();
        plant({{"f.txt", "x \r\n"}});
        giveToNobody("");
        giveToNobody("f.txt");
        ASSERT_EQ(chmod(path("f.txt").c_str(), mode), 0);
        const ProgramResult r = asNobody({"--fix", "-q", "--format=gnu", "f.txt"});
        if (!r.setupFailure.empty()) GTEST_SKIP() << "cannot run as uid 65534 here: " << r.setupFailure;
        expectRun(r, "f.txt:1:2: 1 trailing blank\nf.txt: mended: trailing blanks removed\n", "", 1);
        struct stat after = {};
        ASSERT_EQ(stat(path("f.txt").c_str(), &after), 0);
        EXPECT_EQ(readFile(path("f.txt")), "x\r\n");
        EXPECT_EQ(after.st_mode & 07777, mode);
        EXPECT_EQ(after.st_uid, 65534u);
        EXPECT_EQ(after.st_gid, 65534u);
    }
}

// Show that a user's extended attribute and the POSIX ACL stay, so that
// the owning group keeps r-- though the mode's group bits (the ACL's mask)
// say rw-; and that the ACL a directory would give a new file by default
// is not given to a file that had none.
TEST_F(FixKeepsE2e, ExtendedAttributesAndTheAclAreKept)
{
    plant({{"f.txt", "x \r\n"}, {"plain/g.txt", "y \r\n"}});
    const std::string acl = aclBytes({{userObject, 6, noId}, {namedUser, 6, 65534}, {groupObject, 4, noId},
                                      {mask, 6, noId}, {other, 0, noId}});
    if (setxattr(path("f.txt").c_str(), "user.origin", "kept", 4, 0) != 0)
        GTEST_SKIP() << "no user extended attributes on this file system: " << std::strerror(errno);
    if (setxattr(path("f.txt").c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "no POSIX ACLs on this file system: " << std::strerror(errno);
    const std::string defaultAcl = aclBytes({{userObject, 6, noId}, {namedUser, 7, 65534}, {groupObject, 4, noId},
                                             {mask, 7, noId}, {other, 4, noId}});
    ASSERT_EQ(setxattr(path("plain").c_str(), "system.posix_acl_default", defaultAcl.data(), defaultAcl.size(), 0), 0);
    ASSERT_EQ(chmod(path("plain/g.txt").c_str(), 0640), 0);
    struct stat before = {};
    ASSERT_EQ(stat(path("f.txt").c_str(), &before), 0);
    ASSERT_EQ(before.st_mode & 0777, 0660u) << "the ACL's mask shows as the group's bits";

    expectRun(check({"--fix", "-q", "--format=gnu", "f.txt", "plain/g.txt"}),
              "f.txt:1:2: 1 trailing blank\nf.txt: mended: trailing blanks removed\n"
              "plain/g.txt:1:2: 1 trailing blank\nplain/g.txt: mended: trailing blanks removed\n",
              "", 1);
    EXPECT_EQ(readFile(path("f.txt")), "x\r\n");
    EXPECT_EQ(attribute(path("f.txt"), "user.origin"), "kept");
    EXPECT_TRUE(attribute(path("f.txt"), "system.posix_acl_access") == acl) << "the ACL went or changed";
    struct stat after = {};
    ASSERT_EQ(stat(path("f.txt").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(readFile(path("plain/g.txt")), "y\r\n");
    EXPECT_EQ(attribute(path("plain/g.txt"), "system.posix_acl_access"), "(none)");
    ASSERT_EQ(stat(path("plain/g.txt").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
}

// Show that a file whose group the user cannot give its copy is left
// alone where that group may do more than others (its copy, in the
// user's group, would let that group in), and mended where it may not.
TEST_F(FixKeepsE2e, AGroupThatCannotBeKeptLeavesTheFileAloneOnlyWhereItMattered)
{
    if (geteuid() != 0) GTEST_SKIP() << "the test gives its tree to uid 65534, which takes root";
    plant({{"group-reads.txt", "x \r\n"}, {"all-read.txt", "y \r\n"}});
    giveToNobody("");
    for (const char* name : {"group-reads.txt", "all-read.txt"})
        ASSERT_EQ(chown(path(name).c_str(), 65534, 0), 0);
    ASSERT_EQ(chmod(path("group-reads.txt").c_str(), 0640), 0);
    ASSERT_EQ(chmod(path("all-read.txt").c_str(), 0644), 0);
    const ProgramResult r = asNobody({"--fix", "-q", "--format=gnu", "group-reads.txt", "all-read.txt"});
    if (!r.setupFailure.empty()) GTEST_SKIP() << "cannot run as uid 65534 here: " << r.setupFailure;
    expectRun(r,
              "group-reads.txt:1:2: 1 trailing blank\nall-read.txt:1:2: 1 trailing blank\n"
              "all-read.txt: mended: trailing blanks removed\n",
              "randveeg-check: group-reads.txt: not mended: its group cannot be kept: Operation not permitted\n", 2);
    EXPECT_EQ(readFile(path("group-reads.txt")), "x \r\n");
    EXPECT_EQ(readFile(path("all-read.txt")), "y\r\n");
    EXPECT_EQ(namesInTree(), (std::vector<std::string>{"all-read.txt", "group-reads.txt"}));
}

// Show that chattr's no-dump flag stays, where the file system has the flags.
TEST_F(FixKeepsE2e, FileFlagsAreKept)
{
    plant({{"f.txt", "x \r\n"}});
    {
        const int fd = open(path("f.txt").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        int flags = 0;
        const bool set = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                         (flags |= FS_NODUMP_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        const int error = errno;
        close(fd);
        if (!set) GTEST_SKIP() << "no chattr flags on this file system: " << std::strerror(error);
    }
    expectRun(check({"--fix", "-q", "--format=gnu", "f.txt"}),
              "f.txt:1:2: 1 trailing blank\nf.txt: mended: trailing blanks removed\n", "", 1);
    EXPECT_EQ(readFile(path("f.txt")), "x\r\n");
    const int fd = open(path("f.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int flags = 0;
    EXPECT_EQ(ioctl(fd, FS_IOC_GETFLAGS, &flags), 0);
    close(fd);
    EXPECT_NE(flags & FS_NODUMP_FL, 0) << "the no-dump flag went";
}

// Show that a name as long as a name can be (255 bytes) is mended: the
// copy's own name is short whatever the original's.
TEST_F(FixKeepsE2e, ANameOfTheLongestLengthIsMended)
{
    const std::string name = std::string(251, 'n') + ".txt";
    plant({{name, "x \r\n"}});
    expectRun(check({"--fix", "-q", "--format=gnu", name}),
              name + ":1:2: 1 trailing blank\n" + name + ": mended: trailing blanks removed\n", "", 1);
    EXPECT_EQ(readFile(path(name)), "x\r\n");
    EXPECT_EQ(namesInTree(), std::vector<std::string>{name});
}

// Show that a sparse file, text by its attributes, is left alone and said
// so: its copy would have its holes filled, a gigabyte on disk for one of
// a few blocks.
TEST_F(FixKeepsE2e, ASparseFileIsLeftAloneWithItsHoles)
{
    if (runTool({"git", "init", "-q", tree}) != 0) GTEST_SKIP() << "no git to make a work tree with";
    plant({{".gitattributes", "*.txt text eol=crlf\n"}});
    {
        const int fd = open(path("s.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, "x \r\n", 4, 0), 4);
        ASSERT_EQ(pwrite(fd, "y\r\n", 3, 1 << 20), 3);
        close(fd);
    }
    ageFile(path("s.txt"));
    const FileState before = stateOf(path("s.txt"));
    if (before.blocks * 512 >= (1 << 20)) GTEST_SKIP() << "this file system keeps no holes";
    expectRun(check({"--fix", "-q", "--format=gnu", "s.txt"}),
              "s.txt:1:2: 1 trailing blank\ns.txt: not mended: a sparse file, whose holes a copy would fill\n", "", 1);
    EXPECT_EQ(stateOf(path("s.txt")), before);
}

}  // namespace
