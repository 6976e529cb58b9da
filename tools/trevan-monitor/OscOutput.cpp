#include "tools/trevan-monitor/OscOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <lo/lo.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// One getaddrinfo() on a thread of its own, so that whoever waits for it can stop waiting:
// the resolver itself cannot be interrupted (glibc retries a name server for seconds). The
// state is shared with the thread, so an abandoned lookup finishes alone and frees its result.
struct Lookup {
    std::mutex mutex;
    int done = -1; // eventfd, written once the answer is in
    int rc = 0;
    addrinfo* found = nullptr;
    int err = 0; // errno, for EAI_SYSTEM

    ~Lookup()
    {
        if (found)
            ::freeaddrinfo(found);
        if (done >= 0)
            ::close(done);
    }
};

// Returns getaddrinfo()'s code, and its list in `found` (the caller frees it); EAI_SYSTEM
// with errno EINTR when a signal ended the wait.
int lookUp(const std::string& host, const std::string& service, addrinfo*& found, const sigset_t* waitMask)
{
    auto lookup = std::make_shared<Lookup>();
    lookup->done = ::eventfd(0, EFD_CLOEXEC);
    if (lookup->done < 0)
        return EAI_SYSTEM;
    std::thread([lookup, host, service] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* result = nullptr;
        const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &result);
        const int err = errno;
        std::lock_guard lock(lookup->mutex);
        lookup->rc = rc;
        lookup->err = err;
        lookup->found = result;
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(lookup->done, &one, sizeof one);
    }).detach();
    for (;;) {
        pollfd p{lookup->done, POLLIN, 0};
        if (::ppoll(&p, 1, nullptr, waitMask) > 0)
            break;
        if (errno == EINTR && waitMask) {
            errno = EINTR;
            return EAI_SYSTEM;
        }
    }
    std::lock_guard lock(lookup->mutex);
    found = lookup->found;
    lookup->found = nullptr;
    errno = lookup->err;
    return lookup->rc;
}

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
                                             std::string& error, const sigset_t* waitMask)
{
    if (!validPrefix(prefix)) {
        error = "invalid OSC prefix '" + prefix + "'";
        return nullptr;
    }
    // One lookup at the start, so that a slow name server never holds up the datagrams.
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = lookUp(host, service, found, waitMask); rc != 0) {
        if (rc == EAI_SYSTEM && errno == EINTR) {
            error = "interrupted";
            return nullptr;
        }
        error = "cannot send OSC to '" + host + "': " + (rc == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(rc));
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
    out->prefix_ = prefix.empty() ? "/" : prefix;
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

std::string OscOutput::status(Clock::time_point) const
{
    return "forwarding OSC to " + destination_ + " under " + prefix_;
}
