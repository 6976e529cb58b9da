#include "platform/sensors/KeyboardTilt.h"
#include "platform/backends/accelerometer/KeyboardAccelerometerSource.h"
#include "platform/foundation/PlatformContext.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/TestSupport.h"

#include <chrono>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Key = KeyboardTilt::Key;
using Time = RunLoop::TimePoint;

const Time t0{std::chrono::seconds(1000)};

void expectVector(const std::array<double, 3>& v, double x, double y, double z)
{
    EXPECT_NEAR(v[0], x, 1e-4);
    EXPECT_NEAR(v[1], y, 1e-4);
    EXPECT_NEAR(v[2], z, 1e-4);
    EXPECT_NEAR(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 1.0, 1e-12);
}

TEST(KeyboardTilt, StartsAtTheNeutralOrientation)
{
    KeyboardTilt tilt(t0);
    expectVector(tilt.gravityAt(t0 + 10s), 0, -0.7071, -0.7071);
    EXPECT_EQ(tilt.pitchDegrees(), 0);
    EXPECT_EQ(tilt.rollDegrees(), 0);
}

// Half a second held at 90°/s is 45°: forward lays the device flat on its back, back stands
// it upright, and a roll to the right brings x up to sin 45°.
TEST(KeyboardTilt, HoldingAKeyTurnsTheDeviceAtASteadyRate)
{
    struct Case {
        Key key;
        double pitch, roll;
        std::array<double, 3> g;
    } cases[] = {
        {Key::Forward, 45, 0, {0, 0, -1}},
        {Key::Back, -45, 0, {0, -1, 0}},
        {Key::Right, 0, 45, {0.7071068, -0.5, -0.5}},
        {Key::Left, 0, -45, {-0.7071068, -0.5, -0.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.key));
        KeyboardTilt tilt(t0);
        tilt.press(c.key, t0 + 100ms);
        tilt.advance(t0 + 350ms); // reading part-way changes nothing about the rate
        EXPECT_NEAR(tilt.pitchDegrees() + tilt.rollDegrees(), (c.pitch + c.roll) / 2, 1e-9);
        tilt.release(c.key, t0 + 600ms);
        EXPECT_DOUBLE_EQ(tilt.pitchDegrees(), c.pitch);
        EXPECT_DOUBLE_EQ(tilt.rollDegrees(), c.roll);
        // Released: nothing moves any more.
        expectVector(tilt.gravityAt(t0 + 5s), c.g[0], c.g[1], c.g[2]);
    }
}

TEST(KeyboardTilt, StopsAtTheLimitAndLevelsBackToNeutral)
{
    KeyboardTilt tilt(t0);
    tilt.press(Key::Forward, t0);
    tilt.press(Key::Left, t0);
    tilt.advance(t0 + 3s);
    EXPECT_EQ(tilt.pitchDegrees(), KeyboardTilt::kLimitDegrees);
    EXPECT_EQ(tilt.rollDegrees(), -KeyboardTilt::kLimitDegrees);
    // 35° past lying flat: the top edge points down, so y turns positive.
    expectVector(tilt.gravityAt(t0 + 3s), -0.98481, 0.09960, -0.14224);

    // Leaving the limit takes effect at once: no overshoot is stored.
    tilt.release(Key::Forward, t0 + 3s);
    tilt.press(Key::Back, t0 + 3s);
    tilt.advance(t0 + 3s + 100ms);
    EXPECT_NEAR(tilt.pitchDegrees(), 71, 1e-9);

    tilt.level(t0 + 4s);
    EXPECT_EQ(tilt.pitchDegrees(), 0);
    EXPECT_EQ(tilt.rollDegrees(), 0);
    // Keys still held go on from neutral.
    tilt.advance(t0 + 4s + 200ms);
    EXPECT_NEAR(tilt.pitchDegrees(), -18, 1e-9);
    EXPECT_NEAR(tilt.rollDegrees(), -18, 1e-9);
}

TEST(KeyboardTilt, OppositeKeysCancelAndRepeatsOrStaleTimesChangeNothing)
{
    KeyboardTilt tilt(t0);
    tilt.press(Key::Forward, t0);
    tilt.press(Key::Back, t0);
    tilt.advance(t0 + 1s);
    EXPECT_EQ(tilt.pitchDegrees(), 0);
    tilt.release(Key::Back, t0 + 1s);

    // An auto-repeated press restarts nothing.
    tilt.press(Key::Forward, t0 + 1100ms);
    tilt.advance(t0 + 1200ms);
    EXPECT_NEAR(tilt.pitchDegrees(), 18, 1e-9);

    // An event stamped before the last one does not turn the device backwards.
    tilt.advance(t0 + 1100ms);
    EXPECT_NEAR(tilt.pitchDegrees(), 18, 1e-9);

    tilt.releaseAll(t0 + 1300ms);
    EXPECT_FALSE(tilt.isPressed(Key::Forward));
    tilt.advance(t0 + 9s);
    EXPECT_NEAR(tilt.pitchDegrees(), 27, 1e-9);
}

TEST(KeyboardTilt, RevisionMarksEveryVisibleChangeOnly)
{
    KeyboardTilt tilt(t0);
    auto r = tilt.revision();
    tilt.advance(t0 + 1s);
    tilt.release(Key::Left, t0 + 1s);
    tilt.level(t0 + 1s);
    EXPECT_EQ(tilt.revision(), r) << "nothing changed";
    tilt.press(Key::Right, t0 + 1s);
    EXPECT_GT(tilt.revision(), r);
    r = tilt.revision();
    tilt.advance(t0 + 1100ms);
    EXPECT_GT(tilt.revision(), r);
}

TEST(KeyboardTilt, AngleTextShowsRoundedSignedDegrees)
{
    KeyboardTilt tilt(t0);
    EXPECT_EQ(tilt.angleText(), "pitch 0°  roll 0°");
    tilt.press(Key::Forward, t0);
    tilt.press(Key::Left, t0);
    tilt.release(Key::Left, t0 + 56ms);
    tilt.release(Key::Forward, t0 + 134ms);
    EXPECT_EQ(tilt.angleText(), "pitch +12°  roll \u22125°");
}

// The source reads the shared tilt at the loop's time, so the samples follow the keys.
TEST(KeyboardAccelerometerSource, ReadsTheTiltAtTheLoopsTime)
{
    testsupport::TempDir dir;
    PlatformContext ctx({dir / "defaults.json", {}, true});
    RunLoop& loop = ctx.runLoop();
    auto tilt = std::make_shared<KeyboardTilt>(loop.now());
    KeyboardAccelerometerSource source(tilt);
    EXPECT_NE(source.describe().find("keyboard"), std::string::npos);

    UIAcceleration a = source.read();
    EXPECT_NEAR(a.x, 0, 1e-12);
    EXPECT_NEAR(a.y, -0.70710678, 1e-8);
    EXPECT_NEAR(a.z, -0.70710678, 1e-8);

    tilt->press(Key::Back, loop.now());
    loop.advanceClock(500ms);
    a = source.read();
    EXPECT_NEAR(a.x, 0, 1e-12);
    EXPECT_NEAR(a.y, -1, 1e-12);
    EXPECT_NEAR(a.z, 0, 1e-12);

    EXPECT_THROW(KeyboardAccelerometerSource(nullptr), std::invalid_argument);
}

} // namespace
