/*
 * Formats a check's findings on a second thread, in the order they were added. The check fills one
 * batch of a ring without the lock, and handOver passes it on by raising filled_ under the mutex;
 * serve formats it and raises formatted_, which frees the slot. After the last add, finish waits
 * for everything and rethrows what formatting threw.
 */
#include "linter/file/formatting_helper.h"

#include <cstring>
#include <new>
#include <system_error>
#include <utility>

#include "linter/own_descriptors.h"
#include "linter/spare_cores.h"

std::unique_ptr<FormattingHelper> FormattingHelper::start(Format format, SpareCores& cores)
{
    if (!cores.take()) return nullptr;
    std::unique_ptr<FormattingHelper> helper;
    try {
        // A constructor that throws runs no destructor, so stop() never gives this core back; the
        // null check below does.
        helper.reset(new FormattingHelper(std::move(format), cores));
    } catch (const std::bad_alloc&) {
    } catch (const std::system_error&) {
    }
    // Without a helper the check formats its findings itself, as it did.
    if (helper == nullptr) cores.giveBack();
    return helper;
}

FormattingHelper::FormattingHelper(Format format, SpareCores& cores)
    : filling_{&batches_[0]}, cores_(cores), format_(std::move(format))
{
    for (Batch& batch : batches_) {
        batch.findings = std::make_unique_for_overwrite<Finding[]>(findingsPerBatch);
        batch.text = std::make_unique_for_overwrite<char[]>(textPerBatch);
    }
    // Formatting may write out reports, this file's and those finished
    // before it, and let their jobs go: the helper does so on the check's
    // table of descriptors, which it shares as a thread the check started.
    thread_ = std::thread([this, table = ownDescriptorTable()] {
        shareDescriptorTable(table);
        serve();
    });
}

FormattingHelper::~FormattingHelper()
{
    stop();
}

void FormattingHelper::add(const Finding& finding)
{
    // A batch is full by either measure: with 10 bytes of text left, a 12-byte text goes to the
    // next one.
    if (filling_.count == findingsPerBatch || textPerBatch - filling_.textUsed < finding.text.size())
        handOver();
    Batch& batch = *filling_.batch;
    char* const text = batch.text.get() + filling_.textUsed;
    // An empty view may hold a null pointer, which memcpy must not be given.
    if (!finding.text.empty()) std::memcpy(text, finding.text.data(), finding.text.size());
    filling_.textUsed += finding.text.size();
    Finding& copy = batch.findings[filling_.count++];
    copy = finding;
    copy.text = std::string_view(text, finding.text.size());
}

void FormattingHelper::handOver()
{
    std::unique_lock<std::mutex> held(mutex_);
    filling_.batch->count = filling_.count;
    ++filled_;
    filling_ = Filling{&batches_[filled_ % batchesRound]};
    // The helper sleeps until wakeAt batches are waiting, which spares a wake for each one.
    const bool wake = helperAsleep_ && filled_ - formatted_ >= wakeAt;
    if (wake) helperAsleep_ = false;
    // Woken with the lock let go, the helper does not wake only to wait for it.
    if (filled_ - formatted_ < batchesRound) {
        held.unlock();
        if (wake) filledSome_.notify_one();
        return;
    }
    if (wake) filledSome_.notify_one();
    checkWaiting_ = true;
    // The next slot may still be in use: in a ring of 4 with filled_ 6 and formatted_ 2, slot 6 %
    // 4 = 2 is the one being formatted.
    formattedOne_.wait(held, [&] { return filled_ - formatted_ < batchesRound; });
}

void FormattingHelper::serve()
{
    std::unique_lock<std::mutex> held(mutex_);
    for (;;) {
        if (formatted_ == filled_) {
            // Looked at only when no batch is left, so stop() loses none.
            if (ending_) return;
            helperAsleep_ = true;
            filledSome_.wait(held, [&] { return !helperAsleep_; });
            continue;
        }
        Batch& batch = batches_[formatted_ % batchesRound];
        held.unlock();
        // After a failure batches are still counted as formatted, or the check would wait forever
        // on a full ring.
        if (!failure_) {
            try {
                const std::size_t count = batch.count;
                for (std::size_t i = 0; i < count; ++i) format_(batch.findings[i]);
            } catch (...) {
                failure_ = std::current_exception();
            }
        }
        held.lock();
        ++formatted_;
        if (checkWaiting_) {
            checkWaiting_ = false;
            formattedOne_.notify_one();
        }
    }
}

void FormattingHelper::stop()
{
    // Makes a second call do nothing, as when the destructor follows finish(), so the core is
    // given back once.
    if (!thread_.joinable()) return;
    {
        const std::lock_guard<std::mutex> held(mutex_);
        if (filling_.count != 0) {
            filling_.batch->count = filling_.count;
            ++filled_;
        }
        ending_ = true;
        helperAsleep_ = false;
    }
    filledSome_.notify_one();
    thread_.join();
    cores_.giveBack();
}

void FormattingHelper::finish()
{
    stop();
    // The thread has been joined, so failure_ is read without the lock; the destructor alone would
    // drop it.
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}
