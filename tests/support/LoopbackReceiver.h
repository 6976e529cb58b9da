#pragma once

#include "platform/net/address/SocketAddress.h"

#include <cstdint>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

// A UDP socket bound to a loopback address (or, dual-stack, to "::" so that one socket sees
// IPv4 and IPv6 arrivals in a single order), for reading back what the code under test sent.
class LoopbackReceiver {
public:
    struct Datagram {
        std::vector<std::uint8_t> bytes;
        int family = 0;
    };

    // `address` is a numeric IPv4 or IPv6 address; port 0 picks an ephemeral one.
    explicit LoopbackReceiver(const std::string& address, std::uint16_t port = 0, bool dualStack = false)
    {
        const auto parsed = SocketAddress::numeric(address, port);
        if (!parsed)
            throw std::runtime_error("not a numeric address: " + address);
        SocketAddress a = *parsed;
        fd_ = ::socket(a.family(), SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd_ < 0)
            throw std::runtime_error("socket: " + std::string(std::strerror(errno)));
        if (a.family() == AF_INET6) {
            int v6only = dualStack ? 0 : 1;
            ::setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof v6only);
        }
        // Room for a full queue of small datagrams arriving in one burst.
        int size = 1 << 20;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        if (::bind(fd_, a.get(), a.length) != 0) {
            int err = errno;
            ::close(fd_);
            throw std::runtime_error("bind " + address + ": " + std::strerror(err));
        }
        ::getsockname(fd_, a.get(), &a.length);
        port_ = a.port();
    }
    ~LoopbackReceiver() { ::close(fd_); }
    LoopbackReceiver(const LoopbackReceiver&) = delete;
    LoopbackReceiver& operator=(const LoopbackReceiver&) = delete;

    std::uint16_t port() const { return port_; }

    // Moves whatever has arrived into received(); returns how many there are in all.
    size_t poll()
    {
        std::uint8_t buf[2048];
        for (;;) {
            SocketAddress from;
            from.length = sizeof from.storage;
            ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, from.get(), &from.length);
            if (n < 0)
                break;
            received_.push_back({std::vector<std::uint8_t>(buf, buf + n), from.unmapped().family()});
        }
        return received_.size();
    }

    // Waits on the socket itself, without any run loop.
    bool waitFor(size_t count, int timeoutMs)
    {
        for (int waited = 0; poll() < count && waited < timeoutMs; waited += 10) {
            pollfd p{fd_, POLLIN, 0};
            ::poll(&p, 1, 10);
        }
        return received_.size() >= count;
    }

    const std::vector<Datagram>& received() const { return received_; }
    // Hands over what has been received so far and forgets it.
    std::vector<Datagram> take()
    {
        poll();
        return std::exchange(received_, {});
    }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::vector<Datagram> received_;
};
