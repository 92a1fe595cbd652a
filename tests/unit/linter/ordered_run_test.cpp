// The ordered run: reports come out in the order the files were added,
// whatever order the checks end in, and a long report is written out while
// it grows without overtaking the files before it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/breaks.h"
#include "linter/ordered_run.h"

namespace {

// A temporary file as the run's output, read back whole.
class OutputFile {
public:
    OutputFile() : file_(std::tmpfile()) {}
    ~OutputFile() { std::fclose(file_); }
    int fd() const { return fileno(file_); }
    std::string contents() const
    {
        std::string all;
        char block[65536];
        ssize_t got;
        off_t at = 0;
        while ((got = pread(fd(), block, sizeof block, at)) > 0) {
            all.append(block, static_cast<std::size_t>(got));
            at += got;
        }
        return all;
    }

private:
    std::FILE* file_;
};

std::string reportOf(const std::string& name, int lines)
{
    std::string report;
    for (int i = 0; i < lines; ++i) report += name + ":" + std::to_string(i) + "\n";
    return report;
}

TEST(OrderedRun, ReportsComeOutInTheOrderAddedWhateverTheTiming)
{
    OutputFile out;
    OutputFile err;
    Output toOut(out.fd());
    Output toErr(err.fd());
    constexpr int files = 400;
    constexpr int longOne = 37;       // a report far longer than is held
    constexpr int longLines = 40000;
    std::string expected;
    std::string expectedErr;
    RunTotals totals;
    {
        OrderedRun run(8,
                       [](const FileJob& job, ReportBuffers& to, const std::function<void()>& wrote) {
                           const int number = std::stoi(job.name.substr(1));
                           thread_local std::mt19937 random(number);
                           std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
                           const int lines = number == longOne ? longLines : number % 4;
                           for (int i = 0; i < lines; ++i) {
                               to.out += job.name + ":" + std::to_string(i) + "\n";
                               wrote();
                           }
                           if (number % 50 == 0) to.err += job.name + " warned\n";
                           FileTally tally;
                           tally.findings = static_cast<std::uint64_t>(lines);
                           tally.status = lines != 0 ? FileStatus::findings : FileStatus::clean;
                           return tally;
                       },
                       toOut, toErr);
        for (int i = 0; i < files; ++i) {
            const std::string name = "f" + std::to_string(i);
            // Every 25th file's report is made before any check, as a walk's failure is.
            if (i % 25 == 24) {
                ReportBuffers ready;
                ready.out = name + " failed\n";
                FileTally failed;
                failed.status = FileStatus::error;
                ASSERT_TRUE(run.addDone(failed, ready));
                expected += ready.out;
                continue;
            }
            ASSERT_TRUE(run.add(FileJob{name, false}));
            expected += reportOf(name, i == longOne ? longLines : i % 4);
            if (i % 50 == 0) expectedErr += name + " warned\n";
        }
        totals = run.finish();
    }
    EXPECT_EQ(out.contents(), expected);
    EXPECT_EQ(err.contents(), expectedErr);
    EXPECT_EQ(totals.errors, 16u);
    EXPECT_EQ(totals.files, 384u);
}

TEST(OrderedRun, ABreakStopsTheRunAtAWholeReport)
{
    OutputFile out;
    OutputFile err;
    Output toOut(out.fd());
    Output toErr(err.fd());
    std::string whole;
    {
        // The break comes as the watch delivers one: the flag, then the
        // run woken. A flag alone leaves a walk that waits for room in the
        // window asleep, with every worker gone.
        static OrderedRun* target = nullptr;
        setBreakWake([] { target->wake(); });
        OrderedRun run(4,
                       [](const FileJob& job, ReportBuffers& to, const std::function<void()>&) {
                           to.out = reportOf(job.name, 3);
                           if (job.name == "f20") requestBreak();
                           return FileTally{};
                       },
                       toOut, toErr);
        target = &run;
        for (int i = 0; i < 1000; ++i) {
            whole += reportOf("f" + std::to_string(i), 3);
            if (!run.add(FileJob{"f" + std::to_string(i), false})) break;
        }
        run.wake();
        run.finish();
        setBreakWake(nullptr);
    }
    const std::string written = out.contents();
    breakRequested = 0;
    EXPECT_LT(written.size(), whole.size());
    EXPECT_EQ(whole.compare(0, written.size(), written), 0) << "not a prefix of the whole report";
    EXPECT_TRUE(written.empty() || written.back() == '\n');
}

}  // namespace
