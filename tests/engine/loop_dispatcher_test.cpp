/*
 * Checks the queue that runs posted work on the thread driving the loop: the order of work,
 * posting from another thread, delays, and work that posts more work. RunUntil drives the loop
 * until its condition holds or the time is up.
 */
#include "engine/loop_dispatcher.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vellasto {
namespace {

TEST(LoopDispatcher, RunsWorkInDueOrderAndSameDueWorkInPostingOrder) {
    LoopDispatcher loop;
    std::vector<int> order;
    // Posted first but due last, so it must run after the two immediate ones.
    loop.PostDelayed(60, [&] { order.push_back(3); });
    loop.PostDelayed(0, [&] { order.push_back(1); });
    loop.PostDelayed(0, [&] { order.push_back(2); });
    EXPECT_TRUE(loop.RunUntil([&] { return order.size() == 3; }, 5000));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(loop.PendingCount(), 0);
}

TEST(LoopDispatcher, WorkPostedFromAnotherThreadRunsOnTheLoopThread) {
    LoopDispatcher loop;
    std::thread::id ranOn;
    std::thread poster([&] { loop.PostDelayed(0, [&] { ranOn = std::this_thread::get_id(); }); });
    // The id is written and read on this thread only, so it needs no lock.
    EXPECT_TRUE(loop.RunUntil([&] { return ranOn != std::thread::id{}; }, 5000));
    poster.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(LoopDispatcher, WorkNotYetDueStaysQueued) {
    LoopDispatcher loop;
    bool ran = false;
    loop.PostDelayed(60000, [&] { ran = true; });
    EXPECT_EQ(loop.RunPending(), 0);
    // Giving up after 20 ms must not drop the work, which is still counted below.
    EXPECT_FALSE(loop.RunUntil([&] { return ran; }, 20));
    EXPECT_EQ(loop.PendingCount(), 1);
}

TEST(LoopDispatcher, WorkMayPostMoreWork) {
    LoopDispatcher loop;
    int count = 0;
    std::function<void()> again = [&] {
        // Runs 1 and 2 post again, run 3 does not.
        if (++count < 3) loop.PostDelayed(1, again);
    };
    loop.PostDelayed(0, again);
    EXPECT_TRUE(loop.RunUntil([&] { return count == 3; }, 5000));
}

}  // namespace
}  // namespace vellasto
