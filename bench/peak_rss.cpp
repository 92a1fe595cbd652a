// Runs a command and writes its peak resident set size in KiB to a file, like
// GNU time's "-f %M -o FILE": the fallback where GNU time is not installed.
//
//   peak_rss FILE COMMAND [ARG...]
//
// The command's own output passes through unchanged; the exit status is the
// command's.
#include <cerrno>
#include <cstdio>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fputs("usage: peak_rss FILE COMMAND [ARG...]\n", stderr);
        return 2;
    }
    pid_t child = ::fork();
    if (child < 0) {
        std::perror("peak_rss: fork");
        return 1;
    }
    if (child == 0) {
        ::execvp(argv[2], argv + 2);
        std::perror(argv[2]);
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    while (::wait4(child, &status, 0, &usage) < 0)
        if (errno != EINTR) {
            std::perror("peak_rss: wait4");
            return 1;
        }
    // ru_maxrss is in KiB on Linux.
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr || std::fprintf(out, "%ld\n", usage.ru_maxrss) < 0 || std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + WTERMSIG(status);
}
