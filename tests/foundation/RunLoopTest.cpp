#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

TEST(RunLoop, RepeatingTimerKeepsAbsoluteDeadlines)
{
    RunLoop loop;
    loop.useManualClock();
    const auto start = loop.now();
    std::vector<RunLoop::Duration> fired;
    loop.addTimer(start + 50ms, 50ms, [&] { fired.push_back(loop.now() - start); });
    loop.advanceClock(49ms);
    EXPECT_TRUE(fired.empty());
    loop.advanceClock(1ms);
    ASSERT_EQ(fired.size(), 1u);
    // A late pass does not shift later deadlines.
    loop.advanceClock(57ms);
    loop.advanceClock(43ms);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[1], 100ms);
    EXPECT_EQ(fired[2], 150ms);
}

TEST(RunLoop, DelayedCallRunsOnceAndCancelledOnesNever)
{
    RunLoop loop;
    loop.useManualClock();
    int a = 0, b = 0;
    loop.performAfterDelay(0.5, [&] { ++a; });
    auto id = loop.performAfterDelay(0.5, [&] { ++b; });
    loop.cancelTimer(id);
    loop.advanceClock(499ms);
    EXPECT_EQ(a, 0);
    loop.advanceClock(2s);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
}

TEST(RunLoop, TimerCancelledByAnEarlierCallbackOfTheSamePassDoesNotFire)
{
    RunLoop loop;
    loop.useManualClock();
    RunLoop::Id second = 0;
    int fired = 0;
    loop.addTimer(loop.now() + 10ms, RunLoop::Duration::zero(), [&] { loop.cancelTimer(second); });
    second = loop.addTimer(loop.now() + 10ms, RunLoop::Duration::zero(), [&] { ++fired; });
    loop.advanceClock(20ms);
    EXPECT_EQ(fired, 0);
}

TEST(RunLoop, PostFromAnotherThreadWakesThePoll)
{
    RunLoop loop;
    bool ran = false;
    std::thread t([&] {
        std::this_thread::sleep_for(20ms);
        loop.post([&] { ran = true; });
    });
    EXPECT_TRUE(loop.runUntil([&] { return ran; }, 5s));
    t.join();
}

TEST(RunLoop, DescriptorWatchAndEndOfPassHandlers)
{
    RunLoop loop;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::vector<std::string> order;
    auto watch = loop.watchFd(fds[0], POLLIN, [&](short revents) {
        char c;
        EXPECT_EQ(::read(fds[0], &c, 1), 1);
        order.push_back(std::string("read ") + c);
    });
    auto handler = loop.addEndOfPassHandler([&] { order.push_back("end"); });
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    loop.runOnce(1s);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], "read x");
    EXPECT_EQ(order[1], "end");
    loop.unwatchFd(watch);
    loop.removeEndOfPassHandler(handler);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(RunLoop, StopEndsRunWithItsStatus)
{
    RunLoop loop;
    loop.performAfterDelay(0.01, [&] { loop.stop(3); });
    EXPECT_EQ(loop.run(), 3);
}
