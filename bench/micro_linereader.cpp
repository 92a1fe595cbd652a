// Lines per second of the scan's line reader over 4 MiB of text, from memory
// (the cost of the reader alone) and from a memfd file, which lives in tmpfs
// like a file in the page cache (the reader with its system calls). Each line
// goes into a buffer of 16,385 bytes, as the scan reads at most 16,384
// characters and a terminating zero.
#include "bench/corpus.h"
#include "platform/linereader.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::size_t textSize = 4u << 20;
constexpr std::size_t lineLimit = 16385;

struct MemorySource {
    const std::string* text;
    std::size_t pos;
};

long readMemory(void* context, unsigned char* into, std::size_t wanted)
{
    auto* source = static_cast<MemorySource*>(context);
    const std::size_t left = source->text->size() - source->pos;
    const std::size_t n = wanted < left ? wanted : left;
    std::memcpy(into, source->text->data() + source->pos, n);
    source->pos += n;
    return static_cast<long>(n);
}

long readFd(void* context, unsigned char* into, std::size_t wanted)
{
    const int fd = *static_cast<int*>(context);
    for (;;) {
        const ssize_t got = ::read(fd, into, wanted);
        if (got >= 0) return static_cast<long>(got);
        if (errno != EINTR) return -1;
    }
}

// Reads every line once; returns the number of lines.
// The reader's buffer, aligned as the POSIX text stream aligns it, so that
// every read lands at an aligned address (see lineReaderLead).
struct AlignedBuffer {
    std::vector<unsigned char> storage;
    unsigned char* data;
    explicit AlignedBuffer(std::size_t size) : storage(size + lineReaderLead)
    {
        const auto address = reinterpret_cast<std::uintptr_t>(storage.data());
        data = storage.data() + (lineReaderLead - address % lineReaderLead) % lineReaderLead;
    }
};

std::int64_t readAll(LineSourceRead read, void* context, AlignedBuffer& buffer,
                     std::size_t readSize, char* line)
{
    LineReader reader;
    lineReaderInit(&reader, read, context, buffer.data, readSize);
    std::int64_t lines = 0;
    while (lineReaderNext(&reader, line, lineLimit) != 0) ++lines;
    benchmark::DoNotOptimize(line[0]);
    return lines;
}

void finish(benchmark::State& state, std::int64_t lines)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(textSize));
    state.counters["lines_per_second"] = benchmark::Counter(
        static_cast<double>(lines) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void fromMemory(benchmark::State& state, corpus::Kind kind)
{
    const std::string text = corpus::text(kind, textSize, 1);
    const auto readSize = static_cast<std::size_t>(state.range(0));
    AlignedBuffer buffer(lineReaderBufferSize(readSize));
    std::vector<char> line(lineLimit);
    std::int64_t lines = 0;
    for (auto _ : state) {
        MemorySource source{&text, 0};
        lines = readAll(readMemory, &source, buffer, readSize, line.data());
    }
    finish(state, lines);
}

void fromFile(benchmark::State& state, corpus::Kind kind)
{
    const std::string text = corpus::text(kind, textSize, 1);
    const int fd = ::memfd_create("randveeg-bench", 0);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        state.SkipWithError("cannot create the memfd file");
        if (fd >= 0) ::close(fd);
        return;
    }
    const auto readSize = static_cast<std::size_t>(state.range(0));
    AlignedBuffer buffer(lineReaderBufferSize(readSize));
    std::vector<char> line(lineLimit);
    std::int64_t lines = 0;
    for (auto _ : state) {
        ::lseek(fd, 0, SEEK_SET);
        int context = fd;
        lines = readAll(readFd, &context, buffer, readSize, line.data());
    }
    ::close(fd);
    finish(state, lines);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    constexpr corpus::Kind texts[] = {corpus::Kind::prose, corpus::Kind::blanks, corpus::Kind::longLines,
                                      corpus::Kind::empty};
    // Read sizes: one census block, and the larger internal read of the POSIX
    // text stream, which trades a little memory for fewer system calls.
    for (const corpus::Kind text : texts) {
        benchmark::RegisterBenchmark((std::string("line_reader/memory/") + corpus::kindName(text)).c_str(), fromMemory,
                                     text)
            ->Arg(16 << 10)
            ->Arg(64 << 10);
        benchmark::RegisterBenchmark((std::string("line_reader/memfd/") + corpus::kindName(text)).c_str(), fromFile,
                                     text)
            ->Arg(16 << 10)
            ->Arg(64 << 10);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
