/*
 * Runs the shared accelerometer on a run loop whose time the tests move with advanceClock(), and
 * checks when samples arrive, what they hold and what is logged. Samples flow once a source, a
 * delegate and a positive interval are all set; each tick then reads the source and passes the
 * reading to the delegate. Changing the interval or stopping restarts the timing, while swapping
 * delegates keeps it. A read that throws or returns an impossible value delivers nothing and is
 * logged, with a limit on how often.
 */
#include "platform/ui/UIAccelerometer.h"

#include "platform/backends/accelerometer/ConstantAccelerometerSource.h"
#include "platform/backends/accelerometer/IioAccelerometerSource.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PlatformContext.h"
#include "platform/foundation/RunLoop.h"
#include "tests/accelerometer/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Keeps a copy of each sample and the address of the accelerometer that sent it. onSample is
// optional and lets a test act from inside the callback.
struct Recorder : UIAccelerometerDelegate {
    std::vector<UIAcceleration> samples;
    UIAccelerometer* from = nullptr;
    std::function<void()> onSample;
    void accelerometerDidAccelerate(UIAccelerometer& accelerometer, const UIAcceleration& a) override
    {
        from = &accelerometer;
        samples.push_back(a);
        // The sample is already stored here, so a hook that checks samples.size() counts the
        // current one.
        if (onSample)
            onSample();
    }
};

// Members are initialised in the order they are declared, and that order matters: ctx needs the
// path from dir, loop refers to a part of ctx, and start is read from loop.
class UIAccelerometerTest : public testing::Test {
protected:
    TempDir dir;
    PlatformContext ctx{{dir.path() / "defaults.json", {}, true}};
    RunLoop& loop = ctx.runLoop();
    std::vector<std::string> logged;
    RunLoop::TimePoint start = loop.now();

    UIAccelerometerTest()
    {
        ctx.log().setSink([this](const std::string& m) { logged.push_back(m); });
    }

    // Sample timestamps are seconds since the epoch of the loop's clock, so start is converted in
    // the same way before elapsed() subtracts it.
    static double seconds(RunLoop::TimePoint t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }
    // Seconds since the test began, as the sample's timestamp tells it.
    double elapsed(const UIAcceleration& a) const { return a.timestamp - seconds(start); }

    // Sets just the source. Interval and delegate are left to the caller, because their order is
    // part of what several tests check.
    UIAccelerometer& accelerometerWith(double x, double y, double z)
    {
        auto& a = UIAccelerometer::sharedAccelerometer();
        a.setSource(std::make_unique<ConstantAccelerometerSource>(x, y, z));
        return a;
    }
};

TEST_F(UIAccelerometerTest, SharedAccelerometerBelongsToTheContext)
{
    auto& a = UIAccelerometer::sharedAccelerometer();
    EXPECT_EQ(&a, &UIAccelerometer::sharedAccelerometer());
    a.setUpdateInterval(0.05);
    {
        TempDir other;
        // While inner exists, its own accelerometer is the shared one and starts with interval 0,
        // not 0.05. When the block ends, the outer one is back at the same address.
        PlatformContext inner{{other.path() / "defaults.json", {}, true}};
        EXPECT_EQ(UIAccelerometer::sharedAccelerometer().updateInterval(), 0);
    }
    EXPECT_EQ(&UIAccelerometer::sharedAccelerometer(), &a);
}

TEST_F(UIAccelerometerTest, DeliversNothingUntilBothIntervalAndDelegateAreSet)
{
    auto& a = accelerometerWith(0, 0, -1);
    Recorder r;
    a.setUpdateInterval(0.05);
    loop.advanceClock(1s);
    EXPECT_TRUE(r.samples.empty());
    EXPECT_FALSE(a.isRunning());

    a.setUpdateInterval(0);
    a.setDelegate(&r);
    loop.advanceClock(1s);
    EXPECT_TRUE(r.samples.empty());
    EXPECT_FALSE(a.isRunning());

    // The clock starts when the second of the two is set.
    loop.advanceClock(7ms);
    // 1 s + 1 s + 7 ms have passed, so began is 2.007 and the first sample is due at 2.057. A
    // clock running since the earlier setters would tick at another time.
    const double began = seconds(loop.now()) - seconds(start);
    a.setUpdateInterval(0.05);
    loop.runOnce(0ms); // nothing on the pass that set it up
    // One millisecond short of the interval; the next step completes it.
    loop.advanceClock(49ms);
    EXPECT_TRUE(r.samples.empty());
    loop.advanceClock(1ms);
    ASSERT_EQ(r.samples.size(), 1u);
    EXPECT_NEAR(elapsed(r.samples[0]), began + 0.05, 1e-6);
    EXPECT_EQ(r.samples[0].z, -1);
    EXPECT_EQ(r.from, &a);
    EXPECT_EQ(a.samplesDelivered(), 1u);
}

TEST_F(UIAccelerometerTest, KeepsAbsoluteDeadlinesWhateverTheSteps)
{
    auto& a = accelerometerWith(0.25, -0.5, 0.75);
    Recorder r;
    a.setDelegate(&r);
    a.setUpdateInterval(0.05);
    // Uneven steps, some covering several ticks at once, some none.
    for (auto step : {30ms, 40ms, 7ms, 120ms, 3ms, 300ms, 500ms})
        loop.advanceClock(step);
    // The steps add up to 1000 ms, which holds 20 ticks of 50 ms.
    ASSERT_EQ(r.samples.size(), 20u);
    for (size_t k = 0; k < r.samples.size(); ++k) {
        // Each sample carries the time of its own tick, even when one step spans several: the step
        // from 77 to 197 ms yields 0.10 and 0.15. Errors must not add up from tick to tick.
        EXPECT_NEAR(elapsed(r.samples[k]), 0.05 * double(k + 1), 1e-6) << k;
        EXPECT_EQ(r.samples[k].x, 0.25);
        EXPECT_EQ(r.samples[k].y, -0.5);
        EXPECT_EQ(r.samples[k].z, 0.75);
    }
}

TEST_F(UIAccelerometerTest, ClockCountsFromItsOriginNotFromTheStartOfTheSamples)
{
    // Launched at `start`; the samples are set up 30 ms later, when the rest of the start-up
    // is done: the first still falls due 50 ms after launch.
    auto& a = accelerometerWith(0, 0, -1);
    a.setClockOrigin(start);
    loop.advanceClock(30ms);
    Recorder r;
    a.setDelegate(&r);
    a.setUpdateInterval(0.05);
    // The clock now stands at 110 ms, past the ticks at 50 and 100. Counted from the setup at 30
    // ms, they would fall at 80 and 130.
    loop.advanceClock(80ms);
    ASSERT_EQ(r.samples.size(), 2u);
    EXPECT_NEAR(elapsed(r.samples[0]), 0.05, 1e-6);
    EXPECT_NEAR(elapsed(r.samples[1]), 0.10, 1e-6);

    // A start-up longer than an interval: the first sample comes at once, the rest on the
    // launch's grid.
    a.setDelegate(nullptr);
    // Now is 110 ms, so the origin is 40 ms and the grid runs 90, 140 and so on. The tick at 90 is
    // already overdue.
    a.setClockOrigin(loop.now() - 70ms);
    a.setDelegate(&r);
    // Delivers the overdue sample without moving the clock. It is stamped 0.11, the time it is
    // delivered, not 0.09.
    loop.runOnce(0ms);
    loop.advanceClock(30ms);
    ASSERT_EQ(r.samples.size(), 4u);
    EXPECT_NEAR(elapsed(r.samples[2]), 0.11, 1e-6);
    EXPECT_NEAR(elapsed(r.samples[3]), 0.14, 1e-6);
}

TEST_F(UIAccelerometerTest, NewIntervalRestartsTheClockAndANewDelegateDoesNot)
{
    auto& a = accelerometerWith(0, -1, 0);
    Recorder r, other;
    a.setDelegate(&r);
    a.setUpdateInterval(0.05);
    loop.advanceClock(120ms); // ticks at 0.05 and 0.10
    // The interval counts from now, 0.12, so the tick that the old clock had due at 0.15 is
    // dropped.
    a.setUpdateInterval(0.1); // next at 0.22, 0.32
    loop.advanceClock(230ms);
    a.setDelegate(&other); // at 0.35, on the same clock: next at 0.42
    // Ends at 0.45. A clock restarted by the new delegate would tick there, so the 0.42 below
    // shows that the old one went on.
    loop.advanceClock(100ms);
    ASSERT_EQ(r.samples.size(), 4u);
    EXPECT_NEAR(elapsed(r.samples[2]), 0.22, 1e-6);
    EXPECT_NEAR(elapsed(r.samples[3]), 0.32, 1e-6);
    ASSERT_EQ(other.samples.size(), 1u);
    EXPECT_NEAR(elapsed(other.samples[0]), 0.42, 1e-6);
}

TEST_F(UIAccelerometerTest, NullDelegateStopsAndSettingOneAgainStartsAfresh)
{
    auto& a = accelerometerWith(0, 0, -1);
    Recorder r;
    a.setDelegate(&r);
    a.setUpdateInterval(0.05);
    loop.advanceClock(110ms);
    a.setDelegate(nullptr);
    EXPECT_FALSE(a.isRunning());
    loop.advanceClock(1s);
    EXPECT_EQ(r.samples.size(), 2u);
    // The old grid would have ticked at 1.15, so 1.16 shows that stopping discards it.
    a.setDelegate(&r); // at 1.11: next at 1.16
    loop.advanceClock(60ms);
    ASSERT_EQ(r.samples.size(), 3u);
    EXPECT_NEAR(elapsed(r.samples[2]), 1.16, 1e-6);
}

TEST_F(UIAccelerometerTest, DelegateMayStopTheAccelerometerFromInsideTheCallback)
{
    auto& a = accelerometerWith(0, 0, -1);
    Recorder r;
    r.onSample = [&] {
        if (r.samples.size() == 3)
            a.setDelegate(nullptr);
    };
    a.setDelegate(&r);
    a.setUpdateInterval(0.05);
    // One step spans 20 ticks. After the third the delegate is gone, and the ticks left in the
    // same step must not reach it.
    loop.advanceClock(1s);
    EXPECT_EQ(r.samples.size(), 3u);
    EXPECT_FALSE(a.isRunning());
}

TEST_F(UIAccelerometerTest, ImpossibleIntervalsStopOrAreBounded)
{
    auto& a = accelerometerWith(0, 0, -1);
    Recorder r;
    a.setDelegate(&r);
    // Negative, NaN and zero intervals are all stored as 0, which means stopped.
    for (double bad : {-1.0, std::nan(""), 0.0}) {
        a.setUpdateInterval(bad);
        EXPECT_EQ(a.updateInterval(), 0);
        EXPECT_FALSE(a.isRunning());
    }
    // A tiny positive interval is raised to 1 ms, so 10 ms bring 10 samples. An infinite one is
    // cut to 86400 s and still counts as running.
    a.setUpdateInterval(1e-12);
    EXPECT_EQ(a.updateInterval(), 0.001);
    loop.advanceClock(10ms);
    EXPECT_EQ(r.samples.size(), 10u);
    a.setUpdateInterval(INFINITY);
    EXPECT_EQ(a.updateInterval(), 86400);
    EXPECT_TRUE(a.isRunning());
}

TEST_F(UIAccelerometerTest, WithoutASourceNothingArrives)
{
    auto& a = UIAccelerometer::sharedAccelerometer();
    Recorder r;
    a.setDelegate(&r);
    a.setUpdateInterval(0.05);
    loop.advanceClock(1s);
    EXPECT_TRUE(r.samples.empty());
    // Having no source is a normal state, not a fault, so nothing is logged.
    EXPECT_TRUE(logged.empty());
    EXPECT_FALSE(a.isRunning()); // no clock ticking for nothing
    // Interval and delegate are already set, so giving it a source is enough to start the clock.
    a.setSource(std::make_unique<ConstantAccelerometerSource>(0.0, 0.0, -1.0));
    EXPECT_TRUE(a.isRunning());
    loop.advanceClock(100ms);
    EXPECT_EQ(r.samples.size(), 2u);
}

TEST_F(UIAccelerometerTest, FailingSourceIsLoggedOnceAndTheAppGoesOn)
{
    FakeIioDevice dev(dir, "sys/iio:device0");
    dev.set("in_accel_scale", "0.00980665");
    dev.setRaw(0, 0, 1000);
    auto& a = UIAccelerometer::sharedAccelerometer();
    a.setSource(std::make_unique<IioAccelerometerSource>(dir.path() / "sys"));
    Recorder r;
    bool otherTimerRan = false;
    a.setDelegate(&r);
    a.setUpdateInterval(0.05);
    loop.advanceClock(100ms);
    ASSERT_EQ(r.samples.size(), 2u);

    dev.remove("in_accel_x_raw");
    // An unrelated timer, due within the 500 ms below, shows that a failing source does not hold
    // up the loop.
    auto other = loop.performAfterDelay(0.3, [&] { otherTimerRan = true; });
    // Ten ticks fail in this step, yet the log gets a single line.
    loop.advanceClock(500ms);
    EXPECT_EQ(r.samples.size(), 2u);
    EXPECT_TRUE(otherTimerRan);
    const std::string device = (dir.path() / "sys/iio:device0").string();
    const std::string failed = "Accelerometer: IIO accelerometer " + device + " failed: cannot open " + device +
                               "/in_accel_x_raw: No such file or directory; no samples until it recovers";
    ASSERT_EQ(logged, std::vector<std::string>{failed});

    dev.set("in_accel_x_raw", "0");
    // The source is still polled while it fails, so both ticks deliver again without a restart.
    loop.advanceClock(100ms);
    EXPECT_EQ(r.samples.size(), 4u);
    EXPECT_NEAR(r.samples.back().z, -1, 1e-12);
    const std::string recovered = "Accelerometer: IIO accelerometer " + device + " recovered";
    EXPECT_EQ(logged, (std::vector<std::string>{failed, recovered}));

    // A fault that comes back is told again, with what is wrong now.
    dev.set("in_accel_x_raw", "garbage");
    loop.advanceClock(100ms);
    ASSERT_EQ(logged.size(), 3u);
    EXPECT_EQ(logged[2], "Accelerometer: IIO accelerometer " + device + " failed: " + device +
                             "/in_accel_x_raw: 'garbage' is not a number; no samples until it recovers");
}

// A sensor whose value flips between a number and garbage at every reading: the log tells a
// few changes a minute, counts the rest, and always ends on the state the source is in.
TEST_F(UIAccelerometerTest, AFlickeringSourceIsToldAFewTimesAMinuteAndEndsOnTheTruth)
{
    FakeIioDevice dev(dir, "sys/iio:device0");
    dev.set("in_accel_scale", "0.00980665");
    dev.setRaw(0, 0, 1000);
    auto& a = UIAccelerometer::sharedAccelerometer();
    a.setSource(std::make_unique<IioAccelerometerSource>(dir.path() / "sys"));
    Recorder r;
    a.setDelegate(&r);
    a.setUpdateInterval(0.05);
    const int minutes = 3;
    // 20 ticks a second for 3 minutes make 3600.
    const int ticks = 20 * 60 * minutes;
    for (int i = 0; i < ticks; ++i) {
        // Even ticks fail and odd ones succeed, so the state changes at every tick and half the
        // ticks, 1800, deliver a sample.
        dev.set("in_accel_x_raw", i % 2 ? "0" : "12abc");
        loop.advanceClock(50ms);
    }
    EXPECT_EQ(r.samples.size(), static_cast<size_t>(ticks / 2));
    // At most kLogBurst lines in any minute, and they go on being written.
    EXPECT_LE(logged.size(), static_cast<size_t>(UIAccelerometer::kLogBurst * (minutes + 1)));
    EXPECT_GE(logged.size(), static_cast<size_t>(UIAccelerometer::kLogBurst * minutes));
    EXPECT_EQ(logged.front().find("Accelerometer: IIO accelerometer"), 0u);
    EXPECT_NE(logged.front().find("'12abc' is not a number"), std::string::npos) << logged.front();
    // At least one line must carry the count of the changes that were not logged one by one.
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const std::string& l) {
        return l.find("(it also failed and recovered ") != std::string::npos &&
               l.find(" times since the last message)") != std::string::npos;
    }));

    // Steady again, either way: the log says so once the minute allows.
    for (const char* value : {"12abc", "0"}) {
        dev.set("in_accel_x_raw", value);
        // Longer than a minute, so a message held back by the limit has become due by the end of
        // the step.
        loop.advanceClock(61s);
        const bool failing = std::string(value) != "0";
        const std::string head = "Accelerometer: IIO accelerometer " + (dir.path() / "sys/iio:device0").string();
        // rfind() with position 0 can match just at the beginning, so this tests that the last
        // line starts with the expected text.
        EXPECT_EQ(logged.back().rfind(head + (failing ? " failed: " : " recovered"), 0), 0u) << logged.back();
    }
}

} // namespace

// A source that reads back the values a test gives it, one per tick.
class ScriptedSource : public AccelerometerSource {
public:
    std::vector<UIAcceleration> readings;
    std::size_t next = 0;
    // next goes on counting, but the index stops at the last reading, which is then repeated.
    // readings must not be empty: at() would throw std::out_of_range.
    UIAcceleration read() override { return readings.at(std::min(next++, readings.size() - 1)); }
    std::string describe() const override { return "scripted"; }
};

TEST_F(UIAccelerometerTest, ReadingsThatNoSensorMakesAreDroppedLikeFailedReads)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The limit of 16 g is inclusive: 16 and -16 pass, -16.01 does not. Finite but huge values are
    // dropped just like infinities and NaN.
    const struct {
        double x, y, z;
        bool delivered;
    } cases[] = {
        {0, 0, -1, true},      {16, -16, 0, true}, {1e300, 0, -1, false}, {0, -1e20, 0, false},
        {0, 0, -16.01, false}, {inf, 0, 0, false}, {0, -inf, 0, false},   {0, 0, std::nan(""), false},
    };
    for (const auto& c : cases) {
        auto source = std::make_unique<ScriptedSource>();
        // The first tick gets the reading under test, and the second gets a good one to recover
        // with.
        source->readings = {{c.x, c.y, c.z, 0}, {0, 0, -1, 0}};
        auto& a = UIAccelerometer::sharedAccelerometer();
        a.setSource(std::move(source));
        Recorder r;
        logged.clear();
        a.setDelegate(&r);
        a.setUpdateInterval(0.05);
        loop.advanceClock(50ms);
        EXPECT_EQ(r.samples.size(), c.delivered ? 1u : 0u) << c.x << "," << c.y << "," << c.z;
        if (!c.delivered) {
            // The fault is logged once, as a failed read would be.
            ASSERT_EQ(logged.size(), 1u);
            EXPECT_NE(logged[0].find("is not finite or beyond 16 g"), std::string::npos) << logged[0];
        }
        // The next good reading comes through, and a recovery is told.
        loop.advanceClock(50ms);
        ASSERT_FALSE(r.samples.empty());
        EXPECT_EQ(r.samples.back().z, -1);
        // r ends with this pass of the loop, so the accelerometer must let go of it first.
        // Stopping also gives the next case a fresh clock.
        a.setDelegate(nullptr);
        loop.advanceClock(UIAccelerometer::kLogWindow); // the log tells each case afresh
    }
}
