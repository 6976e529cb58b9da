#include "tools/trevan-monitor/MonitorBridges.h"

bool MonitorBridges::open(const MonitorOptions& options, std::string& error, std::vector<std::string>& notes,
                          const std::string& uinputPath)
{
    if (options.joystick) {
        const auto silence = std::chrono::duration_cast<Clock::duration>(options.centreAfter);
        joystick_ = JoystickOutput::create(silence, error, uinputPath);
        if (!joystick_)
            return false;
        const std::string node = joystick_->devnode();
        notes.push_back(std::string("joystick '") + JoystickMapping::kName + "'" + (node.empty() ? "" : " on " + node));
    }
    if (!options.oscHost.empty()) {
        osc_ = OscOutput::create(options.oscHost, options.oscPort, options.oscPrefix, error);
        if (!osc_)
            return false;
        notes.push_back("forwarding OSC to " + osc_->destination() + " under " +
                        (options.oscPrefix.empty() ? std::string("/") : options.oscPrefix));
    }
    return true;
}

void MonitorBridges::forward(const ControlValues& values, Clock::time_point now)
{
    if (joystick_)
        joystick_->send(values, now);
    if (osc_)
        osc_->send(values);
}

void MonitorBridges::update(Clock::time_point now)
{
    if (joystick_)
        joystick_->update(now);
}

std::optional<MonitorBridges::Clock::time_point> MonitorBridges::deadline() const
{
    return joystick_ ? joystick_->deadline() : std::nullopt;
}
