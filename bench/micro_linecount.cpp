// Bytes per second of the census's counting kernels on one block of 16,384
// bytes: the census reads into the same buffer block after block, so the block
// is in the cache, as it is here. Every kernel is checked against the scalar
// reference on each text before it is timed: the one the CPU selects, and
// each vector kernel by name.
#include "bench/corpus.h"
#include "platform/linecount.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t blockSize = 16384; // the census's read size

bool sameCounts(const LineEndCounts& a, const LineEndCounts& b)
{
    return a.crCount == b.crCount && a.lfCount == b.lfCount && a.crlfCount == b.crlfCount &&
           a.previousByte == b.previousByte;
}

void countBlock(benchmark::State& state, LineEndCounter count, corpus::Kind kind)
{
    const std::string text = corpus::text(kind, blockSize, 1);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());

    LineEndCounts reference{}, checked{};
    countLineEndsScalar(bytes, text.size(), &reference);
    count(bytes, text.size(), &checked);
    if (!sameCounts(reference, checked)) {
        state.SkipWithError("kernel disagrees with the scalar reference");
        return;
    }

    LineEndCounts counts{};
    for (auto _ : state) {
        count(bytes, text.size(), &counts);
        benchmark::DoNotOptimize(counts);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    // Prose has a line end every 47 bytes or so, long lines almost none, empty
    // lines nothing else: the three extremes a kernel's speed may depend on.
    constexpr corpus::Kind texts[] = {corpus::Kind::prose, corpus::Kind::longLines, corpus::Kind::empty};
    struct Kernel {
        const char* name;
        LineEndCounter count;
    };
    std::vector<Kernel> kernels = {{"scalar", countLineEndsScalar}, {"selected", lineEndCounter()}};
#if defined(RANDVEEG_X86_KERNELS)
    kernels.push_back({"sse2", countLineEndsSse2});
    if (cpuHasAvx2()) kernels.push_back({"avx2", countLineEndsAvx2});
    if (cpuHasAvx512()) kernels.push_back({"avx512", countLineEndsAvx512});
#endif
#if defined(RANDVEEG_NEON_KERNELS)
    kernels.push_back({"neon", countLineEndsNeon});
#endif

    for (const Kernel& kernel : kernels)
        for (const corpus::Kind text : texts)
            benchmark::RegisterBenchmark(
                (std::string("count_line_ends/") + kernel.name + "/" + corpus::kindName(text)).c_str(), countBlock,
                kernel.count, text);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
