#pragma once

#include "tools/trevan-monitor/AxisSettings.h"
#include "tools/trevan-monitor/JoystickOutput.h"
#include "tools/trevan-monitor/MonitorBridge.h"
#include "tools/trevan-monitor/MonitorOptions.h"

#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The bridges the options ask for, in one list, and what the monitor's loop does with them
// all: poll their descriptors, give each valid datagram (after the axis settings) to every
// one, wake them at the earliest deadline, collect their status lines.
class MonitorBridges {
public:
    using Clock = MonitorBridge::Clock;

    // What a bridge is made from.
    struct Setup {
        const MonitorOptions& options;
        std::string uinputPath = JoystickOutput::kDefaultUinputPath;
        // The stop signals' wait mask, for a bridge that waits while it opens (a name lookup):
        // it waits with this mask so that Ctrl-C ends the wait at once. Null: no such wait.
        const sigset_t* waitMask = nullptr;
        // Lines the user should read at the start ("the DSU server can be reached from other hosts").
        std::vector<std::string>* warnings = nullptr;
    };
    // Makes one kind of bridge when the options ask for it, and nothing otherwise. Throws
    // std::runtime_error with a message for the user when it cannot.
    using Factory = std::unique_ptr<MonitorBridge> (*)(const Setup&);

    // Opens every bridge the options ask for, in the order of the list of kinds.
    void open(const Setup& setup);

    bool empty() const { return bridges_.empty(); }
    std::vector<int> pollFds() const;
    void readReady(int fd, Clock::time_point now);
    void forward(const ControlValues& values, const std::string& from, Clock::time_point now);
    void update(Clock::time_point now);
    std::optional<Clock::time_point> deadline() const;
    std::vector<std::string> statusLines(Clock::time_point now) const;
    void addJson(nlohmann::ordered_json& line) const;

private:
    AxisSettings axes_;
    std::vector<std::unique_ptr<MonitorBridge>> bridges_;
};
