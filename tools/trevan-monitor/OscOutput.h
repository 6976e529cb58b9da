#pragma once

#include "tools/trevan-monitor/DatagramDecoder.h"

#include <cstdint>
#include <memory>
#include <string>

// Forwards the control values as OSC messages over UDP:
//   PREFIX/tilt  ff    tilt x and y as ratios 0..1
//   PREFIX/touch ff    touch x and y as ratios 0..1
//   PREFIX/raw   iiii  the four wire values, 0..65535
class OscOutput {
public:
    static constexpr const char* kDefaultPrefix = "/trevan";

    // `host` is a name or a numeric address, looked up once here. On failure returns nothing
    // and says why in `error`.
    static std::unique_ptr<OscOutput> create(const std::string& host, std::uint16_t port, const std::string& prefix,
                                             std::string& error);
    ~OscOutput();
    OscOutput(const OscOutput&) = delete;
    OscOutput& operator=(const OscOutput&) = delete;

    // Sends the three messages; false when one could not be sent (said once on stderr).
    bool send(const ControlValues& values);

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
    std::uint64_t sendErrors_ = 0;
};
