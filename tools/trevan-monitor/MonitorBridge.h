#pragma once

#include "tools/trevan-monitor/DatagramDecoder.h"

#include <chrono>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

// One way of passing the control values on to another program on this host (a virtual
// joystick, OSC, a DSU motion server...). The monitor holds a list of them and, for each,
// polls what it asks for, hands it every valid datagram, wakes it at its deadline and shows
// its status. Malformed datagrams never reach a bridge.
class MonitorBridge {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~MonitorBridge() = default;

    // Descriptors to poll for reading (a server's sockets); none for a bridge that only sends.
    virtual std::vector<int> pollFds() const { return {}; }
    // `fd`, one of pollFds(), is readable (or in error): read what waits there, a bounded
    // amount, so that the monitor's loop stays responsive under a flood.
    virtual void readReady(int fd, Clock::time_point now) {}

    // One valid datagram from `from` ("192.0.2.7:40000"), with the axis settings applied.
    virtual void forward(const ControlValues& values, const std::string& from, Clock::time_point now) = 0;

    // Work that falls due without a datagram (the joystick's return to the centre).
    virtual void update(Clock::time_point now) {}
    // When update() next has work, if ever.
    virtual std::optional<Clock::time_point> deadline() const { return std::nullopt; }

    // One line for the user ("forwarding OSC to 127.0.0.1:9000 under /trevan"): said on
    // standard error at the start and kept up to date in the live view.
    virtual std::string status(Clock::time_point now) const = 0;
    // What --json adds to each line under the bridge's name; nothing for a bridge whose
    // status does not change.
    virtual void addJson(nlohmann::ordered_json& line) const {}
};
