// The scan's line reader against the reference of reference_lines.h.
//
// Input: four control bytes, then the file's bytes.
//   0: the reader's internal read size (1 to 64, or one of the sizes around
//      4 KiB and 16 KiB);
//   1: the line limit, terminating zero included (2 to 65, or the scan's
//      16,385 and its neighbours);
//   2: the read of the source that fails, counting from 1 (0: none);
//   3: bits 0-3: 0 for full reads, otherwise the seed of short reads (the
//      source hands over between 1 and the wanted number of bytes, as a
//      pipe may); bits 4-7: before the n-th line read, lineReaderSkipQuiet
//      passes over quiet lines first when bit 4 + n % 4 is set, and may
//      take the line after them in place.
// The reader must deliver exactly the reference's lines, each one as soon as
// the bytes read so far decide it; a failed read loses the line it falls in
// and every line after it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linereader.h"
#include "tests/reference_lines.h"

namespace {

void check(bool condition)
{
    if (!condition) std::abort();
}

struct Source {
    const unsigned char* data;
    std::size_t size;
    std::size_t position;
    unsigned reads;       // calls so far
    unsigned failingRead; // 0: none
    std::uint32_t shortSeed;
    bool failed;
    bool endSeen;
};

long readSource(void* context, unsigned char* into, std::size_t wanted)
{
    auto* source = static_cast<Source*>(context);
    check(!source->failed && !source->endSeen); // no read after an error or the end
    check(wanted >= 1);
    ++source->reads;
    if (source->reads == source->failingRead) {
        source->failed = true;
        return -1;
    }
    std::size_t count = source->size - source->position;
    if (count > wanted) count = wanted;
    if (source->shortSeed != 0 && count > 1) {
        source->shortSeed = source->shortSeed * 1103515245u + 12345u;
        count = 1 + (source->shortSeed >> 8) % count;
    }
    if (count == 0) source->endSeen = true;
    std::memcpy(into, source->data + source->position, count);
    source->position += count;
    return static_cast<long>(count);
}

std::size_t readSizeFrom(unsigned char b)
{
    static const std::size_t large[] = {4095, 4096, 4097, 16383, 16384, 16385};
    if (b >= 0xF0) return large[(b - 0xF0) % 6];
    return b % 64 + 1;
}

std::size_t limitFrom(unsigned char b)
{
    static const std::size_t large[] = {16385, 16384, 16386, 4097};
    if (b >= 0xF0) return large[(b - 0xF0) % 4];
    return b % 64 + 2;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t inputSize)
{
    if (inputSize < 4) return 0;
    const std::size_t readSize = readSizeFrom(input[0]);
    const std::size_t limit = limitFrom(input[1]);
    Source source{input + 4, inputSize - 4, 0, 0, input[2], input[3] & 0x0Fu, false, false};
    const unsigned skipMask = input[3] >> 4;

    const std::vector<reference::Line> lines = reference::textLines(source.data, source.size, limit);

    // Exactly the sizes the reader is promised: an access past them is caught.
    std::vector<unsigned char> buffer(lineReaderBufferSize(readSize));
    auto* destination = static_cast<char*>(std::malloc(limit));
    LineReader reader;
    lineReaderInit(&reader, readSource, &source, buffer.data(), readSize);

    std::size_t delivered = 0;
    for (unsigned n = 0;; ++n) {
        if (skipMask & (1u << (n % 4))) {
            // Only whole lines the scan would merely count: ended by an LF,
            // without NUL, and not ending in SPACE or TAB; at most one read.
            const unsigned readsBefore = source.reads;
            LineInPlace taken{};
            const std::size_t passed = lineReaderSkipQuiet(&reader, limit, &taken);
            check(source.reads <= readsBefore + 1);
            check(passed <= lines.size() - delivered);
            for (std::size_t i = delivered; i < delivered + passed; ++i) {
                const std::string& text = lines[i].text;
                check(text.back() == '\n' && text.find('\0') == std::string::npos);
                check(text.size() == 1 || (text[text.size() - 2] != ' ' && text[text.size() - 2] != '\t'));
                check(lines[i].bytesNeeded <= source.position);
            }
            delivered += passed;
            // A line taken in place is the next line, as a line read would deliver it.
            if (taken.text != nullptr) {
                check(delivered < lines.size());
                const std::string& text = lines[delivered].text;
                check(text.size() == taken.length + 1 && text.back() == '\n');
                check(std::memcmp(taken.text, text.data(), taken.length) == 0 && taken.text[taken.length] == '\0');
                check(lines[delivered].bytesNeeded <= source.position);
                ++delivered;
                continue;
            }
        }
        const std::size_t stored = lineReaderNext(&reader, destination, limit);
        if (stored == 0) break;
        check(delivered < lines.size());
        const reference::Line& line = lines[delivered];
        check(stored == line.text.size());
        check(std::memcmp(destination, line.text.data(), stored) == 0);
        check(destination[stored] == '\0');
        // A line cannot be known before the bytes that decide it are read.
        check(line.needsEnd ? source.endSeen : line.bytesNeeded <= source.position);
        ++delivered;
    }

    if (source.failed) {
        // Every line the bytes before the failed read decide, and no other:
        // the reader reads only when the line in hand needs more.
        std::size_t decided = 0;
        while (decided < lines.size() && !lines[decided].needsEnd &&
               lines[decided].bytesNeeded <= source.position)
            ++decided;
        check(delivered == decided);
    } else {
        check(delivered == lines.size());
        check(source.endSeen); // no line is missing: the reader stopped at the end
    }
    // The end, or the error, stays.
    check(lineReaderNext(&reader, destination, limit) == 0);
    std::free(destination);
    return 0;
}
