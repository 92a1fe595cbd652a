// libgit2, loaded when a walk first needs what git ignores: linked at
// start-up, it and the eighteen libraries it brings cost every run some
// milliseconds, also the runs that only check the files they are given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <git2.h>

#ifndef RANDVEEG_LIBGIT2_SONAME
#error "RANDVEEG_LIBGIT2_SONAME: the libgit2 the build was configured with"
#endif

// The calls of libgit2 that the walk makes: what git ignores, and the
// attributes of a path.
struct GitCalls {
    int (*init)();
    int (*shutdown)();
    int (*openRepository)(git_repository** out, const char* path);
    int (*openRepositoryAround)(git_repository** out, const char* path, unsigned int flags, const char* ceilings);
    const char* (*workdir)(const git_repository* repository);
    void (*freeRepository)(git_repository* repository);
    int (*index)(git_index** out, git_repository* repository);
    int (*findPath)(std::size_t* at, git_index* index, const char* path);
    int (*findPrefix)(std::size_t* at, git_index* index, const char* prefix);
    void (*freeIndex)(git_index* index);
    int (*isIgnored)(int* ignored, git_repository* repository, const char* path);
    const git_error* (*lastError)();
    int (*attributes)(const char** values, git_repository* repository, std::uint32_t flags, const char* path,
                      std::size_t count, const char** names);
    git_attr_value_t (*attributeValue)(const char* value);
    // Where the attributes files outside the work tree are looked for.
    int (*options)(int option, ...);
    void (*disposeBuffer)(git_buf* buffer);
    const char* (*gitDirectory)(const git_repository* repository);
    const char* (*commonDirectory)(const git_repository* repository);
    int (*configSnapshot)(git_config** out, git_repository* repository);
    int (*configEntry)(git_config_entry** out, const git_config* config, const char* name);
    void (*freeConfigEntry)(git_config_entry* entry);
    void (*freeConfig)(git_config* config);
};

// libgit2 loaded and set up for the life of the object, or, when it cannot
// be loaded, why.
class GitLibrary {
public:
    // soname: the one the build was configured with, unless a test says.
    explicit GitLibrary(const char* soname = defaultSoname);
    ~GitLibrary();
    GitLibrary(const GitLibrary&) = delete;
    GitLibrary& operator=(const GitLibrary&) = delete;

    static constexpr const char* defaultSoname = RANDVEEG_LIBGIT2_SONAME;

    // nullptr when libgit2 could not be loaded.
    const GitCalls* calls() const { return loaded_ ? &calls_ : nullptr; }
    const std::string& failure() const { return failure_; }

private:
    void* handle_ = nullptr;
    GitCalls calls_ = {};
    bool loaded_ = false;
    std::string failure_;
};
