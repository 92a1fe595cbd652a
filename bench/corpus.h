// The corpus generator's text: prose-like lines, lines with trailing blanks,
// very long lines, empty lines and mixes of line ends, all from one seeded
// sequence, so the same arguments give the same bytes on every machine. The
// generator uses its own pseudo-random sequence and no library distribution,
// whose results the standard leaves to each library.
//
// Shared by gen_corpus (files for the whole-program benchmarks) and the
// micro-benchmarks (text in memory). A Sink has put(std::string_view).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corpus {

// splitmix64: tiny, fast and fully specified, so the corpus does not depend
// on the standard library's engines or distributions.
struct Sequence {
    std::uint64_t state;
    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Slightly biased for bounds that are not powers of two; irrelevant here.
    std::uint32_t below(std::uint32_t bound) { return static_cast<std::uint32_t>((next() >> 32) % bound); }
    bool percent(std::uint32_t p) { return below(1000) < p * 10; }
};

constexpr std::string_view words[] = {
    "de",      "het",     "een",     "en",      "van",       "in",       "is",       "dat",    "op",
    "te",      "met",     "voor",    "niet",    "zijn",      "aan",      "er",       "om",     "ook",
    "als",     "bij",     "maar",    "uit",     "dan",       "nog",      "wel",      "naar",   "door",
    "over",    "tot",     "the",     "of",      "and",       "to",       "a",        "in",     "that",
    "it",      "was",     "for",     "on",      "are",       "with",     "as",       "his",    "they",
    "be",      "at",      "one",     "have",    "this",      "from",     "or",       "had",    "by",
    "word",    "but",     "what",    "some",    "we",        "can",      "out",      "other",  "were",
    "all",     "there",   "when",    "up",      "use",       "your",     "how",      "said",   "an",
    "each",    "she",     "which",   "do",      "their",     "time",     "if",       "will",   "way",
    "about",   "many",    "then",    "them",    "write",     "would",    "like",     "so",     "these",
    "her",     "long",    "make",    "thing",   "see",       "him",      "two",      "has",    "look",
    "more",    "day",     "could",   "go",      "come",      "did",      "number",   "sound",  "no",
    "most",    "people",  "my",      "water",   "than",      "first",    "been",     "call",   "who",
    "oil",     "its",     "now",     "find",    "river",     "house",    "bestand",  "regel",  "tekst",
    "schip",   "haven",   "wind",    "zee",     "molen",     "dijk",     "polder",   "brug",   "morning",
    "evening", "letter",  "garden",  "window",  "mountain",  "village",  "question", "answer", "because",
    "between", "without", "through", "nothing", "something", "everyone", "together",
};
constexpr std::uint32_t wordCount = sizeof words / sizeof words[0];

enum class Kind { prose, blanks, longLines, empty, tiny, mixed, lf, late };

// Each kind by the name that gen_corpus takes and the micro-benchmarks show.
struct NamedKind {
    const char* name;
    Kind kind;
};
constexpr NamedKind namedKinds[] = {
    {"prose", Kind::prose}, {"blanks", Kind::blanks}, {"long", Kind::longLines}, {"empty", Kind::empty},
    {"tiny", Kind::tiny},   {"mixed", Kind::mixed},   {"lf", Kind::lf},         {"late", Kind::late},
};

constexpr const char* kindName(Kind kind)
{
    for (const NamedKind& named : namedKinds)
        if (named.kind == kind) return named.name;
    return "?";
}

struct LineEnds {
    std::uint32_t lfOnlyPercent = 0;
    std::uint32_t crOnlyPercent = 0;
    bool lfAlways = false;
};

// Appends words to `line` until it holds about `target` characters; the text
// never ends in a blank.
inline void fillWords(Sequence& seq, std::string& line, std::size_t target)
{
    bool sentenceStart = true;
    while (line.size() < target) {
        std::string_view w = words[seq.below(wordCount)];
        if (!line.empty()) line += ' ';
        std::size_t at = line.size();
        line += w;
        if (sentenceStart && line[at] >= 'a' && line[at] <= 'z')
            line[at] = static_cast<char>(line[at] - 'a' + 'A');
        sentenceStart = false;
        std::uint32_t mark = seq.below(100);
        if (mark < 6) {
            line += '.';
            sentenceStart = true;
        } else if (mark < 12) {
            line += ',';
        }
    }
}

inline void letters(Sequence& seq, std::string& line, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) line += static_cast<char>('a' + seq.below(26));
}

inline std::string_view lineEnd(Sequence& seq, const LineEnds& ends)
{
    if (ends.lfAlways) return "\n";
    std::uint32_t roll = seq.below(100);
    if (roll < ends.lfOnlyPercent) return "\n";
    if (roll < ends.lfOnlyPercent + ends.crOnlyPercent) return "\r";
    return "\r\n";
}

// Prose lines of 28 to 60 characters (about 45 on average), the last line cut
// or stretched so that the file has exactly `size` bytes.
template <class Sink>
void writeProse(Sink& out, Sequence& seq, std::uint64_t size, std::uint32_t blankPercent,
                const LineEnds& ends)
{
    std::string line;
    std::uint64_t written = 0;
    while (written < size) {
        line.clear();
        fillWords(seq, line, 28 + seq.below(31));
        if (line.size() > 60) line.resize(60);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (blankPercent != 0 && seq.percent(blankPercent)) {
            std::uint32_t n = 1 + seq.below(3);
            for (std::uint32_t i = 0; i < n; ++i) line += seq.below(2) ? ' ' : '\t';
        }
        std::string_view end = lineEnd(seq, ends);
        std::uint64_t left = size - written;
        if (line.size() + end.size() + 1 >= left) {
            // Last line: exactly the bytes that are left, still ended properly.
            std::string_view finalEnd = ends.lfAlways ? "\n" : "\r\n";
            line.clear();
            if (left > finalEnd.size())
                letters(seq, line, static_cast<std::size_t>(left - finalEnd.size()));
            else
                finalEnd = finalEnd.substr(finalEnd.size() - static_cast<std::size_t>(left));
            out.put(line);
            out.put(finalEnd);
            return;
        }
        out.put(line);
        out.put(end);
        written += line.size() + end.size();
    }
}

// The program reads lines in pieces of 16,384 characters, and a piece that
// happens to end in a blank would be reported; letters at those places keep
// this corpus free of report lines, like `prose`.
constexpr std::size_t longLength = 100000;
constexpr std::size_t readerPiece = 16384;

template <class Sink> void writeLong(Sink& out, Sequence& seq, std::uint64_t size)
{
    std::string line;
    std::uint64_t written = 0;
    while (written < size) {
        std::uint64_t left = size - written;
        std::size_t length = longLength;
        if (left < longLength + 2 + 3) length = left >= 2 ? static_cast<std::size_t>(left - 2) : 0;
        line.clear();
        fillWords(seq, line, length);
        line.resize(length);
        for (std::size_t at = readerPiece - 1; at < length; at += readerPiece)
            if (line[at] == ' ') line[at] = 'x';
        if (length > 0 && line.back() == ' ') line.back() = 'x';
        out.put(line);
        out.put(left >= 2 ? std::string_view("\r\n") : std::string_view(""));
        written += length + 2;
    }
}

template <class Sink> void writeEmpty(Sink& out, std::uint64_t size)
{
    std::string block;
    for (int i = 0; i < 32768; ++i) block += "\r\n";
    std::uint64_t pairs = size / 2;
    while (pairs > 0) {
        std::uint64_t n = pairs < 32768 ? pairs : 32768;
        out.put(std::string_view(block).substr(0, static_cast<std::size_t>(n * 2)));
        pairs -= n;
    }
}

// The one finding of `late`: a line ending in a blank as the file's last
// line, so that a checker has to read everything before it to find it.
constexpr std::string_view lateLine = "Alleen deze laatste regel eindigt met een spatie. \r\n";

// The whole corpus of one kind into a sink: exactly `size` bytes (odd sizes
// of `empty` are rounded down; `tiny` is always 1 KiB).
template <class Sink> void write(Sink& out, Kind kind, std::uint64_t size, std::uint64_t seed)
{
    Sequence seq{seed};
    switch (kind) {
    case Kind::prose:
        writeProse(out, seq, size, 0, {});
        break;
    case Kind::blanks:
        writeProse(out, seq, size, 7, {});
        break;
    case Kind::tiny:
        writeProse(out, seq, 1024, 0, {});
        break;
    case Kind::mixed:
        writeProse(out, seq, size, 0, {1, 1, false});
        break;
    case Kind::lf:
        writeProse(out, seq, size, 0, {0, 0, true});
        break;
    case Kind::late:
        if (size > lateLine.size()) writeProse(out, seq, size - lateLine.size(), 0, {});
        out.put(size >= lateLine.size() ? lateLine : lateLine.substr(lateLine.size() - size));
        break;
    case Kind::longLines:
        writeLong(out, seq, size);
        break;
    case Kind::empty:
        writeEmpty(out, size);
        break;
    }
}

// The corpus in memory, for the micro-benchmarks.
inline std::string text(Kind kind, std::uint64_t size, std::uint64_t seed)
{
    struct StringSink {
        std::string bytes;
        void put(std::string_view s) { bytes.append(s); }
    } sink;
    write(sink, kind, size, seed);
    return sink.bytes;
}

} // namespace corpus
