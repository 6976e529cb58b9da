/*
 * Turns the raw 16-bit control values of a datagram into what a DSU pad reports: acceleration,
 * rotation rates, a touch and a left stick. next() rebuilds the gravity vector from the two tilt
 * values, then compares its pitch and roll with those kept from the previous call to get rates.
 * touch() and leftStick() both read the other two values. next() and touch() keep state between
 * calls, so they expect datagrams in order of arrival.
 */
#include "tools/trevan-monitor/DsuMotion.h"

#include <cmath>
#include <numbers>

namespace {

constexpr std::uint16_t kCentre = 32767;

double toDegrees(double radians) { return radians * 180.0 / std::numbers::pi; }

// An angle's change, taken the short way round.
double angleStep(double from, double to)
{
    // fmod keeps the sign of its dividend and stays within 360 either way, so one correction is
    // enough: 179 to -179 gives -358, then 2.
    double step = std::fmod(to - from, 360.0);
    if (step > 180.0)
        step -= 360.0;
    else if (step <= -180.0)
        step += 360.0;
    return step;
}

std::uint8_t stickValue(std::uint16_t raw)
{
    // Each half on its own scale, so that the wire's centre (32767) is exactly 128.
    if (raw <= kCentre)
        return static_cast<std::uint8_t>(std::lround(raw * 128.0 / kCentre));
    // The upper half has 32768 raw steps for 127 outputs, so 65535 gives 128 + 127 = 255 and still
    // fits the byte.
    return static_cast<std::uint8_t>(128 + std::lround((raw - kCentre) * 127.0 / (65535 - kCentre)));
}

} // namespace

std::array<double, 3> DsuMotion::gravity(std::uint16_t tiltX, std::uint16_t tiltY, bool& outOfRange)
{
    const double x = 2.0 * (tiltX / 65535.0) - 1.0;
    const double y = 1.0 - 2.0 * (tiltY / 65535.0);
    const double flat = x * x + y * y;
    // A ratio at 0 or 1 is where the app clamped it: the real value may lie beyond.
    outOfRange = flat > 1.0 || tiltX == 0 || tiltX == 65535 || tiltY == 0 || tiltY == 65535;
    // Taking this branch at 1 and above keeps the square root below from seeing a negative number,
    // and the length divided by is at least 1.
    if (flat >= 1.0) {
        const double length = std::sqrt(flat);
        return {x / length, y / length, 0.0};
    }
    return {x, y, -std::sqrt(1.0 - flat)};
}

double DsuMotion::pitch(const std::array<double, 3>& v) { return toDegrees(std::atan2(-v[1], std::hypot(v[0], v[2]))); }

double DsuMotion::roll(const std::array<double, 3>& v) { return toDegrees(std::atan2(v[0], -v[2])); }

DsuMotion::Sample DsuMotion::next(const ControlValues& values, Clock::time_point arrival)
{
    Sample s;
    const auto v = gravity(values.raw[0], values.raw[1], s.outOfRange);
    s.accel = {static_cast<float>(v[0]), static_cast<float>(v[2]), static_cast<float>(-v[1])};
    s.timestamp = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(arrival.time_since_epoch()).count());
    const double p = pitch(v), r = roll(v);
    // Over the time between the two timestamps, as a client that integrates the rates sees it.
    if (previous_ && s.timestamp > previous_->timestamp) {
        const double seconds = static_cast<double>(s.timestamp - previous_->timestamp) / 1e6;
        // A turn of 1 degree over 10000 microseconds gives 100 degrees per second. Without a
        // previous sample, or with no time elapsed, the rates stay 0.
        s.gyro = {static_cast<float>(angleStep(previous_->pitch, p) / seconds), 0.0f,
                  static_cast<float>(angleStep(previous_->roll, r) / seconds)};
    }
    previous_ = Previous{p, r, s.timestamp};
    return s;
}

DsuProtocol::Touch DsuMotion::touch(const ControlValues& values)
{
    const bool active = values.raw[2] != kCentre || values.raw[3] != kCentre;
    // Only the move from centre to off-centre takes a new id, so one drag keeps its id throughout;
    // after 255 the id wraps to 0.
    if (active && !touching_)
        ++touchId_;
    touching_ = active;
    DsuProtocol::Touch t;
    t.active = active;
    t.id = touchId_;
    t.x = static_cast<std::uint16_t>(std::lround(values.raw[2] * 1919.0 / 65535.0));
    // The wire value grows upward and DSU's y downward, hence the flip: raw 65535 becomes 0 and
    // raw 0 becomes 941.
    t.y = static_cast<std::uint16_t>(std::lround((65535 - values.raw[3]) * 941.0 / 65535.0));
    return t;
}

std::array<std::uint8_t, 2> DsuMotion::leftStick(const ControlValues& values)
{
    return {stickValue(values.raw[2]), stickValue(values.raw[3])};
}
