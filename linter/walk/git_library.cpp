/*
 * Loads libgit2 with dlopen and fills a table of function pointers, so that the program needs no
 * link to it at start-up. The constructor does all of it in order: open the library, look up each
 * name, then initialise. Only when the whole table is filled does loaded_ become true and calls()
 * hand the table out; otherwise failure_ keeps the loader's message. The destructor balances the
 * initialisation with one shutdown.
 */
#include "linter/walk/git_library.h"

#include <dlfcn.h>

namespace {

// The cast takes the type from the field and nothing checks it, so the signatures in GitCalls must
// match libgit2's own.
template <typename Call>
bool bind(void* handle, const char* name, Call* call)
{
    *call = reinterpret_cast<Call>(dlsym(handle, name));
    return *call != nullptr;
}

}  // namespace

GitLibrary::GitLibrary(const char* soname)
{
    // RTLD_NOW resolves libgit2's own references here, so an unresolved function fails the load
    // instead of ending the process at its first call.
    handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        failure_ = dlerror();
        return;
    }
    GitCalls& c = calls_;
    // The chain stops at the first name not found, which leaves the later pointers null and that
    // name's message for dlerror to return.
    loaded_ = bind(handle_, "git_libgit2_init", &c.init) && bind(handle_, "git_libgit2_shutdown", &c.shutdown) &&
              bind(handle_, "git_repository_open", &c.openRepository) &&
              bind(handle_, "git_repository_open_ext", &c.openRepositoryAround) &&
              bind(handle_, "git_repository_workdir", &c.workdir) &&
              bind(handle_, "git_repository_free", &c.freeRepository) &&
              bind(handle_, "git_repository_index", &c.index) &&
              bind(handle_, "git_index_find", &c.findPath) &&
              bind(handle_, "git_index_find_prefix", &c.findPrefix) && bind(handle_, "git_index_free", &c.freeIndex) &&
              bind(handle_, "git_ignore_path_is_ignored", &c.isIgnored) &&
              bind(handle_, "git_error_last", &c.lastError) &&
              bind(handle_, "git_attr_get_many", &c.attributes) && bind(handle_, "git_attr_value", &c.attributeValue) &&
              bind(handle_, "git_repository_head_unborn", &c.headUnborn) &&
              bind(handle_, "git_revparse_single", &c.revparse) && bind(handle_, "git_object_peel", &c.peel) &&
              bind(handle_, "git_object_free", &c.freeObject) &&
              bind(handle_, "git_diff_tree_to_workdir_with_index", &c.diffTreeToWorkdir) &&
              bind(handle_, "git_diff_tree_to_index", &c.diffTreeToIndex) &&
              bind(handle_, "git_diff_find_similar", &c.findSimilar) &&
              bind(handle_, "git_diff_foreach", &c.diffForeach) && bind(handle_, "git_diff_free", &c.freeDiff) &&
              bind(handle_, "git_blob_lookup", &c.lookupBlob) &&
              bind(handle_, "git_blob_rawcontent", &c.blobContent) &&
              bind(handle_, "git_blob_rawsize", &c.blobSize) && bind(handle_, "git_blob_free", &c.freeBlob) &&
              bind(handle_, "git_libgit2_opts", &c.options) && bind(handle_, "git_buf_dispose", &c.disposeBuffer) &&
              bind(handle_, "git_repository_path", &c.gitDirectory) &&
              bind(handle_, "git_repository_commondir", &c.commonDirectory) &&
              bind(handle_, "git_repository_config_snapshot", &c.configSnapshot) &&
              bind(handle_, "git_config_get_entry", &c.configEntry) &&
              bind(handle_, "git_config_entry_free", &c.freeConfigEntry) &&
              bind(handle_, "git_config_free", &c.freeConfig);
    if (!loaded_) {
        failure_ = dlerror();
        return;
    }
    // This comes last because libgit2 must be initialised before its other calls.
    calls_.init();
}

GitLibrary::~GitLibrary()
{
    if (loaded_) calls_.shutdown();
    // The library stays mapped: a thread of its own may still run until exit.
}
