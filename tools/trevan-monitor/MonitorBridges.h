#pragma once

#include "tools/trevan-monitor/DatagramDecoder.h"
#include "tools/trevan-monitor/JoystickOutput.h"
#include "tools/trevan-monitor/MonitorOptions.h"
#include "tools/trevan-monitor/OscOutput.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Where the monitor passes valid datagrams on to other programs on this host: a virtual
// joystick and an OSC receiver, each when the options ask for it. Malformed datagrams are
// never given to it.
class MonitorBridges {
public:
    using Clock = JoystickMapping::Clock;

    // Opens what the options ask for; on failure says why in `error`. `notes` get one line
    // per bridge for the user ("joystick ... on /dev/input/event7").
    bool open(const MonitorOptions& options, std::string& error, std::vector<std::string>& notes,
              const std::string& uinputPath = JoystickOutput::kDefaultUinputPath);

    void forward(const ControlValues& values, Clock::time_point now);
    // Work that falls due without a datagram (the joystick's return to the centre).
    void update(Clock::time_point now);
    // When update() next has work, if ever.
    std::optional<Clock::time_point> deadline() const;

private:
    std::unique_ptr<JoystickOutput> joystick_;
    std::unique_ptr<OscOutput> osc_;
};
