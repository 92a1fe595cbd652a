// Writes a deterministic text corpus for the benchmarks (the text itself:
// corpus.h).
//
//   gen_corpus --kind KIND [--size BYTES] [--seed N] [--out FILE]
//
// KIND   prose   lines of words, about 45 characters, CR LF, no trailing blanks
//        blanks  prose, about 7 % of the lines ending in 1 to 3 SPACE/TAB
//        long    lines of 100,000 characters, CR LF
//        empty   CR LF only
//        tiny    prose of 1 KiB (the size is fixed)
//        mixed   prose, about 1 % of the lines ended by LF alone and 1 % by
//                CR alone: a mix of line-end types, for comparing counts
//        lf      prose with LF line ends only
//        late    prose without trailing blanks, and as its last line the one
//                line that ends in a blank: a finding only at the very end
// BYTES  a number, optionally followed by K, M or G (powers of 1024); the file
//        gets exactly this many bytes (odd sizes of `empty` are rounded down)
// N      seed of the sequence, default 1
// FILE   output file, default standard output
#include "bench/corpus.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Buffered writer on a file descriptor: large writes keep generation far
// faster than the programs that will read the corpus.
class Output {
  public:
    explicit Output(int fd) : fd_(fd) { buffer_.reserve(capacity); }
    ~Output() { flush(); }
    void put(std::string_view s)
    {
        buffer_.append(s);
        if (buffer_.size() >= capacity) flush();
    }
    void flush()
    {
        const char* p = buffer_.data();
        std::size_t left = buffer_.size();
        while (left > 0) {
            ssize_t n = ::write(fd_, p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                std::perror("gen_corpus: write");
                std::exit(1);
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        buffer_.clear();
    }

  private:
    static constexpr std::size_t capacity = 1u << 20;
    int fd_;
    std::string buffer_;
};

bool parseSize(const char* text, std::uint64_t& size)
{
    char* end = nullptr;
    errno = 0;
    unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text) return false;
    std::uint64_t unit = 1;
    if (*end == 'K' || *end == 'k')
        unit = 1ull << 10;
    else if (*end == 'M' || *end == 'm')
        unit = 1ull << 20;
    else if (*end == 'G' || *end == 'g')
        unit = 1ull << 30;
    if (unit != 1) ++end;
    if (*end != '\0') return false;
    size = value * unit;
    return true;
}

bool parseKind(std::string_view text, corpus::Kind& kind)
{
    for (const corpus::NamedKind& named : corpus::namedKinds)
        if (named.name == text) {
            kind = named.kind;
            return true;
        }
    return false;
}

int usage()
{
    std::fputs("usage: gen_corpus --kind prose|blanks|long|empty|tiny|mixed|lf|late [--size BYTES[K|M|G]]"
               " [--seed N] [--out FILE]\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    corpus::Kind kind = corpus::Kind::prose;
    bool kindGiven = false;
    std::uint64_t size = 64ull << 20;
    std::uint64_t seed = 1;
    const char* outName = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (i + 1 >= argc) return usage();
        const char* value = argv[++i];
        if (arg == "--kind") {
            if (!parseKind(value, kind)) return usage();
            kindGiven = true;
        } else if (arg == "--size") {
            if (!parseSize(value, size)) return usage();
        } else if (arg == "--seed") {
            if (!parseSize(value, seed)) return usage();
        } else if (arg == "--out") {
            outName = value;
        } else {
            return usage();
        }
    }
    if (!kindGiven) return usage();

    int fd = STDOUT_FILENO;
    if (outName != nullptr && std::strcmp(outName, "-") != 0) {
        fd = ::open(outName, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) {
            std::perror(outName);
            return 1;
        }
    }
    {
        Output out(fd);
        corpus::write(out, kind, size, seed);
    }
    if (fd != STDOUT_FILENO && ::close(fd) != 0) {
        std::perror(outName);
        return 1;
    }
    return 0;
}
