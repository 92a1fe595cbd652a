// Out of descriptors, a check waits only while another check runs that can
// give one back. A walk that waits as well is no such check: counted as
// one, it left the last running check waiting for the walk, and the walk
// for it, until a break.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "linter/descriptor_wait.h"

namespace {

using namespace std::chrono_literals;

}  // namespace

TEST(DescriptorWait, TheLastCheckWaitsForNoWalk)
{
    DescriptorWait descriptors;
    // The one check that runs.
    auto check = std::async(std::launch::async, [&descriptors] {
        const DescriptorWait::Running running(descriptors);
        std::this_thread::sleep_for(50ms);  // the walk begins to wait meanwhile
        return descriptors.wait(true);
    });
    // The walk waits for that check to end.
    auto walk = std::async(std::launch::async, [&descriptors] {
        std::this_thread::sleep_for(10ms);
        return descriptors.wait(false);
    });
    // The check cannot be given a descriptor by anyone: it fails at once,
    // and ends, which the walk then sees.
    ASSERT_EQ(check.wait_for(2s), std::future_status::ready) << "the last check waits for the walk";
    EXPECT_FALSE(check.get());
    ASSERT_EQ(walk.wait_for(2s), std::future_status::ready);
    EXPECT_TRUE(walk.get());
}

TEST(DescriptorWait, ACheckWaitsForAnotherThatEnds)
{
    DescriptorWait descriptors;
    std::promise<void> ended;
    auto other = std::async(std::launch::async, [&descriptors, done = ended.get_future()]() mutable {
        const DescriptorWait::Running running(descriptors);
        done.wait();
    });
    auto check = std::async(std::launch::async, [&descriptors] {
        std::this_thread::sleep_for(10ms);
        const DescriptorWait::Running running(descriptors);
        return descriptors.wait(true);
    });
    EXPECT_EQ(check.wait_for(100ms), std::future_status::timeout) << "a check that could give one back runs";
    ended.set_value();
    ASSERT_EQ(check.wait_for(2s), std::future_status::ready);
    EXPECT_TRUE(check.get());
}
