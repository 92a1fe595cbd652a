#include "linter/ordered_run.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "linter/own_descriptors.h"
#include "platform/breaks.h"

namespace {

// A report longer than this is written out as it grows, once its turn has
// come, rather than held.
constexpr std::size_t spillSize = 64 * 1024;
// Files handed to the workers at a time.
constexpr std::size_t batchSize = 32;
// Reports written at a time at most, the lock let go.
constexpr std::size_t writeRun = 64;
// Files a worker claims at a time at most; fewer where few wait, so that
// the files are shared out among the workers.
constexpr std::size_t claimSize = 32;

void addToTotals(RunTotals& totals, const FileTally& tally)
{
    switch (tally.status) {
    case FileStatus::skipped: ++totals.skipped; return;
    case FileStatus::error: ++totals.errors; return;
    case FileStatus::gone: return;
    default: break;
    }
    ++totals.files;
    totals.findings += tally.findings;
    if (tally.findings != 0) ++totals.withFindings;
    if (tally.mended) ++totals.mended;
    if (tally.leftAlone) ++totals.leftAlone;
    if (tally.fixFailed) ++totals.fixFailures;
}

}  // namespace

OrderedRun::OrderedRun(unsigned workers, Check check, Output& out, Output& err, HeldBack* held)
    : check_(std::move(check)), out_(out), err_(err), held_(held), maxWorkers_(workers),
      window_(256 + 64 * static_cast<std::size_t>(workers)), spareCores_(workers)
{
}

OrderedRun::~OrderedRun()
{
    finish();
}

bool OrderedRun::stopping() const
{
    return breakTaken() || outputStopped_;
}

void OrderedRun::wakeEveryone()
{
    workReady_.notify_all();
    roomReady_.notify_all();
    turnCame_.notify_all();
    allWritten_.notify_all();
}

void OrderedRun::wake()
{
    // Under the lock, so that no thread misses the flag between its test
    // and its wait.
    const std::lock_guard<std::mutex> held(mutex_);
    wakeEveryone();
}

void OrderedRun::stopChecks(std::unique_lock<std::mutex>& held)
{
    outputStopped_ = true;
    wakeEveryone();
    // The files being checked wind down as at a break: nothing they find
    // can be written any more. The break wakes whoever waits for one, this
    // run too, so the lock is let go meanwhile.
    held.unlock();
    requestBreak();
    held.lock();
}

bool OrderedRun::handOver()
{
    if (batch_.empty()) return !stopping();
    std::unique_lock<std::mutex> held(mutex_);
    roomReady_.wait(held, [&] { return stopping() || slots_.size() < window_; });
    if (stopping()) return false;
    // Workers are started as there are files for them, up to the most
    // asked for: a run over one file starts one thread. One worker is
    // woken; each that finds more files waiting wakes the next, so that the
    // cost of the wake-ups falls on the workers, not on the walk that feeds
    // them.
    while (workers_.size() < maxWorkers_ && workers_.size() < slots_.size() + batch_.size() && startWorker()) {
    }
    for (auto& slot : batch_) slots_.push_back(std::move(slot));
    batch_.clear();
    if (workers_.empty()) checkHere(held);
    else workReady_.notify_one();
    // A report made already may be the one whose turn it is.
    writeFinished(held);
    return true;
}

void OrderedRun::allowWorkers(unsigned workers)
{
    const std::lock_guard<std::mutex> held(mutex_);
    if (workers <= maxWorkers_) return;
    spareCores_.add(workers - static_cast<unsigned>(maxWorkers_));
    maxWorkers_ = workers;
    window_ = 256 + 64 * static_cast<std::size_t>(workers);
}

bool OrderedRun::startWorker()
{
    try {
        workers_.emplace_back([this, first = workers_.empty()] { work(first); });
        spareCores_.holdForCheck();
        return true;
    } catch (const std::system_error&) {
        // No more threads to be had (a limit on processes, or on memory):
        // the run goes on with those it has; with none, on the thread that
        // hands the files over.
        if (workers_.empty()) spareCores_.holdForCheck();
        maxWorkers_ = workers_.size();
        return false;
    }
}

void OrderedRun::checkHere(std::unique_lock<std::mutex>& held)
{
    Claimed claimed;
    for (;;) {
        // Whatever is done before the next slot is written first, so that
        // a long report of the next one finds its turn come.
        writeFinished(held);
        Slot* slot = stopping() ? nullptr : claim();
        if (slot == nullptr) return;
        claimed = Claimed{{slot}};
        checkClaimed(claimed, held, false);
    }
}

bool OrderedRun::claimSome(Claimed& claimed)
{
    claimed.slots.clear();
    claimed.checked = claimed.published = 0;
    Slot* first = claim();
    if (first == nullptr) return false;
    claimed.slots.push_back(first);
    const std::size_t waiting = slots_.size() - claimed_;
    const std::size_t share = waiting / (2 * std::max<std::size_t>(workers_.size(), 1));
    for (std::size_t more = std::min(claimSize - 1, share); more != 0; --more) {
        Slot* next = claim();
        if (next == nullptr) break;
        claimed.slots.push_back(next);
    }
    return true;
}

void OrderedRun::publish(Claimed& claimed)
{
    for (; claimed.published < claimed.checked; ++claimed.published) claimed.slots[claimed.published]->done = true;
}

void OrderedRun::checkClaimed(Claimed& claimed, std::unique_lock<std::mutex>& held, bool wakeNext)
{
    held.unlock();
    if (wakeNext) workReady_.notify_one();
    for (Slot* slot : claimed.slots) {
        const std::function<void()> wrote = [this, slot, &claimed] { spill(*slot, claimed); };
        slot->buffers.heardFrom = spillSize;  // spill writes out nothing shorter
        slot->buffers.spareCores = &spareCores_;
        // Read by the others only once published, under the lock.
        slot->tally = check_(slot->job, slot->buffers, wrote);
        ++claimed.checked;
    }
    held.lock();
    publish(claimed);
    if (slots_.front()->done) writeFinished(held);
}

bool OrderedRun::add(FileJob job)
{
    auto slot = std::make_unique<Slot>();
    slot->job = std::move(job);
    batch_.push_back(std::move(slot));
    return batch_.size() < batchSize || handOver();
}

bool OrderedRun::addDone(FileTally tally, ReportBuffers buffers)
{
    auto slot = std::make_unique<Slot>();
    slot->tally = tally;
    slot->buffers = std::move(buffers);
    slot->done = true;
    batch_.push_back(std::move(slot));
    return handOver();
}

OrderedRun::Slot* OrderedRun::claim()
{
    // Slots made done need no worker; claimed_ skips them.
    while (claimed_ < slots_.size() && slots_[claimed_]->done) ++claimed_;
    if (claimed_ == slots_.size()) return nullptr;
    return slots_[claimed_++].get();
}

void OrderedRun::work(bool first)
{
    // The first worker alone contends with nobody for the shared table: a
    // run over one file starts no companion.
    const std::unique_ptr<OwnDescriptorTable> ownTable =
        first ? nullptr : OwnDescriptorTable::take({out_.fd(), err_.fd(), held_ != nullptr ? held_->fd() : -1});
    Claimed claimed;
    std::unique_lock<std::mutex> held(mutex_);
    for (;;) {
        bool got = false;
        workReady_.wait(held, [&] { return stopping() || (got = claimSome(claimed)) || closed_; });
        if (!got || stopping()) return;
        checkClaimed(claimed, held, claimed_ < slots_.size());
    }
}

void OrderedRun::writeFinished(std::unique_lock<std::mutex>& held)
{
    while (!writing_ && !stopping() && !slots_.empty() && slots_.front()->done) {
        // Every report done in a row is taken at once and written with the
        // lock let go: one hand-over of the lock for them all, not one each.
        std::vector<std::unique_ptr<Slot>> ready;
        while (!slots_.empty() && slots_.front()->done && ready.size() < writeRun) {
            ready.push_back(std::move(slots_.front()));
            slots_.pop_front();
            if (claimed_ > 0) --claimed_;
        }
        writing_ = true;
        held.unlock();
        std::size_t written = 0;
        while (written < ready.size() && writeOut(ready[written]->buffers)) ++written;
        std::vector<FileTally> tallies;
        tallies.reserve(ready.size());
        std::vector<FileJob> jobs;
        jobs.reserve(ready.size());
        for (const auto& slot : ready) {
            tallies.push_back(slot->tally);
            jobs.push_back(std::move(slot->job));
        }
        ready.clear();
        letGo(jobs);
        held.lock();
        writing_ = false;
        // A report that could not be written still counts; none after it.
        for (std::size_t at = 0; at < tallies.size() && at <= written; ++at) addToTotals(totals_, tallies[at]);
        // The walk is woken once there is room for a batch, not for each slot.
        if (slots_.size() + batchSize <= window_) roomReady_.notify_one();
        if (spillsWaiting_ != 0) turnCame_.notify_all();
        if (written < tallies.size()) stopChecks(held);
    }
    if (slots_.empty()) allWritten_.notify_all();
}

void OrderedRun::spill(Slot& slot, Claimed& claimed)
{
    if (slot.buffers.out.size() + slot.buffers.err.size() + slot.buffers.held.size() < spillSize) return;
    std::unique_lock<std::mutex> held(mutex_);
    // The slots claimed with it before it are checked: once done they can
    // be written, and its turn can come.
    publish(claimed);
    writeFinished(held);
    ++spillsWaiting_;
    turnCame_.wait(held, [&] { return stopping() || (slots_.front().get() == &slot && !writing_); });
    --spillsWaiting_;
    if (stopping()) return;
    // The front, not done: nobody else writes until it is.
    writing_ = true;
    held.unlock();
    const bool written = writeOut(slot.buffers);
    held.lock();
    writing_ = false;
    // Only a file with findings has a report long enough to be written out
    // as it grows.
    totals_.findingsCut = true;
    if (!written) stopChecks(held);
}

bool OrderedRun::writeOut(ReportBuffers& buffers)
{
    // Most files have nothing to say: no call, and no lock, for them.
    const bool written = (buffers.out.empty() || out_.write(buffers.out)) &&
                         (buffers.err.empty() || err_.write(buffers.err)) &&
                         (buffers.held.empty() || held_ == nullptr || held_->keep(buffers.held));
    buffers.out.clear();
    buffers.err.clear();
    buffers.held.clear();
    return written;
}

bool OrderedRun::waitForATopLetGo(std::uint64_t seen)
{
    if (!handOver()) return false;
    for (;;) {
        if (WalkTop::closes.load(std::memory_order_acquire) != seen) return true;
        {
            const std::lock_guard<std::mutex> held(mutex_);
            if (stopping()) return false;
            // A report being written still holds its files' jobs; a
            // companion may still hold them after (own_descriptors.h).
            if (slots_.empty() && !writing_ && jobsLeftToLetGo() == 0)
                return WalkTop::closes.load(std::memory_order_acquire) != seen;
        }
        // Rare, and short: the files ahead are being checked.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

RunTotals OrderedRun::finish()
{
    handOver();
    {
        std::unique_lock<std::mutex> held(mutex_);
        closed_ = true;
        workReady_.notify_all();
        allWritten_.wait(held, [&] { return stopping() || slots_.empty(); });
        // After a stop no slot is written any more; the workers see it too.
        wakeEveryone();
    }
    for (auto& worker : workers_) worker.join();
    workers_.clear();
    const std::lock_guard<std::mutex> held(mutex_);
    // After a stop, what was left unwritten goes now, while what its files
    // hold (a work tree, and through it the gits it asks) is still there.
    batch_.clear();
    slots_.clear();
    claimed_ = 0;
    return totals_;
}
