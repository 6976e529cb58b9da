/*
 * Applies inversion and dead zones to raw 16-bit axis values, and puts the settings into words. A
 * value becomes an offset from -1 to 1 around the centre, is changed there, and is scaled back to
 * the wire's range. Dead zones must stay below 1, since the rescaling divides by what the zone
 * leaves.
 */
#include "tools/trevan-monitor/AxisSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The two halves are not the same size on the wire: 32767 steps below the centre, 32768 above.
constexpr double kBelow = AxisSettings::kCentre;
constexpr double kAbove = 65535 - AxisSettings::kCentre;

std::string fraction(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

} // namespace

bool AxisSettings::active() const
{
    return std::any_of(invert.begin(), invert.end(), [](bool b) { return b; }) ||
           std::any_of(deadZone.begin(), deadZone.end(), [](double d) { return d > 0; });
}

std::uint16_t AxisSettings::apply(std::size_t axis, std::uint16_t raw) const
{
    // The offset from the centre, -1 to 1, each half on its own scale.
    double offset = raw <= kCentre ? (raw - kBelow) / kBelow : (raw - kBelow) / kAbove;
    if (invert[axis])
        offset = -offset;
    const double zone = deadZone[axis];
    if (zone > 0) {
        const double size = std::fabs(offset);
        // With a zone of 0.2, raw 49151 has offset 0.5, which becomes 0.3 / 0.8 = 0.375 and comes
        // out as 32767 + 12288 = 45055.
        offset = size <= zone ? 0.0 : std::copysign((size - zone) / (1.0 - zone), offset);
    }
    // The half is chosen by the sign after inversion, not by the side the raw value came from.
    const double out = offset <= 0 ? kBelow + std::round(offset * kBelow) : kBelow + std::round(offset * kAbove);
    return static_cast<std::uint16_t>(std::clamp(out, 0.0, 65535.0));
}

ControlValues AxisSettings::apply(const ControlValues& values) const
{
    ControlValues out;
    for (std::size_t i = 0; i < out.raw.size(); ++i)
        out.raw[i] = apply(i, values.raw[i]);
    return out;
}

std::optional<std::size_t> AxisSettings::axisNamed(const std::string& name)
{
    std::string underscored = name;
    std::replace(underscored.begin(), underscored.end(), '-', '_');
    for (std::size_t i = 0; i < ControlValues::kNames.size(); ++i)
        if (underscored == ControlValues::kNames[i])
            return i;
    return std::nullopt;
}

std::string AxisSettings::describe() const
{
    std::string inverted, zones;
    for (std::size_t i = 0; i < invert.size(); ++i) {
        if (invert[i])
            inverted += std::string(inverted.empty() ? "" : ", ") + ControlValues::kNames[i];
        if (deadZone[i] > 0)
            zones += std::string(zones.empty() ? "" : ", ") + ControlValues::kNames[i] + " " + fraction(deadZone[i]);
    }
    // The same setting on every axis is said once.
    if (std::all_of(invert.begin(), invert.end(), [](bool b) { return b; }))
        inverted = "all";
    // Without the test for a positive first zone, four zeros would be described as a dead zone of
    // 0 on every axis.
    if (deadZone[0] > 0 && std::all_of(deadZone.begin(), deadZone.end(), [&](double d) { return d == deadZone[0]; }))
        zones = fraction(deadZone[0]) + " on every axis";
    std::string out;
    if (!inverted.empty())
        out = "inverted " + inverted;
    if (!zones.empty())
        out += (out.empty() ? "" : "; ") + std::string("dead zone ") + zones;
    return out;
}
