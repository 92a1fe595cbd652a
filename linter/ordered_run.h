// Files checked on every core, their reports written in the order the
// files were named, whatever order the checks end in. Memory stays bounded:
// at most `window` files are ahead of the one being written, and a file
// whose report grows long writes it out itself once its turn has come.
//
// Workers are threads as far as the system gives them; without any, the
// thread that hands the files over checks them itself.
//
// No thread only writes: whichever thread finishes the file whose turn it
// is writes it, and every finished file after it. Files are handed to the
// workers in batches, and a worker that takes one wakes the next. All three
// keep the wake-ups few and off the thread that hands the files over: with
// a thread woken for each file the hand-overs cost more than checking small
// files.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "linter/file_job.h"
#include "linter/formats/held_back.h"
#include "linter/output.h"
#include "linter/report.h"
#include "linter/spare_cores.h"

class OrderedRun {
public:
    // The check may finish the job's making (walk/walk.h: askTheAttributes).
    using Check = std::function<FileTally(FileJob&, ReportBuffers&, const std::function<void()>& wrote)>;

    // held: where a document's parts held back go (ReportBuffers::held);
    // nullptr: no report holds any.
    OrderedRun(unsigned workers, Check check, Output& out, Output& err, HeldBack* held = nullptr);
    ~OrderedRun();
    OrderedRun(const OrderedRun&) = delete;
    OrderedRun& operator=(const OrderedRun&) = delete;

    // The next file. May wait while the window is full; false once the run
    // stops (a break, or the output is gone): nothing more will be checked.
    bool add(FileJob job);
    // Up to `workers` checks from now on, where that is more than before
    // (and more cores are free for them): a walk that needs no threads of
    // its own to list directories leaves theirs to the checks.
    void allowWorkers(unsigned workers);
    // A file whose report is made already (a failure found before any check).
    bool addDone(FileTally tally, ReportBuffers buffers);
    // No more files: waits until every report is written (or the run has
    // stopped), and returns the totals of what was written. Nothing of the
    // files added is kept after it.
    RunTotals finish();
    // Out of descriptors, the walk waits for a top to be let go: each file
    // it handed over holds its walk's top open until it is written. True
    // once a top has closed since `seen` (WalkTop::closes); false when
    // none will: no file is left to write or let go, or the run stops.
    bool waitForATopLetGo(std::uint64_t seen);
    // A break came: every thread looks at the flag now. The break's wake
    // (platform/breaks.h) calls this; a thread waiting for room or for
    // work sleeps until woken.
    void wake();

private:
    struct Slot {
        FileJob job;
        ReportBuffers buffers;
        FileTally tally;
        bool done = false;
    };

    // The slots a worker claimed at once, in order: slots[0, checked) are
    // checked, slots[0, published) marked done where the others see it.
    struct Claimed {
        std::vector<Slot*> slots;
        std::size_t checked = 0;
        std::size_t published = 0;
    };

    bool stopping() const;
    bool handOver();
    bool startWorker();
    // `first`: the run's first worker, which keeps the shared table of
    // descriptors; every other takes a table of its own
    // (own_descriptors.h).
    void work(bool first);
    // Checks the slots waiting on the calling thread, when no worker could
    // be started.
    void checkHere(std::unique_lock<std::mutex>& held);
    // Checks the claimed slots, the lock let go meanwhile; wakeNext: another
    // worker is woken first, for the slots still waiting.
    void checkClaimed(Claimed& claimed, std::unique_lock<std::mutex>& held, bool wakeNext);
    Slot* claim();
    // Claims the next slot, and with it a few more while many wait, so
    // that a worker takes the lock once for them all: on small files the
    // lock's hand-overs between workers cost more than the checks.
    bool claimSome(Claimed& claimed);
    void publish(Claimed& claimed);
    void spill(Slot& slot, Claimed& claimed);
    void writeFinished(std::unique_lock<std::mutex>& held);
    bool writeOut(ReportBuffers& buffers);
    void stopChecks(std::unique_lock<std::mutex>& held);
    void wakeEveryone();

    Check check_;
    Output& out_;
    Output& err_;
    HeldBack* held_;
    std::size_t maxWorkers_;
    std::size_t window_;
    std::vector<std::unique_ptr<Slot>> batch_;  // the producer's, not yet handed over
    std::mutex mutex_;
    std::condition_variable workReady_;   // workers: a slot to claim
    std::condition_variable roomReady_;   // the producer: the window has room
    std::condition_variable turnCame_;    // a long report: the front, and no one writing
    std::condition_variable allWritten_;  // finish: nothing left
    std::deque<std::unique_ptr<Slot>> slots_;  // from the next to be written on
    std::size_t claimed_ = 0;                  // slots_[0, claimed_) are taken or done
    bool writing_ = false;                     // a thread is writing a report out
    unsigned spillsWaiting_ = 0;
    bool closed_ = false;
    bool outputStopped_ = false;
    RunTotals totals_;
    std::vector<std::thread> workers_;
    SpareCores spareCores_;
};
