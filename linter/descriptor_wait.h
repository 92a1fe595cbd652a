// Checks that run out of file descriptors (EMFILE, ENFILE) wait for one
// that another check gives back when it ends, rather than fail: every file
// is checked, whatever the limit on open files.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class DescriptorWait {
public:
    // A check holds descriptors from its start to its end.
    void checkBegins();
    void checkEnds();
    // Out of descriptors: waits until a check has ended, then true. False
    // at once when no other check runs that could give one back (the
    // caller's own is running when `byACheck`, and does not count), and
    // after a break.
    bool wait(bool byACheck);

    // While it lives, the check it was made for is running.
    class Running {
    public:
        explicit Running(DescriptorWait& wait) : wait_(wait) { wait_.checkBegins(); }
        ~Running() { wait_.checkEnds(); }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

    private:
        DescriptorWait& wait_;
    };

private:
    // Every check begins and ends here, on every thread: the counts are
    // atomic, so that only a check that waits takes the lock (a lock taken
    // twice per file by every worker made them queue for it). The counts
    // are sequentially consistent: an ending either sees a check that waits
    // or is seen by it before it sleeps.
    std::mutex mutex_;
    std::condition_variable ended_;
    std::atomic<unsigned> running_ = 0;  // checks begun and not ended
    std::atomic<unsigned> waiting_ = 0;  // of them, waiting here: they give nothing back meanwhile
    std::atomic<std::uint64_t> endings_ = 0;
};
