#include "linter/own_descriptors.h"
#include "linter/system_calls.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <system_error>
#include <utility>

namespace {

thread_local OwnDescriptorTable* ownTable = nullptr;
std::atomic<std::size_t> jobsBeingLetGo{0};

// A descriptor of the shared table, on the calling thread's: /proc/self is
// the process's first thread, which never leaves the shared table, and
// its link leads to the directory itself, not to a name that could have
// been swapped since. O_PATH: the copy is only ever a place to open below.
int sharedCopy(int shared)
{
    char name[32];
    std::snprintf(name, sizeof name, "/proc/self/fd/%d", shared);
    return open(name, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

bool topsCanBeCopied()
{
    static const bool can = [] {
        const int listing = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (listing < 0) return false;
        const int copy = sharedCopy(listing);
        close(listing);
        if (copy < 0) return false;
        close(copy);
        return true;
    }();
    return can;
}

}  // namespace

OwnDescriptorTable::OwnDescriptorTable() : companion_([this] { serve(); }) {}

std::unique_ptr<OwnDescriptorTable> OwnDescriptorTable::take(std::initializer_list<int> kept)
{
    if (!topsCanBeCopied()) return nullptr;
    std::unique_ptr<OwnDescriptorTable> table;
    try {
        // The companion first, while this thread's table is still the
        // shared one that it is to share.
        table.reset(new OwnDescriptorTable);
    } catch (const std::system_error&) {
        return nullptr;
    }
    // The split copies the table as it is, with whatever other threads
    // hold open this moment; all but what is kept goes at once, so that no
    // number here means a file that another thread opened. The first
    // close_range splits (the only call that can fail: then nothing was
    // done), each after it closes the next gap.
    std::vector<unsigned> keep;
    for (const int fd : kept)
        if (fd > STDERR_FILENO) keep.push_back(static_cast<unsigned>(fd));
    std::sort(keep.begin(), keep.end());
    unsigned flags = CLOSE_RANGE_UNSHARE;
    unsigned from = STDERR_FILENO + 1;
    for (const unsigned fd : keep) {
        if (fd > from && close_range(from, fd - 1, std::exchange(flags, 0U)) != 0) return nullptr;
        from = std::max(from, fd + 1);
    }
    if (close_range(from, ~0U, flags) != 0) return nullptr;
    ownTable = table.get();
    return table;
}

OwnDescriptorTable::~OwnDescriptorTable()
{
    {
        const std::lock_guard<std::mutex> held(mutex_);
        ending_ = true;
    }
    asked_.notify_one();
    companion_.join();
    if (topCopy_ >= 0) close(topCopy_);
    if (ownTable == this) ownTable = nullptr;
}

int OwnDescriptorTable::topOf(const std::shared_ptr<const WalkTop>& top)
{
    const bool same = !top_.owner_before(top) && !top.owner_before(top_);
    if (same && topCopy_ >= 0) return topCopy_;
    if (topCopy_ >= 0) close(topCopy_);
    top_ = top;
    topCopy_ = sharedCopy(top->fd);
    return topCopy_;
}

void OwnDescriptorTable::letGo(std::vector<FileJob>& jobs)
{
    jobsBeingLetGo.fetch_add(jobs.size());
    {
        const std::lock_guard<std::mutex> held(mutex_);
        for (FileJob& job : jobs) toLetGo_.push_back(std::move(job));
    }
    jobs.clear();
    asked_.notify_one();
}

void OwnDescriptorTable::serve()
{
    std::unique_lock<std::mutex> held(mutex_);
    for (;;) {
        asked_.wait(held, [&] { return ending_ || !toLetGo_.empty(); });
        if (!toLetGo_.empty()) {
            std::vector<FileJob> jobs;
            jobs.swap(toLetGo_);
            held.unlock();
            const std::size_t count = jobs.size();
            jobs.clear();
            jobsBeingLetGo.fetch_sub(count);
            held.lock();
            continue;
        }
        return;
    }
}

OwnDescriptorTable* ownDescriptorTable()
{
    return ownTable;
}

void shareDescriptorTable(OwnDescriptorTable* table)
{
    ownTable = table;
}


void letGo(std::vector<FileJob>& jobs)
{
    if (ownTable != nullptr) ownTable->letGo(jobs);
    else jobs.clear();
}

std::size_t jobsLeftToLetGo()
{
    return jobsBeingLetGo.load();
}
