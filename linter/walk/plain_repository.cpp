/*
 * Decides from the file system alone whether a repository is simple enough to describe without
 * libgit2. Both entry points end in plainAt, which checks the .git directory, its owner and its
 * contents, then passes each configuration file through readPlainConfiguration. The search upwards
 * first makes sure that no directory on the way could be a repository of its own. Every check that
 * fails or leaves doubt gives nullopt, which means undecided, not that there is no repository.
 */
#include "linter/walk/plain_repository.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "linter/walk/joined_path.h"

namespace {

// Far longer than any configuration a person writes: read no further.
constexpr off_t longestConfiguration = 1 << 20;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// Section and key names are compared without regard to case, so "[Core]" and "[core]" must read
// the same. Only ASCII letters change, whatever the locale.
std::string lowered(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// git's spellings of false; a value that is none of them may mean true.
bool saysFalse(const std::string& value)
{
    // An empty value is none of these, so "bare =" counts as not understood.
    return strcasecmp(value.c_str(), "false") == 0 || strcasecmp(value.c_str(), "no") == 0 ||
           strcasecmp(value.c_str(), "off") == 0 || value == "0";
}

// A section header, "[name]" or "[name "subsection"]", and nothing after
// it; false for any other form (an old "[name.sub]", escapes, text after).
bool readHeader(const std::string& line, std::size_t at, std::string* section, bool* subsection)
{
    ++at;  // the "["
    const std::size_t nameFrom = at;
    while (at < line.size() && isNameCharacter(line[at])) ++at;
    // "[]" and "[ core]" both end here, as no name character follows the bracket.
    if (at == nameFrom) return false;
    *section = lowered(line.substr(nameFrom, at - nameFrom));
    *subsection = false;
    if (at < line.size() && isBlank(line[at])) {
        while (at < line.size() && isBlank(line[at])) ++at;
        // A blank after the name must lead to a quoted subsection, so "[core ]" is refused.
        if (at >= line.size() || line[at] != '"') return false;
        const std::size_t close = line.find('"', at + 1);
        if (close == std::string::npos || close == at + 1) return false;
        // Without a backslash find gives npos, which is never less than close; one after the
        // closing quote does not matter here and fails below.
        if (line.find('\\', at + 1) < close) return false;
        *subsection = true;
        at = close + 1;
    }
    if (at >= line.size() || line[at] != ']') return false;
    for (++at; at < line.size(); ++at)
        if (!isBlank(line[at])) return false;
    return true;
}

bool readFile(const std::string& path, std::string* text)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO with no writer; the check on the descriptor
    // then refuses whatever is not a regular file.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    bool read = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= longestConfiguration;
    if (read) text->resize(static_cast<std::size_t>(st.st_size));
    for (std::size_t got = 0; read && got < text->size();) {
        // The "::" is needed because the local flag named read hides the system call.
        const ssize_t part = ::read(fd, text->data() + got, text->size() - got);
        if (part < 0 && errno == EINTR) continue;
        // Zero bytes before the expected size means that the file shrank meanwhile, and half a
        // configuration must not be judged. An empty file never enters the loop and counts as
        // read.
        read = part > 0;
        if (read) got += static_cast<std::size_t>(part);
    }
    close(fd);
    return read;
}

// Only ENOENT proves absence. A path that cannot be examined, for want of permission say, counts
// as present, so the callers refuse it.
bool absent(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

bool isRegular(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDirectory(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ownedByUs(const struct stat& st)
{
    return st.st_uid == geteuid();
}

// A configuration file understood whole, or absent: what it says joins `says`.
bool configurationUnderstood(const std::string& path, ConfigurationSays* says)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return errno == ENOENT;
    std::string text;
    if (!S_ISREG(st.st_mode) || !readFile(path, &text)) return false;
    const std::optional<ConfigurationSays> read = readPlainConfiguration(text);
    if (!read) return false;
    // Once set the flag stays set, so the order in which the files are read does not change the
    // result.
    says->attributesFileSet = says->attributesFileSet || read->attributesFileSet;
    return true;
}

// The .git directory of the work tree at `top` and the configurations, as
// plain as the header says; the repository, or nullopt.
std::optional<PlainRepository> plainAt(const std::string& top)
{
    const std::string git = top + ".git";
    // As libgit2 checks the length of the paths it will make below it.
    if (git.size() + 256 >= PATH_MAX) return std::nullopt;
    struct stat st;
    // lstat does not follow a link, so a .git that is a link to a directory is refused here.
    if (lstat(git.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !ownedByUs(st)) return std::nullopt;
    if (lstat(top.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !ownedByUs(st)) return std::nullopt;
    if (!absent(git + "/commondir") || !absent(git + "/gitdir")) return std::nullopt;
    if (!isRegular(git + "/HEAD") || !isDirectory(git + "/objects") || !isDirectory(git + "/refs"))
        return std::nullopt;
    const ConfigurationPlaces places = configurationPlaces();
    // The names are empty when the places are not known, and must not be used to build paths.
    if (!places.known) return std::nullopt;
    ConfigurationSays says;
    for (const std::string& path :
         {git + "/config", places.global, places.xdgDirectory + "/config", places.system + "/gitconfig"})
        if (!configurationUnderstood(path, &says)) return std::nullopt;
    PlainRepository repository;
    repository.top = top;
    repository.gitDirectory = git + "/";
    repository.attributesFileSet = says.attributesFileSet;
    repository.systemAttributes = places.system + "/gitattributes";
    repository.userAttributes = places.xdgDirectory + "/attributes";
    return repository;
}

// Expects no final "/": "/a/b" gives "/a", and both "/a" and "/" give "/".
std::string parentOf(const std::string& absolute)
{
    const std::size_t slash = absolute.rfind('/');
    return slash == std::string::npos || slash == 0 ? "/" : absolute.substr(0, slash);
}


}  // namespace

std::optional<ConfigurationSays> readPlainConfiguration(const std::string& text)
{
    ConfigurationSays says;
    std::string section;
    bool subsection = false;
    bool inSection = false;
    for (std::size_t from = 0; from < text.size();) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(from, end - from);
        // Skips the newline. After a last line without one this passes the end of the text, which
        // ends the loop.
        from = end + 1;
        if (line.find('\r') != std::string::npos || line.find('\0') != std::string::npos) return std::nullopt;
        std::size_t at = 0;
        while (at < line.size() && isBlank(line[at])) ++at;
        if (at == line.size() || line[at] == '#' || line[at] == ';') continue;
        if (line[at] == '[') {
            if (!readHeader(line, at, &section, &subsection)) return std::nullopt;
            // What these would change is libgit2's to tell: other files
            // read, formats it may refuse.
            if (section == "include" || section == "includeif" || section == "extensions") return std::nullopt;
            inSection = true;
            continue;
        }
        if (!inSection) return std::nullopt;
        const std::size_t keyFrom = at;
        if (!((line[at] >= 'a' && line[at] <= 'z') || (line[at] >= 'A' && line[at] <= 'Z'))) return std::nullopt;
        while (at < line.size() && isNameCharacter(line[at])) ++at;
        const std::string key = lowered(line.substr(keyFrom, at - keyFrom));
        while (at < line.size() && isBlank(line[at])) ++at;
        // Stays empty for a key with no "=", which git reads as true; "key =" gives an empty
        // string instead.
        std::optional<std::string> value;
        if (at < line.size()) {
            if (line[at] != '=') return std::nullopt;
            ++at;
            while (at < line.size() && isBlank(line[at])) ++at;
            std::size_t valueEnd = line.size();
            while (valueEnd > at && isBlank(line[valueEnd - 1])) --valueEnd;
            value = line.substr(at, valueEnd - at);
            // Quotes, escapes, a line continued and comments after a value
            // are libgit2's to read.
            if (value->find_first_of("\"\\#;") != std::string::npos) return std::nullopt;
        }
        // Lines of other sections, and of a form like "[core "x"]", had to parse but have no
        // bearing on the answer.
        if (section != "core" || subsection) continue;
        if (key == "repositoryformatversion") {
            // A missing value compares unequal to both strings, so the bare key is refused too.
            if (value != "0" && value != "1") return std::nullopt;
        } else if (key == "bare" || key == "ignorecase") {
            if (!value || !saysFalse(*value)) return std::nullopt;
        } else if (key == "worktree") {
            return std::nullopt;
        } else if (key == "attributesfile") {
            says.attributesFileSet = true;
        }
    }
    return says;
}

ConfigurationPlaces configurationPlaces()
{
    ConfigurationPlaces places;
    // libgit2 asks the password database instead where the user is not
    // who the process acts for, or in a sandbox.
    if (getuid() != geteuid() || std::getenv("APP_SANDBOX_CONTAINER_ID") != nullptr) return places;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return places;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A variable that is set but empty also fails this test, so the places stay unknown instead of
    // falling back to ~/.config.
    if (xdg != nullptr && xdg[0] != '/') return places;
    places.known = true;
    places.global = std::string(home) + "/.gitconfig";
    places.xdgDirectory = xdg != nullptr ? std::string(xdg) + "/git" : std::string(home) + "/.config/git";
    places.system = "/etc";
    return places;
}

std::optional<PlainRepository> plainRepositoryAround(const std::string& directory, const std::string& top)
{
    if (directory.empty() || directory[0] != '/' || resolvedPath(directory) != directory) return std::nullopt;
    // The final "/" makes the prefix test respect whole names: "/a/bc" is not below "/a/b/",
    // though the bare text would match.
    const std::string path = directory == "/" ? "/" : directory + "/";
    if (path.compare(0, top.size(), top) != 0) return std::nullopt;
    // libgit2 looks at each directory below the top, and at its .git, and
    // stops at another file system.
    struct stat start;
    if (stat(directory.c_str(), &start) != 0) return std::nullopt;
    // With directory "/a/b/c" and top "/a/" this checks "/a/b/c" and "/a/b", then stops. When the
    // directory is the top itself, nothing is checked here.
    for (std::string at = directory; (at == "/" ? "/" : at + "/") != top; at = parentOf(at)) {
        struct stat st;
        if (stat(at.c_str(), &st) != 0 || st.st_dev != start.st_dev) return std::nullopt;
        const std::string base = at == "/" ? "" : at;
        // Neither a .git nor a bare repository of its own.
        if (!absent(base + "/.git") || !absent(base + "/HEAD") || !absent(base + "/commondir")) return std::nullopt;
        // The root is its own parent, so without this a top that no step equals, such as one
        // lacking its final "/", would loop for ever.
        if (at == "/") return std::nullopt;
    }
    struct stat git;
    // The loop ends before the top, so the file system of the top's .git is compared separately.
    if (stat((top + ".git").c_str(), &git) != 0 || git.st_dev != start.st_dev) return std::nullopt;
    return plainAt(top);
}

std::optional<PlainRepository> plainRepositoryAt(const std::string& directory)
{
    // Links are resolved first, so the paths in the result are absolute and link-free even for a
    // relative argument. Nothing is searched upwards: the .git must be in this very directory.
    const std::string absolute = resolvedPath(directory);
    if (absolute.empty()) return std::nullopt;
    return plainAt(absolute == "/" ? "/" : absolute + "/");
}
