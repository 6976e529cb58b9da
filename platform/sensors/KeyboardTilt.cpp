#include "platform/sensors/KeyboardTilt.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace {

double radians(double degrees) { return degrees * (std::numbers::pi / 180.0); }

std::string signedDegrees(double degrees)
{
    const long whole = std::lround(degrees);
    if (whole == 0)
        return "0°";
    // A real minus sign: the hyphen reads as a dash next to the digits.
    return (whole > 0 ? "+" : "\u2212") + std::to_string(std::labs(whole)) + "°";
}

} // namespace

KeyboardTilt::KeyboardTilt(RunLoop::TimePoint now) : last_(now) {}

void KeyboardTilt::press(Key key, RunLoop::TimePoint now)
{
    advance(now);
    if (pressed_[index(key)])
        return;
    pressed_[index(key)] = true;
    ++revision_;
}

void KeyboardTilt::release(Key key, RunLoop::TimePoint now)
{
    advance(now);
    if (!pressed_[index(key)])
        return;
    pressed_[index(key)] = false;
    ++revision_;
}

void KeyboardTilt::releaseAll(RunLoop::TimePoint now)
{
    advance(now);
    if (std::none_of(pressed_.begin(), pressed_.end(), [](bool p) { return p; }))
        return;
    pressed_.fill(false);
    ++revision_;
}

void KeyboardTilt::level(RunLoop::TimePoint now)
{
    advance(now);
    set(0, 0);
}

void KeyboardTilt::advance(RunLoop::TimePoint now)
{
    // A clock that went backwards (or a late event stamped earlier) must not turn the device
    // the other way.
    if (now <= last_)
        return;
    const double seconds = std::chrono::duration<double>(now - last_).count();
    last_ = now;
    const int pitchDirection = int(pressed_[index(Key::Forward)]) - int(pressed_[index(Key::Back)]);
    const int rollDirection = int(pressed_[index(Key::Right)]) - int(pressed_[index(Key::Left)]);
    if (pitchDirection == 0 && rollDirection == 0)
        return;
    const double step = kDegreesPerSecond * seconds;
    set(pitch_ + pitchDirection * step, roll_ + rollDirection * step);
}

void KeyboardTilt::set(double pitch, double roll)
{
    pitch = std::clamp(pitch, -kLimitDegrees, kLimitDegrees);
    roll = std::clamp(roll, -kLimitDegrees, kLimitDegrees);
    if (pitch == pitch_ && roll == roll_)
        return;
    pitch_ = pitch;
    roll_ = roll;
    ++revision_;
}

std::array<double, 3> KeyboardTilt::gravity(double pitchDegrees, double rollDegrees)
{
    // The device is first raised from lying face up about its x axis by `elevation`, then
    // rolled about the horizontal axis that points away from the user. Rolling last keeps
    // "right edge down" meaning a growing x whatever the pitch.
    const double elevation = radians(kNeutralElevationDegrees - pitchDegrees);
    const double roll = radians(rollDegrees);
    return {std::sin(roll), -std::sin(elevation) * std::cos(roll), -std::cos(elevation) * std::cos(roll)};
}

std::array<double, 3> KeyboardTilt::gravityAt(RunLoop::TimePoint now)
{
    advance(now);
    return gravity(pitch_, roll_);
}

std::string KeyboardTilt::angleText() const
{
    return "pitch " + signedDegrees(pitch_) + "  roll " + signedDegrees(roll_);
}
