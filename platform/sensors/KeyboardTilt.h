#pragma once

#include "platform/foundation/RunLoop.h"

#include <array>
#include <cstdint>
#include <string>

// A simulated device that the keyboard tilts: while a tilt key is held its angle moves at a
// steady rate, so a tap nudges and a hold sweeps. It starts, and levels back to, the neutral
// orientation: held in portrait and tilted back 45° from lying face up.
//
// Angles are measured from that neutral orientation. Pitch turns about the device's x axis,
// positive when the top edge goes away from the user (towards lying face up); roll turns
// about the horizontal axis pointing away from the user, positive when the right edge goes
// down. Both stay within ±kLimitDegrees.
//
// Knows nothing of any window system: a backend reports the keys, a clock the time.
class KeyboardTilt {
public:
    enum class Key { Forward, Back, Left, Right };

    static constexpr double kDegreesPerSecond = 90;
    static constexpr double kLimitDegrees = 80;
    // How far the neutral orientation is raised from lying face up.
    static constexpr double kNeutralElevationDegrees = 45;

    explicit KeyboardTilt(RunLoop::TimePoint now);

    // Key presses and releases at `now`. A key already down (auto-repeat) changes nothing.
    void press(Key key, RunLoop::TimePoint now);
    void release(Key key, RunLoop::TimePoint now);
    // Lets go of every key, e.g. when the window loses the keyboard.
    void releaseAll(RunLoop::TimePoint now);
    // Back to neutral at once; keys still held go on turning from there.
    void level(RunLoop::TimePoint now);
    bool isPressed(Key key) const { return pressed_[index(key)]; }

    // Brings the angles up to `now`.
    void advance(RunLoop::TimePoint now);

    double pitchDegrees() const { return pitch_; }
    double rollDegrees() const { return roll_; }

    // Gravity in g in the device's axes (x to the right edge, y to the top edge, z out of the
    // screen) for the given angles: a unit vector.
    static std::array<double, 3> gravity(double pitchDegrees, double rollDegrees);
    // The same for the current angles, brought up to `now` first.
    std::array<double, 3> gravityAt(RunLoop::TimePoint now);

    // Changes whenever the angles or the held keys change: lets a display redraw only then.
    std::uint64_t revision() const { return revision_; }

    // One line for the screen, e.g. "pitch +12°  roll −5°".
    std::string angleText() const;
    static const char* helpText() { return "arrows/WASD tilt · space levels"; }

private:
    static std::size_t index(Key key) { return static_cast<std::size_t>(key); }
    void set(double pitch, double roll);

    RunLoop::TimePoint last_;
    double pitch_ = 0;
    double roll_ = 0;
    std::array<bool, 4> pressed_{};
    std::uint64_t revision_ = 0;
};
