#include "platform/net/address/SocketAddress.h"

#include <arpa/inet.h>
#include <cstring>
#include <netdb.h>

namespace {
sockaddr_in* asV4(sockaddr_storage& s) { return reinterpret_cast<sockaddr_in*>(&s); }
const sockaddr_in* asV4(const sockaddr_storage& s) { return reinterpret_cast<const sockaddr_in*>(&s); }
sockaddr_in6* asV6(sockaddr_storage& s) { return reinterpret_cast<sockaddr_in6*>(&s); }
const sockaddr_in6* asV6(const sockaddr_storage& s) { return reinterpret_cast<const sockaddr_in6*>(&s); }
} // namespace

SocketAddress SocketAddress::v4(const in_addr& address, std::uint16_t port)
{
    SocketAddress a;
    auto* sin = asV4(a.storage);
    sin->sin_family = AF_INET;
    sin->sin_port = htons(port);
    sin->sin_addr = address;
    a.length = sizeof(sockaddr_in);
    return a;
}

SocketAddress SocketAddress::v6(const in6_addr& address, std::uint16_t port)
{
    SocketAddress a;
    auto* sin6 = asV6(a.storage);
    sin6->sin6_family = AF_INET6;
    sin6->sin6_port = htons(port);
    sin6->sin6_addr = address;
    a.length = sizeof(sockaddr_in6);
    return a;
}

SocketAddress SocketAddress::loopback(int family, std::uint16_t port)
{
    if (family == AF_INET6)
        return v6(in6addr_loopback, port);
    in_addr a;
    a.s_addr = htonl(INADDR_LOOPBACK);
    return v4(a, port);
}

SocketAddress SocketAddress::any(int family, std::uint16_t port)
{
    if (family == AF_INET6)
        return v6(in6addr_any, port);
    in_addr a;
    a.s_addr = htonl(INADDR_ANY);
    return v4(a, port);
}

std::optional<SocketAddress> SocketAddress::numeric(const std::string& text, std::uint16_t port)
{
    in_addr a4;
    if (::inet_pton(AF_INET, text.c_str(), &a4) == 1)
        return v4(a4, port);
    in6_addr a6;
    if (::inet_pton(AF_INET6, text.c_str(), &a6) == 1)
        return v6(a6, port);
    return std::nullopt;
}

std::optional<SocketAddress> SocketAddress::from(const sockaddr* address, socklen_t length)
{
    if (!address || length > sizeof(sockaddr_storage))
        return std::nullopt;
    if (!((address->sa_family == AF_INET && length >= sizeof(sockaddr_in)) ||
          (address->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6))))
        return std::nullopt;
    SocketAddress a;
    std::memcpy(&a.storage, address, length);
    a.length = length;
    return a;
}

std::uint16_t SocketAddress::port() const
{
    if (family() == AF_INET)
        return ntohs(asV4(storage)->sin_port);
    if (family() == AF_INET6)
        return ntohs(asV6(storage)->sin6_port);
    return 0;
}

void SocketAddress::setPort(std::uint16_t port)
{
    if (family() == AF_INET)
        asV4(storage)->sin_port = htons(port);
    else if (family() == AF_INET6)
        asV6(storage)->sin6_port = htons(port);
}

SocketAddress SocketAddress::unmapped() const
{
    if (family() != AF_INET6 || !IN6_IS_ADDR_V4MAPPED(&asV6(storage)->sin6_addr))
        return *this;
    in_addr a4;
    std::memcpy(&a4, &asV6(storage)->sin6_addr.s6_addr[12], sizeof a4);
    return v4(a4, port());
}

std::string SocketAddress::toString() const
{
    char host[NI_MAXHOST];
    char service[NI_MAXSERV];
    if (length == 0 ||
        ::getnameinfo(get(), length, host, sizeof host, service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return "?";
    if (family() == AF_INET6)
        return "[" + std::string(host) + "]:" + service;
    return std::string(host) + ":" + service;
}
