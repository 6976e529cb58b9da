/*
 * Turns datagrams into input events and recentres the axes after a silence. eventsFor() notes the
 * arrival time and passes the raw values on; eventsDue() sends the centre once deadline() has been
 * reached.
 */
#include "tools/trevan-monitor/JoystickMapping.h"

#include <linux/input-event-codes.h>

const std::array<std::uint16_t, 4> JoystickMapping::kAxes = {ABS_X, ABS_Y, ABS_RX, ABS_RY};

std::vector<JoystickMapping::Event> JoystickMapping::axisEvents(const std::array<std::uint16_t, 4>& raw)
{
    std::vector<Event> events;
    for (std::size_t i = 0; i < kAxes.size(); ++i)
        events.push_back({EV_ABS, kAxes[i], raw[i]});
    // The report closes the group, so the four axes are taken as one change.
    events.push_back({EV_SYN, SYN_REPORT, 0});
    return events;
}

std::vector<JoystickMapping::Event> JoystickMapping::eventsFor(const ControlValues& values, Clock::time_point now)
{
    lastDatagram_ = now;
    centred_ = false;
    return axisEvents(values.raw);
}

std::vector<JoystickMapping::Event> JoystickMapping::eventsDue(Clock::time_point now)
{
    const auto due = deadline();
    if (!due || now < *due)
        return {};
    // Setting this empties deadline() until another datagram arrives, so the centre is sent only
    // once per silence.
    centred_ = true;
    constexpr auto c = static_cast<std::uint16_t>(kCentre);
    return axisEvents({c, c, c, c});
}

std::optional<JoystickMapping::Clock::time_point> JoystickMapping::deadline() const
{
    // The object starts out centred, so nothing is due before the first datagram.
    if (centred_ || !lastDatagram_)
        return std::nullopt;
    return *lastDatagram_ + silence_;
}
