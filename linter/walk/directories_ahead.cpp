#include "linter/walk/directories_ahead.h"

#include <system_error>

DirectoriesAhead::DirectoriesAhead(unsigned threads, Work list, Work judge, std::size_t aheadLimit)
    : list_(std::move(list)), judge_(std::move(judge)), maxThreads_(threads), aheadLimit_(aheadLimit)
{
}

DirectoriesAhead::~DirectoriesAhead()
{
    {
        const std::lock_guard<std::mutex> held(mutex_);
        ending_ = true;
        workReady_.notify_all();
    }
    for (std::thread& thread : threads_) thread.join();
}

void DirectoriesAhead::wakeFor(std::size_t count)
{
    std::size_t woken = 0;
    for (; woken < count && woken < idle_; ++woken) workReady_.notify_one();
    // Threads are started as there is work for them, up to the most asked
    // for: a walk of one directory starts none.
    for (; woken < count && threads_.size() < maxThreads_; ++woken) {
        try {
            threads_.emplace_back([this] { run(); });
        } catch (const std::system_error&) {
            // No more threads to be had: the walk does what they would.
            maxThreads_ = threads_.size();
        }
    }
}

std::shared_ptr<WalkDirectory> DirectoriesAhead::nextWork()
{
    // Judging first: it is what the walk waits for, and it lets go of what
    // git ignores.
    while (!toJudge_.empty()) {
        std::shared_ptr<WalkDirectory> next = std::move(toJudge_.back());
        toJudge_.pop_back();
        if (!next->dropped_ && next->stage_ == WalkDirectory::Stage::listed && next->placed_) return next;
    }
    while (ahead_ < aheadLimit_ && !toList_.empty()) {
        std::shared_ptr<WalkDirectory> next = std::move(toList_.back());
        toList_.pop_back();
        if (!next->dropped_ && next->stage_ == WalkDirectory::Stage::fresh) return next;
    }
    return nullptr;
}

void DirectoriesAhead::run()
{
    std::unique_lock<std::mutex> held(mutex_);
    for (;;) {
        std::shared_ptr<WalkDirectory> next;
        ++idle_;
        workReady_.wait(held, [&] { return ending_ || (next = nextWork()) != nullptr; });
        --idle_;
        if (next == nullptr) return;
        step(next, held, false);
    }
}

void DirectoriesAhead::step(const std::shared_ptr<WalkDirectory>& directory, std::unique_lock<std::mutex>& held,
                            bool byTheWalk)
{
    using Stage = WalkDirectory::Stage;
    const Stage before = directory->stage_;
    const bool listing = before == Stage::fresh;
    directory->stage_ = listing ? Stage::listing : Stage::judging;
    ++busy_;
    held.unlock();
    const bool done = (listing ? list_ : judge_)(*directory, byTheWalk);
    held.lock();
    --busy_;
    if (!done) {
        // Left for the walk, which comes to it in its turn.
        directory->stage_ = before;
        if (directory->dropped_) forget(*directory);
    } else if (listing) {
        listed(directory);
    } else {
        judged(*directory);
    }
    workDone_.notify_all();
}

void DirectoriesAhead::listed(const std::shared_ptr<WalkDirectory>& directory)
{
    directory->stage_ = WalkDirectory::Stage::listed;
    if (directory->dropped_) {
        forget(*directory);
        return;
    }
    directory->counted_ = directory->entries.size() + 1;
    ahead_ += directory->counted_;
    std::size_t work = 0;
    for (auto entry = directory->entries.rbegin(); entry != directory->entries.rend(); ++entry) {
        if (entry->directory == nullptr) continue;
        toList_.push_back(entry->directory);
        ++work;
    }
    if (directory->placed_) {
        toJudge_.push_back(directory);
        ++work;
    }
    wakeFor(work);
}

void DirectoriesAhead::judged(WalkDirectory& directory)
{
    directory.stage_ = WalkDirectory::Stage::judged;
    std::size_t work = 0;
    for (WalkEntry& entry : directory.entries) {
        if (entry.directory == nullptr) continue;
        WalkDirectory& below = *entry.directory;
        if (!entry.kept || directory.dropped_) {
            dropHeld(below);
            continue;
        }
        below.placed_ = true;
        if (below.stage_ == WalkDirectory::Stage::listed) {
            toJudge_.push_back(entry.directory);
            ++work;
        }
    }
    // The items hold the directories kept; the entries are told.
    directory.entries.clear();
    if (directory.dropped_) forget(directory);
    wakeFor(work);
}

void DirectoriesAhead::forget(WalkDirectory& directory)
{
    directory.entries.clear();
    directory.items.clear();
}

void DirectoriesAhead::uncount(WalkDirectory& directory)
{
    ahead_ -= directory.counted_;
    directory.counted_ = 0;
}

void DirectoriesAhead::dropOne(WalkDirectory& directory, std::vector<std::shared_ptr<WalkDirectory>>& below)
{
    if (directory.dropped_) return;
    directory.dropped_ = true;
    uncount(directory);
    // Under way: the thread that lists or judges it forgets it after.
    if (directory.stage_ == WalkDirectory::Stage::listing || directory.stage_ == WalkDirectory::Stage::judging) return;
    for (WalkEntry& entry : directory.entries)
        if (entry.directory != nullptr) below.push_back(std::move(entry.directory));
    for (WalkDirectory::Item& item : directory.items)
        if (item.directory != nullptr) below.push_back(std::move(item.directory));
    forget(directory);
}

void DirectoriesAhead::dropHeld(WalkDirectory& directory)
{
    // A loop, not a call for each level: a tree may be deeper than the
    // stack. Each directory below is held here while it is dropped.
    std::vector<std::shared_ptr<WalkDirectory>> below;
    dropOne(directory, below);
    while (!below.empty()) {
        const std::shared_ptr<WalkDirectory> next = std::move(below.back());
        below.pop_back();
        dropOne(*next, below);
    }
    // Room again for the directories waiting to be listed.
    if (ahead_ < aheadLimit_ && !toList_.empty()) wakeFor(1);
}

void DirectoriesAhead::offer(const std::shared_ptr<WalkDirectory>& directory)
{
    const std::lock_guard<std::mutex> held(mutex_);
    toList_.push_back(directory);
    wakeFor(1);
}

void DirectoriesAhead::place(const std::shared_ptr<WalkDirectory>& directory)
{
    const std::lock_guard<std::mutex> held(mutex_);
    directory->placed_ = true;
    if (directory->stage_ == WalkDirectory::Stage::listed) {
        toJudge_.push_back(directory);
        wakeFor(1);
    }
}

void DirectoriesAhead::ready(const std::shared_ptr<WalkDirectory>& directory)
{
    using Stage = WalkDirectory::Stage;
    std::unique_lock<std::mutex> held(mutex_);
    while (directory->stage_ != Stage::judged) {
        // What no thread has begun, the walk does itself rather than wait
        // for a thread to come to it.
        if (directory->stage_ == Stage::fresh || directory->stage_ == Stage::listed) step(directory, held, true);
        else workDone_.wait(held);
    }
    if (directory->counted_ != 0) {
        uncount(*directory);
        if (ahead_ < aheadLimit_ && !toList_.empty()) wakeFor(1);
    }
}

void DirectoriesAhead::drop(const std::shared_ptr<WalkDirectory>& top)
{
    std::unique_lock<std::mutex> held(mutex_);
    dropHeld(*top);
    toList_.clear();
    toJudge_.clear();
    workDone_.wait(held, [&] { return busy_ == 0; });
}
