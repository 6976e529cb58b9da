#pragma once

#include "tools/trevan-monitor/DatagramDecoder.h"

#include <array>
#include <optional>
#include <string>

// Per-axis settings that every bridge sees the same way: an axis may be inverted (its ends
// trade places around the centre) and may have a dead zone around the centre, a fraction of
// each half of its range within which it reads as the centre; past it the axis rises from
// the centre again, so that both ends are still reached. The centre is the wire's 0.5, 32767.
class AxisSettings {
public:
    static constexpr std::uint16_t kCentre = 32767;
    // A dead zone of 0.9 or more would leave too little travel to steer with.
    static constexpr double kMaximumDeadZone = 0.9;

    std::array<bool, 4> invert{};
    std::array<double, 4> deadZone{}; // 0 to kMaximumDeadZone

    bool active() const;
    ControlValues apply(const ControlValues& values) const;
    std::uint16_t apply(std::size_t axis, std::uint16_t raw) const;

    // The axis named as in the JSON output ("tilt_x"), or "tilt-x"; nothing for another name.
    static std::optional<std::size_t> axisNamed(const std::string& name);
    // "invert tilt_x; dead zone 0.1 on every axis", or empty when nothing is set.
    std::string describe() const;
};
