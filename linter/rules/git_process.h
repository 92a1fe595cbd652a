// git itself, run beside the checks: in a work tree the files, their
// attributes, the changed lines and the staged contents are what git says,
// under the user's environment and configuration, so the run asks git.
//
// A GitProcess is one git command: its standard output read as it comes,
// its standard input written when asked, what it says on standard error
// kept for the message when it fails. It is ended and reaped when it goes,
// whatever state it is in, so that a break or an early end leaves no git
// behind.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class GitProcess {
public:
    // git with `arguments` (without "git"), started in `directory` ("": the
    // current one), its input a pipe when `input`, else /dev/null, with
    // the "NAME=value" entries of `setting` in its environment beside ours.
    // nullptr with errno in `*failure` when it cannot be started (git
    // missing).
    static std::unique_ptr<GitProcess> start(const std::vector<std::string>& arguments, const std::string& directory,
                                             bool input, int* failure, const std::vector<std::string>& setting = {});
    // The same, with why it cannot be started said in `*failure`.
    static std::unique_ptr<GitProcess> start(const std::vector<std::string>& arguments, const std::string& directory,
                                             bool input, std::string* failure);
    ~GitProcess();
    GitProcess(const GitProcess&) = delete;
    GitProcess& operator=(const GitProcess&) = delete;

    // Up to `size` bytes of its output; 0 at its end, -1 with errno set.
    // After a break it is -1 with EINTR however long git takes to say more.
    ssize_t read(char* into, std::size_t size);
    // All the bytes to its input; false once it no longer reads.
    bool write(std::string_view bytes);
    void closeInput();
    // Waits for it to end, its output read or not: true when it exited 0.
    // Otherwise `*said` (when given) is what git said on standard error,
    // its last line, or how it ended.
    bool finish(std::string* said = nullptr);
    // Everything it said on standard error so far (its last 64 KiB at most).
    std::string said() const;
    // Tells it to end now, its pipes left open for whoever reads or writes
    // them on another thread: they see its end.
    void stop();

private:
    GitProcess() = default;
    void end();

    pid_t pid_ = -1;
#ifdef _WIN32
    void* process_ = nullptr;  // its handle
#endif
    int output_ = -1;
    int input_ = -1;
    int errors_ = -1;  // a memory file: git writes there however much it says
    int status_ = 0;
    bool reaped_ = false;
};

// The NUL-ended records of a git command's output (`-z`), one at a time.
class GitRecords {
public:
    explicit GitRecords(GitProcess& process) : process_(process) {}
    // The next record, without its NUL, valid until the next call; false at
    // the end of the output (a last record without its NUL is dropped, as
    // git never writes one) or when it cannot be read.
    bool next(std::string_view* record);
    // Up to the next `byte` instead of a NUL (git cat-file's header lines).
    bool nextUpTo(char byte, std::string_view* record);
    // Exactly `size` bytes, appended to `into` (git cat-file's contents).
    bool take(std::size_t size, std::string* into);

private:
    bool fill();

    GitProcess& process_;
    std::vector<char> buffer_ = std::vector<char>(1 << 16);
    std::size_t begin_ = 0;  // begin_ <= end_ <= buffer_.size(): [begin_, end_) not yet taken
    std::size_t end_ = 0;
    bool ended_ = false;
};
