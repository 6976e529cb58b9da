#include "platform/foundation/RunLoop.h"

#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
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
    auto timer = loop.addTimer(start + 50ms, 50ms, [&] { fired.push_back(loop.now() - start); });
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

// On the real clock the timerfd reloads itself on a repeating timer's grid: the loop must still
// wake for every step after a sooner one-shot timer took the timerfd in between, after a pass
// so late that steps were skipped, and for a timer added once the repeating one has gone.
TEST(RunLoop, ARepeatingTimerIsWokenForEveryStepOnTheRealClock)
{
    RunLoop loop;
    const auto start = loop.now();
    std::vector<RunLoop::TimePoint> steps;
    auto repeating = loop.addTimer(start + 20ms, 20ms, [&] { steps.push_back(loop.now()); });
    ASSERT_TRUE(loop.runUntil([&] { return steps.size() >= 3; }, 5s));

    bool once = false;
    auto sooner = loop.addTimer(loop.now() + 5ms, RunLoop::Duration::zero(), [&] { once = true; });
    const auto before = steps.size();
    ASSERT_TRUE(loop.runUntil([&] { return once && steps.size() >= before + 3; }, 5s));

    // A late pass: the timer skips the steps it missed and goes on from the next.
    std::this_thread::sleep_for(70ms);
    const auto late = steps.size();
    loop.runOnce(RunLoop::Duration::zero());
    EXPECT_EQ(steps.size(), late + 1) << "the steps missed are not made up";
    ASSERT_TRUE(loop.runUntil([&] { return steps.size() >= late + 4; }, 5s));

    repeating.reset();
    bool last = false;
    auto after = loop.addTimer(loop.now() + 30ms, RunLoop::Duration::zero(), [&] { last = true; });
    ASSERT_TRUE(loop.runUntil([&] { return last; }, 5s));
}

TEST(RunLoop, DelayedCallRunsOnceAndCancelledOnesNever)
{
    RunLoop loop;
    loop.useManualClock();
    int a = 0, b = 0;
    auto first = loop.performAfterDelay(0.5, [&] { ++a; });
    auto second = loop.performAfterDelay(0.5, [&] { ++b; });
    second.reset();
    EXPECT_FALSE(second.active());
    loop.advanceClock(499ms);
    EXPECT_EQ(a, 0);
    EXPECT_TRUE(first.active());
    loop.advanceClock(2s);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    EXPECT_FALSE(first.active()) << "a delayed call that has run is over";
}

TEST(RunLoop, TimerCancelledByAnEarlierCallbackOfTheSamePassDoesNotFire)
{
    RunLoop loop;
    loop.useManualClock();
    RunLoopRegistration second;
    int fired = 0;
    auto first = loop.addTimer(loop.now() + 10ms, RunLoop::Duration::zero(), [&] { second.reset(); });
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
    // Watching for nothing: the byte waits unread.
    loop.setWatchEvents(watch, 0);
    ASSERT_EQ(::write(fds[1], "y", 1), 1);
    loop.runOnce(0ms);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[2], "end");
    watch.reset();
    handler.reset();
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(RunLoop, StopEndsRunWithItsStatus)
{
    RunLoop loop;
    auto stop = loop.performAfterDelay(0.01, [&] { loop.stop(3); });
    EXPECT_EQ(loop.run(), 3);
}

// Every kind of registration lasts as long as its handle: a handle that is reset, or goes
// out of scope, takes it off the loop; a moved handle carries it along.
TEST(RunLoop, RegistrationsLastAsLongAsTheirHandles)
{
    RunLoop loop;
    loop.useManualClock();
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "x", 1), 1); // keeps the read end ready
    int calls = 0;
    const std::vector<std::pair<const char*, std::function<RunLoopRegistration()>>> kinds = {
        {"timer", [&] { return loop.addTimer(loop.now() + 1ms, 1ms, [&] { ++calls; }); }},
        {"watch", [&] { return loop.watchFd(fds[0], POLLIN, [&](short) { ++calls; }); }},
        {"end of pass", [&] { return loop.addEndOfPassHandler([&] { ++calls; }); }},
        {"display", [&] { return loop.addDisplayHandler([&] { ++calls; }); }},
    };
    for (const auto& [name, make] : kinds) {
        SCOPED_TRACE(name);
        calls = 0;
        {
            RunLoopRegistration kept = make();
            EXPECT_TRUE(kept.active());
            loop.advanceClock(1ms);
            EXPECT_GE(calls, 1);

            RunLoopRegistration moved = std::move(kept);
            EXPECT_FALSE(kept.active());
            EXPECT_TRUE(moved.active());
            calls = 0;
            loop.advanceClock(1ms);
            EXPECT_GE(calls, 1) << "a moved handle still holds it";

            moved.reset();
            EXPECT_FALSE(moved.active());
            calls = 0;
            loop.advanceClock(1ms);
            EXPECT_EQ(calls, 0) << "reset removes it";

            RunLoopRegistration replaced = make();
            replaced = make(); // the first one is removed by the assignment
            calls = 0;
            loop.advanceClock(1ms);
            EXPECT_EQ(calls, 1) << "only the second of two assigned registrations is left";
        }
        calls = 0;
        loop.advanceClock(1ms);
        EXPECT_EQ(calls, 0) << "the handle's end removes it";
    }
    ::close(fds[0]);
    ::close(fds[1]);
}

namespace {
// Something that keeps a registration of its own and is itself kept alive by another
// registration's callback, as a window or a socket is.
struct Ticker {
    explicit Ticker(RunLoop& loop) : tick(loop.addTimer(loop.now(), 1ms, [this] { ++ticks; })) {}
    int ticks = 0;
    RunLoopRegistration tick;
};
} // namespace

// A handle may outlive its loop, and the loop's end may free objects whose handles point back
// into it: neither touches the loop once it is going.
TEST(RunLoop, HandlesOutliveTheirLoop)
{
    RunLoopRegistration survivor;
    {
        RunLoop loop;
        auto ticker = std::make_shared<Ticker>(loop);
        survivor = loop.addEndOfPassHandler([ticker] { ++ticker->ticks; });
        ticker.reset(); // now owned only by the end-of-pass handler
        loop.runOnce(0ms);
        EXPECT_TRUE(survivor.active());
    }
    EXPECT_FALSE(survivor.active());
    survivor.reset();
    EXPECT_FALSE(survivor.active());
}

// A handle reset by the registration's own callback: the callback runs to its end.
TEST(RunLoop, ACallbackMayEndItsOwnRegistration)
{
    RunLoop loop;
    loop.useManualClock();
    int calls = 0;
    RunLoopRegistration self;
    std::string captured = "still here";
    std::string seen;
    self = loop.addTimer(loop.now(), 1ms, [&, captured] {
        self.reset();
        ++calls;
        seen = captured;
    });
    loop.advanceClock(5ms);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, "still here");
}
