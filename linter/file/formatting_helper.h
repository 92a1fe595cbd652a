// A file's findings formatted on a spare core while its check reads on.
// The check copies each finding into a batch and goes on; the helper
// formats whole batches in the order they were filled. A handful of
// batches go round between the two, so the memory is the same whatever
// the file holds, and a check that gets ahead waits for a batch to come
// back.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "linter/report.h"

class SpareCores;

class FormattingHelper {
public:
    using Format = std::function<void(const Finding&)>;

    // A helper on a core taken from `cores`: nullptr when none is free or
    // no thread is to be had. `format` runs on the helper's thread; what it
    // shares with the caller is the caller's to keep still until finish.
    static std::unique_ptr<FormattingHelper> start(Format format, SpareCores& cores);
    // Finishes, when finish was not called (an exception on its way up).
    ~FormattingHelper();
    FormattingHelper(const FormattingHelper&) = delete;
    FormattingHelper& operator=(const FormattingHelper&) = delete;

    // The finding and its text are copied: both may go once this returns.
    void add(const Finding& finding);
    // Once it returns, every finding added is formatted and the helper's
    // core is given back; what formatting threw (no memory) is thrown
    // here, on the caller's thread.
    void finish();

private:
    // Findings, with their texts copied into `text`: findings[0, count),
    // count set as the batch is handed over.
    struct Batch {
        std::unique_ptr<Finding[]> findings;  // findingsPerBatch of them
        std::unique_ptr<char[]> text;         // textPerBatch bytes
        std::size_t count = 0;
    };

    FormattingHelper(Format format, SpareCores& cores);
    void handOver();
    void serve();
    void stop();

    // Batches go round in order: filled_ counts those handed over,
    // formatted_ those given back; the check fills batch filled_ % size
    // while filled_ - formatted_ < batchesRound. The helper, once it has
    // formatted all there was, sleeps until wakeAt are waiting: it is
    // faster than the check, and woken for each batch it spent more time
    // in the system's calls that wake it than it saved the check.
    static constexpr std::size_t batchesRound = 8;
    static constexpr std::size_t wakeAt = batchesRound / 2;
    // Enough findings for one hand-over to cost little beside them, few
    // enough that the batches stay in the processors' caches.
    static constexpr std::size_t findingsPerBatch = 1024;
    // A batch holds a finding's text of up to quoteLimit bytes: 4 of them
    // at the least, and as many of a prose file's lines as it has room for.
    static constexpr std::size_t textPerBatch = 4 * quoteLimit;
    // What one thread writes for every finding lies on no cache line that
    // the other reads for every finding: a line that goes back and forth
    // between two cores costs more than the finding's whole copy.
    static constexpr std::size_t cacheLine = 64;

    // The check's alone: the batch it fills, and where.
    struct Filling {
        Batch* batch;
        std::size_t count = 0;  // findings in it so far
        std::size_t textUsed = 0;
    };
    alignas(cacheLine) Filling filling_;
    // Written by each only per batch.
    alignas(cacheLine) Batch batches_[batchesRound];
    SpareCores& cores_;
    std::mutex mutex_;
    std::condition_variable filledSome_;    // the helper: wakeAt batches, or the end
    std::condition_variable formattedOne_;  // the check, all batches filled: one back
    std::size_t filled_ = 0;
    std::size_t formatted_ = 0;
    bool helperAsleep_ = false;
    bool checkWaiting_ = false;
    bool ending_ = false;
    std::thread thread_;
    // The helper's alone.
    alignas(cacheLine) Format format_;
    std::exception_ptr failure_;  // what formatting threw; the rest goes unformatted
};
