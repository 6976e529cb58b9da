#pragma once

#include "tools/trevan-monitor/DatagramDecoder.h"
#include "tools/trevan-monitor/DsuProtocol.h"

#include <array>
#include <chrono>
#include <optional>

// Motion and touch for the DSU server, worked out from the control datagrams.
//
// The held tilt on the wire is the calibrated gravity vector v, in g, as the app computes
// its ratios: tilt_x = (1 + v[0]) / 2 and tilt_y = (1 - v[1]) / 2. So v[0] = 2 tilt_x - 1,
// v[1] = 1 - 2 tilt_y, and v[2] comes from the vector's unit length, negative: the screen
// faces up, as a device lying face up reads (0, 0, -1). When the two ratios put the vector
// outside the unit sphere (a ratio the app clamped at 0 or 1 on one axis, or both far out),
// the length cannot be 1 any more: the part that is known, (v[0], v[1]), is scaled to length
// 1 and v[2] is 0, a device on its edge leaning the way the ratios say.
//
// The device held in the calibrated neutral pose is a pad lying flat: its screen is up, its
// top edge forward, its right edge right. The accelerometer reads the opposite of gravity
// (up, at rest), and the DSU axes are read as up = -Y, left = +X, forward = +Z, so
// X = v[0], Y = v[2], Z = -v[1]; at rest in the neutral pose (0, -1, 0).
//
// The gyroscope's pitch and roll rates (degrees per second) are the change of pitch and
// roll of that vector since the previous datagram, over the time between their timestamps;
// pitch grows as the top edge rises, roll as the right edge goes down; yaw is always 0.
class DsuMotion {
public:
    using Clock = std::chrono::steady_clock;

    struct Sample {
        std::array<float, 3> accel{}; // DSU X, Y, Z in g
        std::array<float, 3> gyro{};  // pitch, yaw, roll in degrees per second
        std::uint64_t timestamp = 0;  // microseconds of the arrival clock
        bool outOfRange = false;      // the vector was scaled back to unit length
    };

    // The calibrated gravity vector v for two tilt values on the wire.
    static std::array<double, 3> gravity(std::uint16_t tiltX, std::uint16_t tiltY, bool& outOfRange);
    // Pitch and roll of v, in degrees.
    static double pitch(const std::array<double, 3>& v);
    static double roll(const std::array<double, 3>& v);

    // The sample for a datagram that arrived at `arrival`.
    Sample next(const ControlValues& values, Clock::time_point arrival);
    // Forgets the previous datagram (after a silence): the next sample has no rate.
    void reset() { previous_.reset(); }

    // The touch pad as DSU touch 1: active while off its centre, with a new id each time it
    // leaves the centre; x 0 to 1919 rightward and y 0 to 941 downward, a pad's usual range.
    DsuProtocol::Touch touch(const ControlValues& values);
    // The touch pad as the left stick: 0 to 255, 128 at the centre, Y upward.
    static std::array<std::uint8_t, 2> leftStick(const ControlValues& values);

private:
    struct Previous {
        double pitch, roll;
        std::uint64_t timestamp;
    };
    std::optional<Previous> previous_;
    bool touching_ = false;
    std::uint8_t touchId_ = 0;
};
