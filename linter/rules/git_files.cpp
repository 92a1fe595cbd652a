#include "linter/rules/git_files.h"

#include <cstring>
#include <vector>

namespace {

std::unique_ptr<GitProcess> listing(const std::vector<std::string>& arguments, const std::string& directory,
                                    int* failure)
{
    return GitProcess::start(arguments, directory, false, failure);
}

}  // namespace

std::unique_ptr<GitFiles> GitFiles::start(const std::string& directory, int* failure)
{
    std::unique_ptr<GitFiles> files(new GitFiles);
    files->cached_.git = listing({"ls-files", "-z", "--cached", "--stage"}, directory, failure);
    if (files->cached_.git == nullptr) return nullptr;
    files->others_.git = listing({"ls-files", "-z", "--others", "--exclude-standard"}, directory, failure);
    if (files->others_.git == nullptr) return nullptr;
    files->cached_.records = std::make_unique<GitRecords>(*files->cached_.git);
    files->others_.records = std::make_unique<GitRecords>(*files->others_.git);
    return files;
}

std::unique_ptr<GitFiles> GitFiles::startIgnored(const std::string& directory, const std::string& absolute,
                                                const std::string& gitDirectory,
                                                const std::vector<std::string>& namePatterns, int* failure)
{
    std::unique_ptr<GitFiles> files(new GitFiles);
    files->cached_.git = listing({"ls-files", "-z", "--cached", "--stage"}, directory, failure);
    if (files->cached_.git == nullptr) return nullptr;
    // An index that does not exist is an empty one: nothing is tracked
    // there, what is tracked comes from the listing above.
    std::vector<std::string> arguments = {"ls-files", "-z", "--others", "--exclude-standard"};
    for (const std::string& pattern : namePatterns) arguments.push_back("--exclude=" + pattern);
    files->others_.git =
        GitProcess::start(arguments, directory, false, failure,
                          {"GIT_DIR=" + gitDirectory, "GIT_WORK_TREE=" + absolute,
                           "GIT_INDEX_FILE=" + gitDirectory + "/randveeg-check-no-index"});
    if (files->others_.git == nullptr) return nullptr;
    files->cached_.records = std::make_unique<GitRecords>(*files->cached_.git);
    files->others_.records = std::make_unique<GitRecords>(*files->others_.git);
    return files;
}

void GitFiles::fill(Stream& stream, bool cached)
{
    while (!stream.held && !stream.ended) {
        std::string_view record;
        if (!stream.records->next(&record)) {
            stream.ended = true;
            return;
        }
        if (!cached) {
            // A directory there is a repository git does not look into.
            // Its "/" stays until it is taken: git sorts it with it.
            const bool repository = !record.empty() && record.back() == '/';
            stream.file = GitFile{std::string(record), repository ? GitFile::repository : GitFile::file};
            stream.held = true;
            return;
        }
        // "<mode> <object> <stage>\t<path>": a file in a merge conflict comes
        // once for each stage it has; one is enough.
        const std::size_t tab = record.find('\t');
        if (tab == std::string_view::npos) continue;
        const std::string_view mode = record.substr(0, record.find(' '));
        const std::string_view path = record.substr(tab + 1);
        if (stream.file.path == path && !stream.file.path.empty()) continue;
        GitFile::Kind kind = GitFile::file;
        if (mode == "120000") kind = GitFile::link;
        else if (mode == "160000") kind = GitFile::repository;
        stream.file = GitFile{std::string(path), kind};
        stream.held = true;
    }
}

bool GitFiles::next(GitFile* file)
{
    fill(cached_, true);
    fill(others_, false);
    if (!cached_.held && !others_.held) return false;
    // A path that both list is taken once, as the index has it.
    Stream* first = &cached_;
    if (!cached_.held || (others_.held && others_.file.path < cached_.file.path)) first = &others_;
    if (first == &cached_ && others_.held && others_.file.path == cached_.file.path) others_.held = false;
    first->held = false;
    *file = first->file;
    if (first == &others_ && file->kind == GitFile::repository) file->path.pop_back();
    return true;
}

bool GitFiles::finish(std::string* said)
{
    const bool cachedDone = cached_.git->finish(said);
    std::string othersSaid;
    const bool othersDone = others_.git->finish(&othersSaid);
    if (cachedDone && !othersDone) *said = othersSaid;
    return cachedDone && othersDone;
}
