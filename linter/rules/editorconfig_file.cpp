/*
 * Loads a .editorconfig whole and parses it line by line into sections. A "[" line opens a
 * section, and the pairs after it go to the section opened last. While pairs are added, the
 * section and the file gather bits for the three properties the checks use, by which later lookups
 * pass over sections without matching their globs.
 */
#include "linter/rules/editorconfig_file.h"
#include "linter/system_calls.h"

#include <cerrno>

namespace {

bool blank(char c)
{
    // Counting "\r" as blank is what drops the CR of a CRLF line end when the line is trimmed.
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// ASCII alone: EditorConfig's keys and values are compared so, whatever
// the locale.
std::string lowered(std::string_view text)
{
    std::string low(text);
    for (char& c : low)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return low;
}

// The properties EditorConfig defines, whose values are words of any case.
bool definedProperty(std::string_view key)
{
    for (const std::string_view known : {"end_of_line", "indent_style", "indent_size", "insert_final_newline",
                                         "trim_trailing_whitespace", "charset", "tab_width"})
        if (key == known) return true;
    return false;
}

unsigned saysBit(std::string_view key)
{
    if (key == "end_of_line") return EditorConfigFile::endOfLine;
    if (key == "trim_trailing_whitespace") return EditorConfigFile::trimTrailingWhitespace;
    if (key == "insert_final_newline") return EditorConfigFile::insertFinalNewline;
    // Other keys, indent_size among them, are stored as pairs but set no bit.
    return 0;
}

// A section's line up to a comment: a ";" or "#" after a blank begins one
// there (not in a pair's value).
std::string_view sectionLine(std::string_view line)
{
    for (std::size_t i = 1; i < line.size(); ++i)
        if ((line[i] == ';' || line[i] == '#') && blank(line[i - 1])) return line.substr(0, i);
    return line;
}

}  // namespace

// A name of 4096 bytes is still compiled; one of 4097 is not, so matchesNothing has to be tested
// before the glob is asked.
EditorConfigSection::EditorConfigSection(std::string_view name)
    : glob(name.size() > EditorConfigFile::sectionNameMost ? std::string_view() : name),
      matchesNothing(name.size() > EditorConfigFile::sectionNameMost)
{
}

EditorConfigFile parseEditorConfig(std::string_view text)
{
    EditorConfigFile file;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        // On a last line without "\n", `end` is npos and end + 1 would wrap to 0, removing nothing
        // and looping for ever.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            // The comment is cut off first: in "[*.c] ; see [x]" the last "]" would otherwise be
            // the one after "x".
            const std::size_t close = sectionLine(line).rfind(']');
            if (close == std::string_view::npos) {
                // Parsing goes on after a bad line, so a root = true further down the preamble is
                // still taken.
                file.malformed = true;
                continue;
            }
            file.sections.emplace_back(line.substr(1, close - 1));
            continue;
        }
        const std::size_t equals = line.find_first_of("=:");
        if (equals == std::string_view::npos) {
            file.malformed = true;
            continue;
        }
        const std::string key = lowered(trimmed(line.substr(0, equals)));
        const std::string_view value = trimmed(line.substr(equals + 1));
        // Before the first section only "root" counts, its last value winning; inside a section
        // "root" is an ordinary pair.
        if (file.sections.empty()) {
            if (key == "root") file.root = lowered(value) == "true";
            continue;
        }
        EditorConfigSection& section = file.sections.back();
        section.pairs.emplace_back(key, definedProperty(key) ? lowered(value) : std::string(value));
        // A section that matches nothing adds no bits, so a file of such sections alone does not
        // look as if it had something to say.
        section.says |= section.matchesNothing ? 0 : saysBit(key);
        file.says |= section.says;
    }
    return file;
}

std::shared_ptr<const EditorConfigFile> readEditorConfig(int directory, const char* name)
{
    // Not blocking: a FIFO put in the file's place must not stop the run.
    const int fd = openat(directory, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat st;
    std::string text;
    // Asked of the open descriptor, so the type checked is that of the very file read.
    bool read = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (read) text.resize(static_cast<std::size_t>(st.st_size));
    for (std::size_t got = 0; read;) {
        // The size from fstat is a first guess. A file of 100 bytes fills the buffer, which then
        // grows to 4196 for the read that returns 0; a read of length 0 would look like the end of
        // the file.
        if (got == text.size()) text.resize(got + 4096);
        const ssize_t part = ::read(fd, text.data() + got, text.size() - got);
        if (part < 0 && errno == EINTR) continue;
        if (part <= 0) {
            // A failed read drops the whole file, so a part of it is not parsed as if complete.
            read = part == 0;
            text.resize(got);
            break;
        }
        got += static_cast<std::size_t>(part);
    }
    close(fd);
    if (!read) return nullptr;
    return std::make_shared<const EditorConfigFile>(parseEditorConfig(text));
}
