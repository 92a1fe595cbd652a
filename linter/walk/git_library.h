// libgit2, loaded when a walk first needs what git ignores or what the
// attributes say, or a repository it cannot read itself: linked at
// start-up, it and the fifteen libraries it brings cost every run some
// milliseconds, also the runs that only check the files they are given.
// Its set-up leaves out what its network transports would need
// (git_transports.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <git2.h>

#ifndef RANDVEEG_LIBGIT2_SONAME
#error "RANDVEEG_LIBGIT2_SONAME: the libgit2 the build was configured with"
#endif

// The calls of libgit2 that the walk makes: what git ignores, the
// attributes of a path, and for --changed and --cached the lines a change
// added and the blobs the index holds.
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
    int (*headUnborn)(git_repository* repository);
    int (*revparse)(git_object** out, git_repository* repository, const char* revision);
    int (*peel)(git_object** out, const git_object* object, git_object_t type);
    void (*freeObject)(git_object* object);
    int (*diffTreeToWorkdir)(git_diff** out, git_repository* repository, git_tree* tree,
                             const git_diff_options* options);
    int (*diffTreeToIndex)(git_diff** out, git_repository* repository, git_tree* tree, git_index* index,
                           const git_diff_options* options);
    int (*findSimilar)(git_diff* diff, const git_diff_find_options* options);
    int (*diffForeach)(git_diff* diff, git_diff_file_cb file, git_diff_binary_cb binary, git_diff_hunk_cb hunk,
                       git_diff_line_cb line, void* payload);
    void (*freeDiff)(git_diff* diff);
    int (*lookupBlob)(git_blob** out, git_repository* repository, const git_oid* id);
    const void* (*blobContent)(const git_blob* blob);
    git_object_size_t (*blobSize)(const git_blob* blob);
    void (*freeBlob)(git_blob* blob);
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
