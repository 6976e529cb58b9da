#pragma once

#include "tools/trevan-monitor/DatagramDecoder.h"
#include "tools/trevan-monitor/MonitorBridge.h"

#include <csignal>
#include <cstdint>
#include <memory>
#include <string>

// Forwards the control values as OSC messages over UDP:
//   PREFIX/tilt  ff    tilt x and y as ratios 0..1
//   PREFIX/touch ff    touch x and y as ratios 0..1
//   PREFIX/raw   iiii  the four wire values, 0..65535
class OscOutput : public MonitorBridge {
public:
    static constexpr const char* kDefaultPrefix = "/trevan";

    // `host` is a name or a numeric address, looked up once here. On failure returns nothing
    // and says why in `error`. The lookup runs beside the caller, who waits for it with the
    // signal mask `waitMask` (when given): a signal it lets through ends the wait at once,
    // with the error "interrupted".
    static std::unique_ptr<OscOutput> create(const std::string& host, std::uint16_t port, const std::string& prefix,
                                             std::string& error, const sigset_t* waitMask = nullptr);
    ~OscOutput() override;
    OscOutput(const OscOutput&) = delete;
    OscOutput& operator=(const OscOutput&) = delete;

    // Sends the three messages; false when one could not be sent (said once on stderr).
    bool send(const ControlValues& values);

    void forward(const ControlValues& values, const std::string&, Clock::time_point) override { send(values); }
    // "forwarding OSC to 127.0.0.1:9000 under /trevan"
    std::string status(Clock::time_point) const override;

    std::uint64_t sendErrors() const { return sendErrors_; }
    // "127.0.0.1:9000" or "[::1]:9000"
    const std::string& destination() const { return destination_; }

    // Whether `prefix` can start an OSC address: empty, or '/'-separated parts of printable
    // characters other than the pattern characters, not ending in '/'.
    static bool validPrefix(const std::string& prefix);

private:
    OscOutput() = default;

    void* address_ = nullptr; // lo_address
    std::string tilt_, touch_, raw_;
    std::string destination_;
    std::string prefix_;
    std::uint64_t sendErrors_ = 0;
};
