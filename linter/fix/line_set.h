// A set of line numbers, as runs of lines: the lines a change added or
// changed, which are the only ones judged and mended under --changed.
#pragma once

#include <cstdint>
#include <vector>

struct LineRun {
    std::uint64_t first;
    std::uint64_t last;  // first <= last
};

class LineSet {
public:
    LineSet() = default;
    explicit LineSet(std::vector<LineRun> runs) : runs_(std::move(runs)) {}
    // Runs are added in ascending order, as a diff's hunks come.
    void add(std::uint64_t first, std::uint64_t count)
    {
        if (count == 0) return;
        if (!runs_.empty() && runs_.back().last + 1 >= first) {
            if (first + count - 1 > runs_.back().last) runs_.back().last = first + count - 1;
            return;
        }
        runs_.push_back(LineRun{first, first + count - 1});
    }
    bool empty() const { return runs_.empty(); }
    const std::vector<LineRun>& runs() const { return runs_; }

    // Asks for lines in ascending order, each at most as far as the last
    // asked: the runs passed are not looked at again.
    class Cursor {
    public:
        explicit Cursor(const LineSet* set) : set_(set) {}
        bool holds(std::uint64_t line)
        {
            if (set_ == nullptr) return true;
            const std::vector<LineRun>& runs = set_->runs_;
            while (at_ < runs.size() && runs[at_].last < line) ++at_;
            return at_ < runs.size() && runs[at_].first <= line;
        }

    private:
        const LineSet* set_;  // nullptr: every line
        std::size_t at_ = 0;
    };

private:
    std::vector<LineRun> runs_;
};
