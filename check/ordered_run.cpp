/*
 * Runs checks on several worker threads while one writer thread puts out their reports in the
 * order they were queued. A slot enters slots_ at the back through enqueue, a worker claims it and
 * fills its buffers without the lock, and writeInOrder writes it from the front and removes it.
 * One mutex and one condition variable serve the queue, the flags and all waiting threads. A break
 * or a failed write ends the run early; slots still queued then stay unwritten and uncounted.
 */
#include "ordered_run.h"

#include "../checker/break_handler.h"

namespace {

// A report longer than this is written out as it grows, once its turn has
// come, rather than held.
constexpr std::size_t spillSize = 64 * 1024;

// Skipped and failed files go into their own totals only, whatever findings they carry. A checked
// file with 3 findings adds 1 to files, 3 to findings and 1 to withFindings.
void addToTotals(RunTotals& totals, const FileTally& tally)
{
    switch (tally.status) {
    case FileStatus::skipped: ++totals.skipped; return;
    case FileStatus::error: ++totals.errors; return;
    default: break;
    }
    ++totals.files;
    totals.findings += tally.findings;
    if (tally.findings != 0) ++totals.withFindings;
}

}  // namespace

// With 4 workers the window is 64 + 16 * 4 = 128 slots. At least one worker is needed, or a slot
// from add() would never become done.
OrderedRun::OrderedRun(unsigned workers, Check check, Output& out, Output& err)
    : check_(std::move(check)), out_(out), err_(err), window_(64 + 16 * static_cast<std::size_t>(workers))
{
    for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
    writer_ = std::thread([this] { writeInOrder(); });
}

// Without a finish() before it, this still lets the queued files be checked and written, unless
// the run is stopping. After finish() no thread is left to join.
OrderedRun::~OrderedRun()
{
    {
        const std::lock_guard<std::mutex> held(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
    for (auto& worker : workers_) worker.join();
    if (writer_.joinable()) writer_.join();
}

// Called with mutex_ held, which guards outputStopped_. The break flag is set without that lock,
// so waiting threads learn of it through wake().
bool OrderedRun::stopping() const
{
    return breakRequested != 0 || outputStopped_;
}

void OrderedRun::wake()
{
    // Taken and let go, so that no thread misses the flag between its test
    // and its wait.
    { const std::lock_guard<std::mutex> held(mutex_); }
    changed_.notify_all();
}

bool OrderedRun::enqueue(std::unique_ptr<Slot> slot)
{
    std::unique_lock<std::mutex> held(mutex_);
    // Stopping is tested too, so a full window cannot hold the caller after a break.
    changed_.wait(held, [&] { return stopping() || slots_.size() < window_; });
    if (stopping()) return false;
    slots_.push_back(std::move(slot));
    held.unlock();
    changed_.notify_all();
    return true;
}

bool OrderedRun::add(FileJob job)
{
    auto slot = std::make_unique<Slot>();
    slot->job = std::move(job);
    return enqueue(std::move(slot));
}

// The slot is queued as done, so workers pass over it, yet it keeps its place in the order.
bool OrderedRun::addDone(FileTally tally, ReportBuffers buffers)
{
    auto slot = std::make_unique<Slot>();
    slot->tally = tally;
    slot->buffers = std::move(buffers);
    slot->done = true;
    return enqueue(std::move(slot));
}

void OrderedRun::work()
{
    std::unique_lock<std::mutex> held(mutex_);
    for (;;) {
        // Done slots were made so; the next one not yet claimed is the work.
        while (claimed_ < slots_.size() && slots_[claimed_]->done) ++claimed_;
        // The predicate moves claimed_ on again, because slots already done may be queued during
        // the wait.
        changed_.wait(held, [&] {
            while (claimed_ < slots_.size() && slots_[claimed_]->done) ++claimed_;
            return stopping() || closed_ || claimed_ < slots_.size();
        });
        // A stop leaves unclaimed slots behind; closing alone ends the worker only when none is
        // left.
        if (stopping() || claimed_ >= slots_.size()) return;
        // The reference outlives the unlock: the deque holds pointers, and the writer removes no
        // slot before it is done.
        Slot& slot = *slots_[claimed_++];
        held.unlock();
        const std::function<void()> wrote = [this, &slot] { spill(slot); };
        const FileTally tally = check_(slot.job, slot.buffers, wrote);
        held.lock();
        slot.tally = tally;
        slot.done = true;
        changed_.notify_all();
    }
}

void OrderedRun::spill(Slot& slot)
{
    // Read without the lock, as only this worker touches the buffers until the slot is done.
    // 40,000 bytes in out and 30,000 in err make 70,000, past the limit of 65,536.
    if (slot.buffers.out.size() + slot.buffers.err.size() < spillSize) return;
    {
        std::unique_lock<std::mutex> held(mutex_);
        changed_.wait(held, [&] { return stopping() || slot.head; });
        if (stopping()) return;
    }
    // The writer waits for this slot to be done: nobody else writes now.
    if (!writeOut(slot.buffers)) {
        {
            const std::lock_guard<std::mutex> held(mutex_);
            outputStopped_ = true;
        }
        stopChecks();
    }
}

void OrderedRun::stopChecks()
{
    // The files being checked wind down as at a break: nothing they find
    // can be written any more.
    breakRequested = 1;
    changed_.notify_all();
}

bool OrderedRun::writeOut(ReportBuffers& buffers)
{
    // When out fails, err is not tried. Both buffers are emptied either way, so a spilled report
    // goes on from empty and no part is written twice.
    const bool written = out_.write(buffers.out) && err_.write(buffers.err);
    buffers.out.clear();
    buffers.err.clear();
    return written;
}

void OrderedRun::writeInOrder()
{
    std::unique_lock<std::mutex> held(mutex_);
    for (;;) {
        changed_.wait(held, [&] { return stopping() || closed_ || !slots_.empty(); });
        if (stopping() || slots_.empty()) return;
        Slot& slot = *slots_.front();
        // Must come before the wait for done: the worker may be blocked in spill until its slot is
        // the head, and each would wait for the other.
        slot.head = true;
        changed_.notify_all();
        changed_.wait(held, [&] { return stopping() || slot.done; });
        if (stopping()) return;
        // Writing without the lock lets workers claim and finish other slots meanwhile.
        held.unlock();
        const bool written = writeOut(slot.buffers);
        held.lock();
        addToTotals(totals_, slot.tally);
        slots_.pop_front();
        // claimed_ counts from the front, so removing the front slot shifts it: 3 becomes 2. It is
        // 0 here when the slot was queued as done and no worker had yet stepped over it.
        if (claimed_ > 0) --claimed_;
        if (!written) {
            outputStopped_ = true;
            stopChecks();
        }
        changed_.notify_all();
    }
}

RunTotals OrderedRun::finish()
{
    {
        const std::lock_guard<std::mutex> held(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
    if (writer_.joinable()) writer_.join();
    for (auto& worker : workers_) worker.join();
    // Emptied so that the destructor does not join these threads a second time.
    workers_.clear();
    const std::lock_guard<std::mutex> held(mutex_);
    return totals_;
}
