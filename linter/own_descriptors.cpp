#include "linter/own_descriptors.h"
#include "linter/system_calls.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

thread_local OwnDescriptorTable* ownTable = nullptr;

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

std::unique_ptr<OwnDescriptorTable> OwnDescriptorTable::take(std::initializer_list<int> kept)
{
    if (!topsCanBeCopied()) return nullptr;
    std::unique_ptr<OwnDescriptorTable> table(new OwnDescriptorTable);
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

OwnDescriptorTable* ownDescriptorTable()
{
    return ownTable;
}

void shareDescriptorTable(OwnDescriptorTable* table)
{
    ownTable = table;
}

