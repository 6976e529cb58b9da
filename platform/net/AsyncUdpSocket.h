#pragma once

#include "platform/net/address/SocketAddress.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class RunLoop;

// Reports of the socket. Every one is optional.
class AsyncUdpSocketDelegate {
public:
    virtual ~AsyncUdpSocketDelegate() = default;
    virtual void onUdpSocketDidSendDataWithTag(long tag) {}
    virtual void onUdpSocketDidNotSendDataWithTag(long tag, int error) {}
};

// An asynchronous datagram socket serviced by the run loop: one unconnected non-blocking
// IPv4 socket and one IPv6 socket. A send works out the destination, queues the datagram
// and returns; datagrams leave in order on later passes of the run loop.
//
// Destination: "" is refused; exactly "localhost" or "loopback" is 127.0.0.1 / ::1; numeric
// addresses are parsed without a lookup; any other name is looked up beside the main
// thread, and the answer (first IPv4, first IPv6) is kept until the host or port changes.
// While that lookup runs, or when it found nothing, datagrams to that name are refused; a
// failed name is asked again by a later send, at most once a second.
//
// The queue keeps the newest 256 datagrams. A datagram the system will not send is dropped
// and the next one is tried; the delegate hears of each, but nobody else.
class AsyncUdpSocket {
public:
    using Address = SocketAddress;
    // Blocking lookup, run on a helper thread: first IPv4 and first IPv6 answers.
    using Resolver = std::function<std::vector<Address>(const std::string& host, std::uint16_t port)>;

    explicit AsyncUdpSocket(AsyncUdpSocketDelegate* delegate, RunLoop* loop = nullptr);
    ~AsyncUdpSocket();
    AsyncUdpSocket(const AsyncUdpSocket&) = delete;
    AsyncUdpSocket& operator=(const AsyncUdpSocket&) = delete;

    // timeout < 0: none; otherwise a datagram still queued after `timeout` seconds is
    // dropped. Returns whether the datagram was accepted into the queue.
    bool sendDataToHostPortWithTimeoutTag(std::span<const std::uint8_t> data, const std::string& host,
                                          std::uint16_t port, double timeout, long tag);
    bool sendDataToHostPortWithTimeoutTag(const std::vector<std::uint8_t>& data, const std::string& host,
                                          std::uint16_t port, double timeout, long tag)
    {
        return sendDataToHostPortWithTimeoutTag(std::span<const std::uint8_t>(data), host, port, timeout, tag);
    }

    size_t queuedCount() const;
    // Transmits what is queued, waiting at most `seconds` for the sockets to take it. The
    // destructor does this with one second, so that the last datagrams still leave.
    void flushQueue(double seconds);

    void setResolver(Resolver resolver);
    static std::vector<Address> systemResolver(const std::string& host, std::uint16_t port);

    // Called with true while a lookup is running, false when none is (network-activity indicator).
    void setActivityHandler(std::function<void(bool)> handler);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};
