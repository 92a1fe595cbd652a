// The cores of a run that no check thread holds. A file with many findings
// has them formatted on one of them while its check reads on
// (file/formatting_helper.h): on a run over one large file every core but
// one would otherwise idle, and formatting a finding costs more than
// finding it.
#pragma once

#include <atomic>

class SpareCores {
public:
    explicit SpareCores(unsigned count) : free_(static_cast<int>(count)) {}
    SpareCores(const SpareCores&) = delete;
    SpareCores& operator=(const SpareCores&) = delete;

    // A check thread started: it holds a core of its own. Checks are not
    // held back for helpers, so a helper that took the last core leaves
    // the count below zero until it gives the core back.
    void holdForCheck() { free_.fetch_sub(1, std::memory_order_relaxed); }

    // One core, when one is free.
    bool take()
    {
        int count = free_.load(std::memory_order_relaxed);
        while (count > 0)
            if (free_.compare_exchange_weak(count, count - 1, std::memory_order_relaxed)) return true;
        return false;
    }

    void giveBack() { free_.fetch_add(1, std::memory_order_relaxed); }
    // More cores for the run.
    void add(unsigned count) { free_.fetch_add(static_cast<int>(count), std::memory_order_relaxed); }

private:
    std::atomic<int> free_;
};
