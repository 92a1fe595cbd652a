// The floor of the benchmarks: reads a file with read(2) and does nothing with
// the bytes, in one small process, so that its time is the cost of getting the
// bytes from the page cache and nothing else. Two reads in blocks of 16 KiB are
// what a checker that reads the file once for its line ends and once for its
// blanks cannot go below; `--once --block 131072` is one read in the blocks of
// tools like wc and cat.
//
//   read_twice [--once] [--block BYTES] FILE
//
// Writes nothing; exit status 0, or 1 with a message when the file cannot be
// read, 2 on a usage error. It uses the C library alone and is linked without
// the C++ runtime (CMakeLists.txt): loading libstdc++ would add a millisecond
// to every run, more than the whole floor of a small file.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace {

int usage()
{
    std::fputs("usage: read_twice [--once] [--block BYTES] FILE\n", stderr);
    return 2;
}

// Reads from the current offset to the end of the file.
bool readToEnd(int fd, char* buffer, std::size_t block)
{
    for (;;) {
        ssize_t n = ::read(fd, buffer, block);
        if (n > 0) continue;
        if (n == 0) return true;
        if (errno != EINTR) return false;
    }
}

} // namespace

int main(int argc, char** argv)
{
    int passes = 2;
    std::size_t block = 16384;
    const char* name = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--once") {
            passes = 1;
        } else if (arg == "--block") {
            if (++i >= argc) return usage();
            char* end = nullptr;
            errno = 0;
            unsigned long long value = std::strtoull(argv[i], &end, 10);
            // Up to 64 MiB: beyond that a block is no longer a buffer but the file.
            if (errno != 0 || end == argv[i] || *end != '\0' || value == 0 || value > (64ull << 20))
                return usage();
            block = static_cast<std::size_t>(value);
        } else if (name == nullptr && !arg.starts_with("--")) {
            name = argv[i];
        } else {
            return usage();
        }
    }
    if (name == nullptr) return usage();

    int fd = ::open(name, O_RDONLY);
    if (fd < 0) {
        std::perror(name);
        return 1;
    }
    // Page-aligned, as a program's own buffer would be, so that the copy out of
    // the page cache runs at its best.
    void* memory = nullptr;
    if (::posix_memalign(&memory, 4096, block) != 0) {
        std::fputs("read_twice: out of memory\n", stderr);
        return 1;
    }
    char* buffer = static_cast<char*>(memory);
    for (int pass = 0; pass < passes; ++pass) {
        if ((pass > 0 && ::lseek(fd, 0, SEEK_SET) != 0) || !readToEnd(fd, buffer, block)) {
            std::perror(name);
            return 1;
        }
    }
    ::close(fd);
    std::free(buffer);
    return 0;
}
