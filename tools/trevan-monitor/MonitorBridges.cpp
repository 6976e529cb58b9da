/*
 * Builds the bridges that the options select and fans the monitor's work out to them. open() runs
 * a table of factories, each of which returns null when its option is absent and throws when its
 * bridge cannot be made. Afterwards the loop polls the joined descriptors, passes readable ones
 * back through readReady(), sends datagrams through forward() and sleeps no longer than deadline()
 * before calling update(). Axis settings are applied here, so the bridges receive values that are
 * already adjusted.
 */
#include "tools/trevan-monitor/MonitorBridges.h"

#include "tools/trevan-monitor/DsuServer.h"
#include "tools/trevan-monitor/OscOutput.h"

#include <algorithm>
#include <stdexcept>

namespace {

std::unique_ptr<MonitorBridge> joystick(const MonitorBridges::Setup& setup)
{
    if (!setup.options.joystick)
        return nullptr;
    std::string error;
    // The option is in milliseconds, while the bridge counts in the steady clock's own unit.
    const auto silence = std::chrono::duration_cast<MonitorBridge::Clock::duration>(setup.options.centreAfter);
    auto out = JoystickOutput::create(silence, error, setup.uinputPath);
    if (!out)
        throw std::runtime_error(error);
    return out;
}

std::unique_ptr<MonitorBridge> osc(const MonitorBridges::Setup& setup)
{
    const auto& o = setup.options;
    // An empty host is how the options say that OSC was not asked for.
    if (o.oscHost.empty())
        return nullptr;
    std::string error;
    auto out = OscOutput::create(o.oscHost, o.oscPort, o.oscPrefix, error, setup.waitMask);
    if (!out)
        throw std::runtime_error(error);
    return out;
}

std::unique_ptr<MonitorBridge> dsu(const MonitorBridges::Setup& setup)
{
    const auto& o = setup.options;
    if (o.dsuAddress.empty())
        return nullptr;
    auto server = std::make_unique<DsuServer>(
        o.dsuAddress, o.dsuPort, std::chrono::duration_cast<MonitorBridge::Clock::duration>(o.centreAfter));
    // The caller may leave warnings null, in which case the notice is dropped.
    if (server->beyondLoopback() && setup.warnings)
        setup.warnings->push_back("the DSU server on " + server->address() +
                                  " answers other hosts too; the protocol has no authentication");
    return server;
}

// Every kind of bridge, in the order they are opened and shown. A new kind is one entry.
constexpr MonitorBridges::Factory kBridgeKinds[] = {joystick, osc, dsu};

} // namespace

void MonitorBridges::open(const Setup& setup)
{
    axes_ = setup.options.axes;
    // If a factory throws, the loop ends there, and the bridges opened before it stay in bridges_
    // until this object is destroyed.
    for (const auto factory : kBridgeKinds)
        if (auto bridge = factory(setup))
            bridges_.push_back(std::move(bridge));
}

std::vector<int> MonitorBridges::pollFds() const
{
    std::vector<int> fds;
    for (const auto& b : bridges_) {
        const auto more = b->pollFds();
        fds.insert(fds.end(), more.begin(), more.end());
    }
    return fds;
}

void MonitorBridges::readReady(int fd, Clock::time_point now)
{
    for (const auto& b : bridges_) {
        // The owner of fd is found by asking each bridge again, so no table of descriptors has to
        // be kept in step with the bridges.
        const auto fds = b->pollFds();
        if (std::find(fds.begin(), fds.end(), fd) != fds.end())
            b->readReady(fd, now);
    }
}

void MonitorBridges::forward(const ControlValues& values, const std::string& from, Clock::time_point now)
{
    // Adjusted once, before the loop, so that every bridge gets the same values.
    const ControlValues adjusted = axes_.apply(values);
    for (const auto& b : bridges_)
        b->forward(adjusted, from, now);
}

void MonitorBridges::update(Clock::time_point now)
{
    for (const auto& b : bridges_)
        b->update(now);
}

std::optional<MonitorBridges::Clock::time_point> MonitorBridges::deadline() const
{
    std::optional<Clock::time_point> due;
    // Bridges without a deadline are passed over. With none, 300 ms and 200 ms from now, the
    // result is 200 ms; if no bridge has one, it stays empty.
    for (const auto& b : bridges_)
        if (const auto d = b->deadline())
            due = due ? std::min(*due, *d) : *d;
    return due;
}

std::vector<std::string> MonitorBridges::statusLines(Clock::time_point now) const
{
    std::vector<std::string> lines;
    for (const auto& b : bridges_)
        lines.push_back(b->status(now));
    // The settings affect only what bridges receive, so without a bridge there is nothing to
    // report.
    if (axes_.active() && !bridges_.empty())
        lines.push_back("axes: " + axes_.describe());
    return lines;
}

void MonitorBridges::addJson(nlohmann::ordered_json& line) const
{
    for (const auto& b : bridges_)
        b->addJson(line);
}
