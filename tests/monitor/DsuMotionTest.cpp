/*
 * Checks how control values become motion and touch data for DSU. next() turns the tilt into a
 * vector of length 1 and, by comparison with the sample before, into rotation rates; so the order
 * of calls and their times matter, and reset() forgets the earlier sample. touch() also remembers,
 * to give each touch an id, while leftStick() needs only the values passed to it. Times are handed
 * in by the caller, so no test has to wait.
 */
#include "tools/trevan-monitor/DsuMotion.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace std::chrono_literals;

namespace {

// The centre on the wire: half of 65535, rounded down.
constexpr std::uint16_t kC = 32767;

// Left out, the touch values rest at the centre, which counts as no touch.
ControlValues values(std::uint16_t tx, std::uint16_t ty, std::uint16_t ux = kC, std::uint16_t uy = kC)
{
    return ControlValues{{tx, ty, ux, uy}};
}

// Tilt ratios on the wire -> the accelerometer in DSU axes (X = left, -Y = up, Z = forward)
// for a device whose calibrated neutral pose is lying flat, screen up.
TEST(DsuMotion, TiltGivesTheAccelerometerVector)
{
    struct Case {
        const char* pose;
        std::uint16_t tx, ty;
        std::array<float, 3> accel;
        bool outOfRange;
    };
    // A ratio r gives the component 2r - 1: 49151 / 65535 = 0.75 gives 0.5, the sine of 30
    // degrees, and the vertical part is -sqrt(1 - 0.25) = -0.8660. In the last case the components
    // 0.831 and -0.847 have length 1.187, over 1 although neither is clamped, so both are divided
    // by it and the vertical part is 0.
    const Case cases[] = {
        {"neutral", kC, kC, {0, -1, 0}, false},
        {"right edge down 30 degrees", 49151, kC, {0.5f, -0.8660f, 0}, false},
        {"left edge down 30 degrees", 16384, kC, {-0.5f, -0.8660f, 0}, false},
        {"top edge down 30 degrees", kC, 16383, {0, -0.8660f, -0.5f}, false},
        {"top edge up 30 degrees", kC, 49152, {0, -0.8660f, 0.5f}, false},
        {"both", 49151, 16383, {0.5f, -0.7071f, -0.5f}, false},
        // A clamped ratio: the vector left the range; sent as a unit vector on its edge.
        {"right edge clamped", 65535, kC, {1, 0, 0}, true},
        {"left edge clamped", 0, kC, {-1, 0, 0}, true},
        {"top edge clamped", kC, 0, {0, 0, -1}, true},
        {"both far out", 65535, 0, {0.7071f, 0, -0.7071f}, true},
        {"outside the circle, neither clamped", 60000, 5000, {0.7002f, 0, -0.7140f}, true},
    };
    for (const auto& c : cases) {
        // A new object for each pose makes its sample the first one, which is why the rates below
        // must be zero.
        DsuMotion motion;
        const auto s = motion.next(values(c.tx, c.ty), DsuMotion::Clock::time_point(1s));
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(s.accel[i], c.accel[i], 2e-4) << c.pose << ", axis " << i;
        const float length = std::sqrt(s.accel[0] * s.accel[0] + s.accel[1] * s.accel[1] + s.accel[2] * s.accel[2]);
        EXPECT_NEAR(length, 1.0f, 1e-5) << c.pose;
        EXPECT_EQ(s.outOfRange, c.outOfRange) << c.pose;
        EXPECT_EQ(s.gyro, (std::array<float, 3>{})) << c.pose << ": a first sample has no rate";
        // Timestamps count microseconds: 1 s is 1000000.
        EXPECT_EQ(s.timestamp, 1000000u);
    }
}

// From one datagram to the next: pitch and roll rates in degrees per second, yaw 0.
TEST(DsuMotion, TheChangeOfTiltGivesTheGyroscopeRates)
{
    struct Case {
        const char* what;
        std::uint16_t fromX, fromY, toX, toY;
        std::chrono::microseconds dt;
        float pitch, roll;
    };
    // A rate is the change of angle over the time: 30 degrees in 0.05 s is 600 per second. Right
    // edge down is positive roll, top edge up positive pitch. The last case goes from 30 to 90
    // degrees in one second, hence 60.
    const Case cases[] = {
        {"still", kC, kC, kC, kC, 50ms, 0, 0},
        {"roll right 30 degrees in 50 ms", kC, kC, 49151, kC, 50ms, 0, 600},
        {"roll left 30 degrees in 100 ms", kC, kC, 16384, kC, 100ms, 0, -300},
        {"top edge down 30 degrees in 50 ms", kC, kC, kC, 16383, 50ms, -600, 0},
        {"top edge up 30 degrees in 25 ms", kC, kC, kC, 49152, 25ms, 1200, 0},
        {"back from the right to neutral", 49151, kC, kC, kC, 50ms, 0, -600},
        {"over the edge: 30 to 90 degrees of roll", 49151, kC, 65535, kC, 1s, 0, 60},
    };
    for (const auto& c : cases) {
        DsuMotion motion;
        const DsuMotion::Clock::time_point t0(10s);
        // Only sets the starting pose; its result is not needed.
        motion.next(values(c.fromX, c.fromY), t0);
        const auto s = motion.next(values(c.toX, c.toY), t0 + c.dt);
        // The tolerance is a thousandth of the expected rate plus 0.05; the fixed part is needed
        // where the expected rate is 0.
        EXPECT_NEAR(s.gyro[0], c.pitch, std::fabs(c.pitch) * 1e-3 + 0.05) << c.what << ": pitch";
        EXPECT_EQ(s.gyro[1], 0.0f) << c.what << ": yaw";
        EXPECT_NEAR(s.gyro[2], c.roll, std::fabs(c.roll) * 1e-3 + 0.05) << c.what << ": roll";
        EXPECT_EQ(s.timestamp, std::uint64_t((t0 + c.dt).time_since_epoch() / 1us)) << c.what;
    }

    // After a silence the next sample has no rate to report, however far the tilt moved.
    DsuMotion motion;
    motion.next(values(kC, kC), DsuMotion::Clock::time_point(1s));
    // Without this, the jump to the far corner one second later would be reported as a rotation.
    motion.reset();
    EXPECT_EQ(motion.next(values(65535, 0), DsuMotion::Clock::time_point(2s)).gyro, (std::array<float, 3>{}));
}

TEST(DsuMotion, TheTouchPadIsTouchOneAndTheLeftStick)
{
    DsuMotion motion;
    struct Step {
        std::uint16_t x, y;
        bool active;
        bool newId;
        std::array<std::uint8_t, 2> stick;
    };
    // Either value off the centre makes a touch. The id changes only when a touch begins: moving
    // from one place to another keeps it, and so does letting go. On the stick 0 stays 0, the
    // centre is 128 and 65535 is 255.
    const Step steps[] = {
        {kC, kC, false, false, {128, 128}}, {65535, kC, true, true, {255, 128}}, {0, 65535, true, false, {0, 255}},
        {kC, kC, false, false, {128, 128}}, {kC, 0, true, true, {128, 0}},
    };
    // The id at rest, so that the first step already has one to compare with.
    std::uint8_t id = motion.touch(values(kC, kC)).id;
    for (const auto& step : steps) {
        const auto v = values(kC, kC, step.x, step.y);
        const auto t = motion.touch(v);
        EXPECT_EQ(t.active, step.active);
        EXPECT_EQ(t.id != id, step.newId) << step.x << "," << step.y;
        id = t.id;
        EXPECT_EQ(DsuMotion::leftStick(v), step.stick);
    }
}

} // namespace
