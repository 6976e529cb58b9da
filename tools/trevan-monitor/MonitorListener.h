#pragma once

#include "platform/net/address/SocketAddress.h"
#include "tools/trevan-monitor/MonitorOptions.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The monitor's UDP sockets: by default one IPv4 and one v6-only IPv6 socket on every
// address, so that both families are heard whatever the system's dual-stack setting.
class MonitorListener {
public:
    struct Packet {
        std::vector<std::uint8_t> bytes; // at most 64 KiB, cut there
        std::size_t length = 0;          // the datagram's real length
        std::string from;
    };

    MonitorListener() = default;
    ~MonitorListener();
    MonitorListener(const MonitorListener&) = delete;
    MonitorListener& operator=(const MonitorListener&) = delete;

    // Opens every socket the options ask for. A family the system lacks is skipped with a
    // warning; any other failure (the port is taken, the address is not local) is an error.
    bool open(const MonitorOptions& options, std::string& error, std::vector<std::string>& warnings);

    const std::vector<int>& fds() const { return fds_; }
    // "0.0.0.0:56244 and [::]:56244"
    std::string description() const;

    // The next datagram waiting on fd, if any.
    std::optional<Packet> receive(int fd);

private:
    std::vector<int> fds_;
    std::vector<std::string> names_;
};
