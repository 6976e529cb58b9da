#pragma once

#include "core/wire/ControlWire.h"
#include "tools/trevan-monitor/AxisSettings.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The monitor's command line.
struct MonitorOptions {
    static constexpr std::uint16_t kDefaultPort = kDefaultHostPort;
    static constexpr std::uint16_t kDefaultDsuPort = 26760;

    std::uint16_t port = kDefaultPort;
    std::string bindAddress; // empty: every local address, IPv4 and IPv6
    bool json = false;
    std::uint64_t count = 0; // valid datagrams to wait for; 0: until interrupted
    bool joystick = false;
    std::chrono::milliseconds centreAfter{500}; // silence after which the joystick centres and DSU disconnects
    std::string oscHost;                        // empty: no OSC
    std::uint16_t oscPort = 0;
    std::string oscPrefix = "/trevan";
    std::string dsuAddress; // empty: no DSU server
    std::uint16_t dsuPort = kDefaultDsuPort;
    AxisSettings axes;
    bool announce = true; // DNS-SD announcement through the Avahi daemon
    bool help = false;
    bool version = false;

    // `args` are the arguments after the program name. On a bad command line returns
    // nothing and says why in `error` (one line, no program name).
    static std::optional<MonitorOptions> parse(const std::vector<std::string>& args, std::string& error);
    static std::string usage();
};
