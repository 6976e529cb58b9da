/*
 * Opens the UDP sockets the monitor listens on and reads datagrams from them without blocking.
 * open() turns the bind option into one or two numeric addresses and binds a socket for each,
 * keeping descriptors and printable names in step in fds_ and names_. The caller then waits on the
 * descriptors and calls receive() for a readable one. The destructor closes whatever was opened,
 * also after an open() that failed halfway.
 */
#include "tools/trevan-monitor/MonitorListener.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// Binding can also fail with EADDRNOTAVAIL when the system knows IPv6 but has no such address, for
// example ::1 with IPv6 disabled.
bool familyMissing(int err) { return err == EAFNOSUPPORT || err == EPROTONOSUPPORT || err == EADDRNOTAVAIL; }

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
        const auto e = SocketAddress::numeric(address, options.port);
        if (!e) {
            error = "cannot listen on '" + address + "': not a numeric address";
            return false;
        }
        const std::string name = e->toString();
        int fd = ::socket(e->family(), SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
        int err = fd < 0 ? errno : 0;
        if (fd >= 0 && e->family() == AF_INET6) {
            int one = 1;
            if (::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one) != 0)
                err = errno;
        }
        // Skipped after an earlier failure, so that err keeps the first cause.
        if (!err && ::bind(fd, e->get(), e->length) != 0)
            err = errno;
        if (err) {
            if (fd >= 0)
                ::close(fd);
            // Only the address pairs chosen above may lose a member; an address the user named
            // must work.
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
    // Reached with no sockets only if every address was skipped for a missing family.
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
    SocketAddress from;
    // recvfrom reads this as the room available and overwrites it with the sender's actual address
    // length.
    from.length = sizeof from.storage;
    ssize_t n;
    do {
        // With MSG_TRUNC the result is the datagram's full length even if the buffer was shorter.
        n = ::recvfrom(fd, p.bytes.data(), p.bytes.size(), MSG_TRUNC | MSG_DONTWAIT, from.get(), &from.length);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return std::nullopt;
    p.length = static_cast<std::size_t>(n);
    // Shrinks the buffer to what arrived; the min keeps it from growing past the bytes actually
    // received.
    p.bytes.resize(std::min(p.length, p.bytes.size()));
    p.from = from.toString();
    return p;
}
