// A repository that libgit2 would open without a question, recognised
// without loading libgit2: loading it and the fifteen libraries it brings,
// and its reading of the configurations, cost a run some milliseconds,
// more than the whole rest of a small tree's check. Where the tree's files
// are all tracked and no attributes file names line ends, the walk needs
// nothing else of libgit2.
//
// Recognised is only what leaves no doubt, as libgit2 1.5 opens a
// repository: a .git directory (not a link, not a .git file) holding HEAD,
// objects/ and refs/, no commondir or gitdir (a linked work tree's), the
// work tree and the .git owned by the effective user, and configurations
// (the repository's, the user's ~/.gitconfig, $XDG_CONFIG_HOME/git/config
// or ~/.config/git/config, /etc/gitconfig) that the reader below
// understands line by line, with core.repositoryformatversion 0 or 1, no
// extensions, no include or includeIf, core.bare and core.ignorecase false
// where they are set, and no core.worktree. Anything else is left to
// libgit2, which then opens, places and refuses repositories as it always
// has.
#pragma once

#include <optional>
#include <string>

struct PlainRepository {
    std::string top;           // the work tree's top, absolute, with a final "/"
    std::string gitDirectory;  // top + ".git/"
    // core.attributesFile is set in some configuration: what it names is
    // left to libgit2.
    bool attributesFileSet = false;
    // Where libgit2 looks for the attributes files outside the tree: the
    // system's and the user's (the XDG place).
    std::string systemAttributes;
    std::string userAttributes;
};

// The plain repository whose work tree holds `directory` (an absolute path
// without links), looked for upwards as libgit2 does, when the nearest .git
// is the one at `top` (absolute, with a final "/").
std::optional<PlainRepository> plainRepositoryAround(const std::string& directory, const std::string& top);
// The plain repository of the work tree whose top is `directory` (it holds
// a .git), as libgit2 opens a repository at a path.
std::optional<PlainRepository> plainRepositoryAt(const std::string& directory);

// The configuration files libgit2 reads besides the repository's, in its
// order: the user's, the XDG one, the system's. Empty names where the
// environment leaves doubt.
struct ConfigurationPlaces {
    bool known = false;
    std::string global;
    std::string xdgDirectory;  // its "config" and "attributes"
    std::string system;        // the directory of "gitconfig" and "gitattributes"
};
ConfigurationPlaces configurationPlaces();

// What a configuration file says that matters here; nullopt when the file
// holds anything the reader does not understand or that asks for libgit2.
struct ConfigurationSays {
    bool attributesFileSet = false;
};
std::optional<ConfigurationSays> readPlainConfiguration(const std::string& text);
