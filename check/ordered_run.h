// Files checked on every core, their reports written in the order the
// files were named, whatever order the checks end in. Memory stays bounded:
// at most `window` files are ahead of the one being written, and a file
// whose report grows long writes it out itself once its turn has come.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "file_check.h"
#include "output.h"
#include "report.h"

class OrderedRun {
public:
    using Check = std::function<FileTally(const FileJob&, ReportBuffers&, const std::function<void()>& wrote)>;

    OrderedRun(unsigned workers, Check check, Output& out, Output& err);
    ~OrderedRun();
    OrderedRun(const OrderedRun&) = delete;
    OrderedRun& operator=(const OrderedRun&) = delete;

    // The next file. Waits while the window is full; false once the run
    // stops (a break, or the output is gone): nothing more will be checked.
    bool add(FileJob job);
    // A file whose report is made already (a failure found before any check).
    bool addDone(FileTally tally, ReportBuffers buffers);
    // No more files: waits until every report is written, and returns the totals.
    RunTotals finish();
    // A break came: every thread looks at the flag now.
    void wake();

private:
    struct Slot {
        FileJob job;
        ReportBuffers buffers;
        FileTally tally;
        bool done = false;
        bool head = false;  // its turn to be written has come
    };

    bool stopping() const;
    bool enqueue(std::unique_ptr<Slot> slot);
    void work();
    void writeInOrder();
    void spill(Slot& slot);
    bool writeOut(ReportBuffers& buffers);
    void stopChecks();

    Check check_;
    Output& out_;
    Output& err_;
    std::size_t window_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Slot>> slots_;  // from the next to be written on
    std::size_t claimed_ = 0;                  // slots_[0, claimed_) are taken by workers or done
    bool closed_ = false;
    bool outputStopped_ = false;
    RunTotals totals_;
    std::vector<std::thread> workers_;
    std::thread writer_;
};
