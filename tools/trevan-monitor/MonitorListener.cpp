#include "tools/trevan-monitor/MonitorListener.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

namespace {

struct Endpoint {
    sockaddr_storage storage{};
    socklen_t length = 0;
};

Endpoint endpointFor(const std::string& address, std::uint16_t port)
{
    Endpoint e;
    auto* sin = reinterpret_cast<sockaddr_in*>(&e.storage);
    auto* sin6 = reinterpret_cast<sockaddr_in6*>(&e.storage);
    if (::inet_pton(AF_INET, address.c_str(), &sin->sin_addr) == 1) {
        sin->sin_family = AF_INET;
        sin->sin_port = htons(port);
        e.length = sizeof *sin;
    } else if (::inet_pton(AF_INET6, address.c_str(), &sin6->sin6_addr) == 1) {
        sin6->sin6_family = AF_INET6;
        sin6->sin6_port = htons(port);
        e.length = sizeof *sin6;
    }
    return e;
}

bool familyMissing(int err)
{
    return err == EAFNOSUPPORT || err == EPROTONOSUPPORT || err == EADDRNOTAVAIL;
}

} // namespace

MonitorListener::~MonitorListener()
{
    for (int fd : fds_)
        ::close(fd);
}

bool MonitorListener::open(const MonitorOptions& options, std::string& error, std::vector<std::string>& warnings)
{
    std::vector<std::string> addresses;
    bool optional = false; // whether a family may be missing
    if (options.bindAddress.empty()) {
        addresses = {"0.0.0.0", "::"};
        optional = true;
    } else if (options.bindAddress == "localhost") {
        addresses = {"127.0.0.1", "::1"};
        optional = true;
    } else {
        addresses = {options.bindAddress};
    }

    for (const auto& address : addresses) {
        const Endpoint e = endpointFor(address, options.port);
        if (!e.length) {
            error = "cannot listen on '" + address + "': not a numeric address";
            return false;
        }
        const auto* where = reinterpret_cast<const sockaddr*>(&e.storage);
        const std::string name = formatAddress(where, e.length);
        int fd = ::socket(e.storage.ss_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
        int err = fd < 0 ? errno : 0;
        if (fd >= 0 && e.storage.ss_family == AF_INET6) {
            int one = 1;
            if (::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one) != 0)
                err = errno;
        }
        if (!err && ::bind(fd, where, e.length) != 0)
            err = errno;
        if (err) {
            if (fd >= 0)
                ::close(fd);
            if (optional && familyMissing(err)) {
                warnings.push_back("not listening on " + name + ": " + std::strerror(err));
                continue;
            }
            error = "cannot listen on UDP " + name + ": " + std::strerror(err);
            return false;
        }
        fds_.push_back(fd);
        names_.push_back(name);
    }
    if (fds_.empty()) {
        error = "cannot listen on UDP port " + std::to_string(options.port) + ": no address family is available";
        return false;
    }
    return true;
}

std::string MonitorListener::description() const
{
    std::string out;
    for (std::size_t i = 0; i < names_.size(); ++i)
        out += (i ? " and " : "") + names_[i];
    return out;
}

std::optional<MonitorListener::Packet> MonitorListener::receive(int fd)
{
    Packet p;
    p.bytes.resize(65536);
    sockaddr_storage from{};
    socklen_t fromLength = sizeof from;
    ssize_t n;
    do {
        n = ::recvfrom(fd, p.bytes.data(), p.bytes.size(), MSG_TRUNC | MSG_DONTWAIT,
                       reinterpret_cast<sockaddr*>(&from), &fromLength);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return std::nullopt;
    p.length = static_cast<std::size_t>(n);
    p.bytes.resize(std::min(p.length, p.bytes.size()));
    p.from = formatAddress(reinterpret_cast<const sockaddr*>(&from), fromLength);
    return p;
}

std::string MonitorListener::formatAddress(const sockaddr* address, socklen_t length)
{
    char host[NI_MAXHOST];
    char port[NI_MAXSERV];
    if (::getnameinfo(address, length, host, sizeof host, port, sizeof port, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return "?";
    if (address->sa_family == AF_INET6)
        return "[" + std::string(host) + "]:" + port;
    return std::string(host) + ":" + port;
}
