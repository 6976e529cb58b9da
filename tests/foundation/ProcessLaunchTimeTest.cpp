#include "platform/foundation/ProcessLaunchTime.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
const RunLoop::TimePoint kNow = RunLoop::TimePoint(1000s);
// Started in tick 500 (5 s after boot at 100 ticks a second).
const char* kStat = "4242 (tre van) (x) S 1 4242 4242 0 -1 4194560 1 0 0 0 0 0 0 0 20 0 1 0 500 1000 10 "
                    "18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 1 0 0 0 0 0";
} // namespace

TEST(ProcessLaunchTime, TheEarlierOfTheTwoBoundsAndNeverBeforeTheStart)
{
    // The start lies 0.99 to 1 s before now: within tick 500, with the boot clock at 6 s.
    const struct {
        const char* stat;
        const char* schedstat;
        double expectedBeforeNow; // seconds
    } cases[] = {
        // Ran or waited 0.995 s: closer to the start than the tick's end.
        {kStat, "990000000 5000000 12\n", 0.995},
        // Slept for a while: the tick's end is the closer bound.
        {kStat, "300000000 1000000 12\n", 0.990},
        // One file unreadable: the other alone.
        {"", "300000000 1000000 12\n", 0.301},
        {kStat, "", 0.990},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.schedstat);
        const auto got = ProcessLaunchTime::fromProc(c.stat, c.schedstat, 6.0, kNow, 100);
        ASSERT_TRUE(got);
        EXPECT_NEAR(std::chrono::duration<double>(kNow - *got).count(), c.expectedBeforeNow, 1e-6);
    }
    EXPECT_FALSE(ProcessLaunchTime::fromProc("garbage", "garbage", 6.0, kNow, 100));
}

TEST(ProcessLaunchTime, ThisProcessStartedBeforeNow)
{
    const auto before = RunLoop::Clock::now();
    const auto start = ProcessLaunchTime::estimate();
    EXPECT_LE(start, before);
}
