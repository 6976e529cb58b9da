#include "tools/trevan-monitor/OscOutput.h"

#include <cstdio>
#include <cstring>
#include <lo/lo.h>
#include <netdb.h>
#include <sys/socket.h>

namespace {

std::string numericHost(const sockaddr* address, socklen_t length, std::string& error)
{
    char host[NI_MAXHOST];
    const int rc = ::getnameinfo(address, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST);
    if (rc != 0) {
        error = gai_strerror(rc);
        return {};
    }
    return host;
}

} // namespace

bool OscOutput::validPrefix(const std::string& prefix)
{
    if (prefix.empty())
        return true;
    if (prefix.front() != '/' || prefix.back() == '/')
        return false;
    char previous = 0;
    for (char c : prefix) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= ' ' || u >= 0x7F || std::strchr("#*,?[]{}", c))
            return false;
        if (c == '/' && previous == '/')
            return false;
        previous = c;
    }
    return true;
}

std::unique_ptr<OscOutput> OscOutput::create(const std::string& host, std::uint16_t port, const std::string& prefix,
                                             std::string& error)
{
    if (!validPrefix(prefix)) {
        error = "invalid OSC prefix '" + prefix + "'";
        return nullptr;
    }
    // One lookup at the start, so that a slow name server never holds up the datagrams.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
        error = "cannot send OSC to '" + host + "': " + gai_strerror(rc);
        return nullptr;
    }
    // Most OSC receivers listen on IPv4 only, so a name with both kinds of address (such as
    // localhost) is reached over IPv4.
    const addrinfo* chosen = found;
    for (const addrinfo* a = found; a; a = a->ai_next)
        if (a->ai_family == AF_INET) {
            chosen = a;
            break;
        }
    std::string lookupError;
    const std::string numeric = numericHost(chosen->ai_addr, chosen->ai_addrlen, lookupError);
    const int family = chosen->ai_family;
    ::freeaddrinfo(found);
    if (numeric.empty()) {
        error = "cannot send OSC to '" + host + "': " + lookupError;
        return nullptr;
    }

    std::unique_ptr<OscOutput> out(new OscOutput);
    out->address_ = lo_address_new(numeric.c_str(), service.c_str());
    if (!out->address_) {
        error = "cannot send OSC to " + numeric + " port " + service;
        return nullptr;
    }
    out->tilt_ = prefix + "/tilt";
    out->touch_ = prefix + "/touch";
    out->raw_ = prefix + "/raw";
    out->destination_ = (family == AF_INET6 ? "[" + numeric + "]" : numeric) + ":" + service;
    return out;
}

OscOutput::~OscOutput()
{
    if (address_)
        lo_address_free(static_cast<lo_address>(address_));
}

bool OscOutput::send(const ControlValues& values)
{
    auto* to = static_cast<lo_address>(address_);
    const auto ratio = [&](std::size_t i) { return static_cast<float>(values.raw[i]) / 65535.0f; };
    bool ok = lo_send(to, tilt_.c_str(), "ff", ratio(0), ratio(1)) >= 0;
    ok = lo_send(to, touch_.c_str(), "ff", ratio(2), ratio(3)) >= 0 && ok;
    ok = lo_send(to, raw_.c_str(), "iiii", static_cast<std::int32_t>(values.raw[0]),
                 static_cast<std::int32_t>(values.raw[1]), static_cast<std::int32_t>(values.raw[2]),
                 static_cast<std::int32_t>(values.raw[3])) >= 0 &&
         ok;
    if (!ok && sendErrors_++ == 0) {
        // Said once: a receiver that is not there yet (ICMP port unreachable) is common and
        // must not fill the terminal.
        std::fprintf(stderr, "trevan-monitor: cannot send OSC to %s: %s\n", destination_.c_str(),
                     lo_address_errstr(to));
    }
    return ok;
}
