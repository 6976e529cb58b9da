#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <netinet/in.h>
#include <sys/socket.h>

// An IPv4 or IPv6 socket address in the form the socket calls take, built and read in one
// place: the app's UDP sockets, the monitor and the tests all go through it.
struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0; // 0: no address

    static SocketAddress v4(const in_addr& address, std::uint16_t port);
    static SocketAddress v6(const in6_addr& address, std::uint16_t port);
    // 127.0.0.1 or ::1.
    static SocketAddress loopback(int family, std::uint16_t port);
    // 0.0.0.0 or ::, every local address.
    static SocketAddress any(int family, std::uint16_t port);
    // A numeric address in the usual text form ("192.0.2.1", "::1"); nothing for anything
    // else, names included (they need a lookup).
    static std::optional<SocketAddress> numeric(const std::string& text, std::uint16_t port);
    // What recvfrom, getsockname or getaddrinfo filled in; nothing for a length that does
    // not fit or a family other than the two.
    static std::optional<SocketAddress> from(const sockaddr* address, socklen_t length);

    int family() const { return storage.ss_family; }
    std::uint16_t port() const;
    void setPort(std::uint16_t port);
    // An IPv4-mapped IPv6 address (::ffff:192.0.2.1) as the IPv4 address it names; any other
    // address as it is.
    SocketAddress unmapped() const;

    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
    sockaddr* get() { return reinterpret_cast<sockaddr*>(&storage); }

    // "192.0.2.1:9000", "[::1]:9000" (with the scope of a link-local address); "?" for none.
    std::string toString() const;
};
