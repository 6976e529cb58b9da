/*
 * Serves pad motion over one non-blocking UDP socket. readReady() drains incoming requests into
 * handle(), which answers version and port-info requests at once and only records pad-data
 * requests, with their time. forward() turns each control datagram into one packet and sends it to
 * the clients whose registrations wants() accepts. update() ends the connection after silence and
 * drops expired registrations, and deadline() tells the caller when that is next due. These
 * methods share the client table and connection state without a lock, so they belong on one
 * thread.
 */
#include "tools/trevan-monitor/DsuServer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A registration's key: the request's flags with the slot or the MAC it names.
std::pair<std::uint8_t, std::uint64_t> registrationKey(const DsuProtocol::Request& r)
{
    // A repeated request maps to the same key, so it refreshes its entry instead of adding one.
    // For all slots the key is 0 whatever slot or MAC the packet carries.
    std::uint64_t what = 0;
    if (r.flags == DsuProtocol::BySlot)
        what = r.slot;
    else if (r.flags == DsuProtocol::ByMac)
        for (auto b : r.mac)
            what = what << 8 | b;
    return {r.flags, what};
}

// Packs the bytes in the same order as registrationKey(), first byte highest; wants() compares the
// two results, so they must change together.
std::uint64_t macKey(const DsuProtocol::Mac& mac)
{
    std::uint64_t what = 0;
    for (auto b : mac)
        what = what << 8 | b;
    return what;
}

std::string ipOf(const std::string& sender)
{
    if (!sender.empty() && sender.front() == '[')
        return sender.substr(1, sender.find(']') - 1);
    return sender.substr(0, sender.rfind(':'));
}

} // namespace

DsuServer::DsuServer(const std::string& address, std::uint16_t port, Clock::duration silence)
    : silence_(silence), serverId_(std::random_device{}())
{
    const auto a = SocketAddress::numeric(address, port);
    if (!a)
        throw std::runtime_error("cannot serve DSU on '" + address + "': not a numeric address");
    address_ = *a;
    fd_ = ::socket(a->family(), SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
    // errno is copied straight after each call because later calls, close() among them, may
    // overwrite it. Each further step runs only while err is still 0.
    int err = fd_ < 0 ? errno : 0;
    if (!err && a->family() == AF_INET6) {
        // With this option an IPv6 socket takes no IPv4 traffic through mapped addresses.
        int one = 1;
        if (::setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one) != 0)
            err = errno;
    }
    if (!err && ::bind(fd_, a->get(), a->length) != 0)
        err = errno;
    if (err) {
        // The destructor does not run for an object whose constructor throws, so the socket has to
        // be closed here.
        if (fd_ >= 0)
            ::close(fd_);
        throw std::runtime_error("cannot serve DSU on UDP " + a->toString() + ": " + std::strerror(err));
    }
}

DsuServer::~DsuServer()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool DsuServer::beyondLoopback() const
{
    if (address_.family() == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&address_.storage);
        return (ntohl(in->sin_addr.s_addr) >> 24) != 127;
    }
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address_.storage);
    return !IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
}

DsuProtocol::Mac DsuServer::macFor(const std::string& sender)
{
    // FNV-1a over the IP address's text.
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : ipOf(sender)) {
        h ^= c;
        h *= 1099511628211ull;
    }
    DsuProtocol::Mac mac;
    for (std::size_t i = 0; i < mac.size(); ++i)
        mac[i] = static_cast<std::uint8_t>(h >> (8 * i));
    // Clearing the two low bits and setting the second turns 0xFF into 0xFE.
    mac[0] = static_cast<std::uint8_t>((mac[0] & 0xFC) | 0x02); // unicast, locally administered
    return mac;
}

void DsuServer::readReady(int fd, Clock::time_point now)
{
    std::uint8_t buffer[2048];
    // A bounded batch: the monitor's loop comes back for the rest.
    for (int batch = 0; batch < 256; ++batch) {
        SocketAddress from;
        // recvfrom() reads this as the room available and overwrites it with the real address
        // size, so it is set anew for each datagram.
        from.length = sizeof from.storage;
        // MSG_TRUNC makes n the datagram's full length even when it did not fit, which is what
        // lets the next check spot an oversized one.
        const ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, MSG_TRUNC | MSG_DONTWAIT, from.get(), &from.length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // An empty queue ends the batch here, as does any other receive error.
            return;
        }
        if (static_cast<std::size_t>(n) > sizeof buffer) {
            ++badRequests_; // far longer than any request
            continue;
        }
        handle(buffer, static_cast<std::size_t>(n), from, now);
    }
}

void DsuServer::handle(const std::uint8_t* data, std::size_t length, const SocketAddress& from, Clock::time_point now)
{
    std::string why;
    const auto request = DsuProtocol::parseRequest(data, length, why);
    if (!request) {
        ++badRequests_;
        return;
    }
    switch (request->type) {
    case DsuProtocol::kVersionType:
        send(DsuProtocol::versionReply(serverId_), from);
        break;
    case DsuProtocol::kPortInfoType:
        // Each slot listed gets its own reply, so one listed twice is answered twice; numbers
        // above 3 are passed over.
        for (std::uint8_t slot : request->slots)
            if (slot < DsuProtocol::kSlots)
                send(DsuProtocol::portInfoReply(serverId_, slotInfo(slot)), from);
        break;
    case DsuProtocol::kPadDataType: {
        const std::string key = from.toString();
        auto it = clients_.find(key);
        if (it == clients_.end()) {
            // The lookup comes first, so a full table turns away only new senders; known clients
            // can still renew.
            if (clients_.size() >= kMaximumClients)
                break;
            it = clients_.emplace(key, Client{from, {}}).first;
        }
        // No reply goes out for this request; the client hears back when forward() next has a
        // sample.
        it->second.registrations[registrationKey(*request)] = now;
        break;
    }
    }
}

void DsuServer::send(const std::vector<std::uint8_t>& packet, const SocketAddress& to)
{
    ssize_t n;
    do {
        n = ::sendto(fd_, packet.data(), packet.size(), MSG_DONTWAIT, to.get(), to.length);
    } while (n < 0 && errno == EINTR);
    // A client that has gone away (ICMP port unreachable) or a full buffer loses this
    // packet only; the next sample tries again.
    if (n < 0)
        ++sendErrors_;
}

DsuProtocol::SlotInfo DsuServer::slotInfo(std::uint8_t slot) const
{
    DsuProtocol::SlotInfo info;
    info.slot = slot;
    // Any other slot, or slot 0 while disconnected, keeps the defaults: state Disconnected and a
    // zero MAC.
    if (slot == 0 && connected_) {
        info.state = DsuProtocol::Connected;
        info.model = DsuProtocol::PartialGyro;
        // The nearest the protocol has to a device that reaches the host over a network.
        info.connection = DsuProtocol::Bluetooth;
        info.mac = mac_;
    }
    return info;
}

bool DsuServer::wants(const Client& client, Clock::time_point now) const
{
    for (const auto& [key, at] : client.registrations) {
        // The boundary matches update(): a registration exactly 5 seconds old has expired.
        if (now - at >= kRegistrationTimeout)
            continue;
        // A request by MAC is compared with the current sender's MAC, so it stops matching when
        // datagrams start coming from another IP address.
        if (key.first == DsuProtocol::AllSlots || (key.first == DsuProtocol::BySlot && key.second == 0) ||
            (key.first == DsuProtocol::ByMac && key.second == macKey(mac_)))
            return true;
    }
    return false;
}

void DsuServer::forward(const ControlValues& values, const std::string& from, Clock::time_point now)
{
    // This runs first so that a silence nobody has acted on yet still ends the old connection. The
    // reset below then keeps the first rate from spanning the gap.
    update(now);
    if (!connected_)
        motion_.reset();
    connected_ = true;
    lastDatagram_ = now;
    // Set before slotInfo(0) is called, which copies the MAC and the connected state into the
    // packet.
    mac_ = macFor(from);

    DsuProtocol::PadData pad;
    pad.slot = slotInfo(0);
    // One counter serves all clients and advances for every datagram, even when nobody is
    // registered; the first packet carries 1.
    pad.counter = ++counter_;
    const auto stick = DsuMotion::leftStick(values);
    pad.sticks = {stick[0], stick[1], 128, 128};
    pad.touches[0] = motion_.touch(values);
    // Called whether or not a client is waiting, so one that registers midway gets rates measured
    // from the latest datagram.
    const auto sample = motion_.next(values, now);
    pad.timestamp = sample.timestamp;
    pad.accel = sample.accel;
    pad.gyro = sample.gyro;
    const auto packet = DsuProtocol::padData(serverId_, pad);
    for (const auto& [key, client] : clients_)
        if (wants(client, now)) {
            send(packet, client.address);
            ++padPacketsSent_;
        }
}

void DsuServer::update(Clock::time_point now)
{
    if (connected_ && now - lastDatagram_ >= silence_)
        connected_ = false;
    for (auto it = clients_.begin(); it != clients_.end();) {
        std::erase_if(it->second.registrations, [&](const auto& r) { return now - r.second >= kRegistrationTimeout; });
        // erase() returns the entry after the removed one, so the loop advances exactly once
        // either way.
        it = it->second.registrations.empty() ? clients_.erase(it) : std::next(it);
    }
}

std::optional<DsuServer::Clock::time_point> DsuServer::deadline() const
{
    std::optional<Clock::time_point> due;
    const auto earliest = [&](Clock::time_point t) { due = due ? std::min(*due, t) : t; };
    // These sums mirror the tests in update(), so calling it at the returned time finds something
    // to do. With no connection and no registrations the result is empty.
    if (connected_)
        earliest(lastDatagram_ + silence_);
    for (const auto& [key, client] : clients_)
        for (const auto& [k, at] : client.registrations)
            earliest(at + kRegistrationTimeout);
    return due;
}

std::string DsuServer::status(Clock::time_point) const
{
    std::string clients = std::to_string(clients_.size()) + (clients_.size() == 1 ? " client" : " clients");
    // The first few by address; an emulator is usually one.
    std::size_t shown = 0;
    // Five clients read as "5 clients (a, b, c, ...)", and none as plain "0 clients".
    for (const auto& [name, client] : clients_) {
        if (shown == 3) {
            clients += ", ...";
            break;
        }
        clients += (shown++ ? ", " : " (") + name;
    }
    if (shown)
        clients += ")";
    return "DSU motion on " + address() + ": " + (connected_ ? "connected" : "disconnected") + ", " + clients + ", " +
           std::to_string(padPacketsSent_) + " sent, " + std::to_string(badRequests_) + " bad requests";
}

void DsuServer::addJson(nlohmann::ordered_json& line) const
{
    auto addresses = nlohmann::ordered_json::array();
    // Unlike status(), this lists every client's address.
    for (const auto& [name, client] : clients_)
        addresses.push_back(name);
    line["dsu"] = {{"connected", connected_},
                   {"clients", clients_.size()},
                   {"client_addresses", addresses},
                   {"sent", padPacketsSent_},
                   {"bad_requests", badRequests_}};
}
