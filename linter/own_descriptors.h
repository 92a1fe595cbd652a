// A check thread's own table of file descriptors. Every open and close
// takes the lock of the table it goes into; with one table for the whole
// process, a dozen threads opening small files spend a quarter of their
// time spinning on that lock in the kernel. A check on a table of its own
// takes an uncontended lock, and its reads skip the sharing's reference
// counts.
//
// What this costs is care about which table a number means:
// - A thread on its own table uses only what it opened itself, what it
//   kept at the split (0 to 2 and the run's output: the same files as
//   everyone's), and copies of the walk's tops (topOf).
// - It calls nothing that opens a descriptor that another thread uses
//   later.
// - It closes nothing that another thread opened: a file's job, which
//   holds the walk's top, goes back to the thread that handed it over
//   (ordered_run.h), on the shared table.
#pragma once

#include <initializer_list>
#include <memory>

#include "linter/file_job.h"

class OwnDescriptorTable {
public:
    // The calling thread's own table, before it opens anything; nullptr
    // where the system gives none (no close_range's split, Linux before
    // 5.9, or no /proc to copy the tops through): it stays on the shared
    // table, as a thread always did.
    // Of what is open, it keeps 0 to 2 and `kept` (the run's output).
    static std::unique_ptr<OwnDescriptorTable> take(std::initializer_list<int> kept);
    // On the thread that took it, at its end.
    ~OwnDescriptorTable();
    OwnDescriptorTable(const OwnDescriptorTable&) = delete;
    OwnDescriptorTable& operator=(const OwnDescriptorTable&) = delete;

    // The top on this thread's table, copied once for as long as the
    // files come from it; -1 with errno when it cannot be had.
    int topOf(const std::shared_ptr<const WalkTop>& top);

private:
    OwnDescriptorTable() = default;

    // The top copied last, and its copy: the weak pointer keeps the top's
    // control block, so that a later top at the same address is not taken
    // for it.
    std::weak_ptr<const WalkTop> top_;
    int topCopy_ = -1;
};

// The calling thread's own table; nullptr on the shared one.
OwnDescriptorTable* ownDescriptorTable();
// A thread that a check thread starts shares the check's table, and is
// told so first (`table`: ownDescriptorTable() on the check's thread).
void shareDescriptorTable(OwnDescriptorTable* table);
