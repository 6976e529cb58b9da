#pragma once

#include "platform/net/address/SocketAddress.h"
#include "tools/trevan-monitor/DsuMotion.h"
#include "tools/trevan-monitor/DsuProtocol.h"
#include "tools/trevan-monitor/MonitorBridge.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

// A DSU motion server: emulators on this host (Dolphin, Cemu...) ask it for version, port
// info and pad data over UDP, and it sends each registered client the motion of slot 0,
// Trevan, at every valid datagram. Slot 0 is connected while datagrams arrive and
// disconnected after `silence` without one; slots 1 to 3 are always empty. Nothing is sent
// to an address that did not ask: replies go to the request's sender, and pad data only to
// clients whose last pad-data request is younger than kRegistrationTimeout.
class DsuServer : public MonitorBridge {
public:
    static constexpr std::chrono::seconds kRegistrationTimeout{5};
    // Clients beyond this many are not registered (a flood of made-up senders cannot grow
    // the table); an emulator is one client.
    static constexpr std::size_t kMaximumClients = 64;

    // Listens on `address`, which must be numeric. Throws std::runtime_error when it cannot.
    DsuServer(const std::string& address, std::uint16_t port, Clock::duration silence);
    ~DsuServer() override;
    DsuServer(const DsuServer&) = delete;
    DsuServer& operator=(const DsuServer&) = delete;

    std::vector<int> pollFds() const override { return {fd_}; }
    void readReady(int fd, Clock::time_point now) override;
    void forward(const ControlValues& values, const std::string& from, Clock::time_point now) override;
    void update(Clock::time_point now) override;
    std::optional<Clock::time_point> deadline() const override;
    std::string status(Clock::time_point now) const override;
    void addJson(nlohmann::ordered_json& line) const override;

    // "127.0.0.1:26760"
    std::string address() const { return address_.toString(); }
    // Whether it can be reached from beyond this host.
    bool beyondLoopback() const;
    std::size_t clients() const { return clients_.size(); }
    std::uint64_t badRequests() const { return badRequests_; }
    std::uint64_t padPacketsSent() const { return padPacketsSent_; }
    bool connected() const { return connected_; }
    // A MAC address for a sender, the same for every run: made from its IP address (not the
    // port, which changes each time the app starts), locally administered.
    static DsuProtocol::Mac macFor(const std::string& sender);

private:
    struct Client {
        SocketAddress address;
        // Each kind of pad-data request (all slots; a slot; a MAC) with when it came last.
        std::map<std::pair<std::uint8_t, std::uint64_t>, Clock::time_point> registrations;
    };

    void handle(const std::uint8_t* data, std::size_t length, const SocketAddress& from, Clock::time_point now);
    void send(const std::vector<std::uint8_t>& packet, const SocketAddress& to);
    DsuProtocol::SlotInfo slotInfo(std::uint8_t slot) const;
    bool wants(const Client& client, Clock::time_point now) const;

    int fd_ = -1;
    SocketAddress address_;
    Clock::duration silence_;
    std::uint32_t serverId_;
    std::map<std::string, Client> clients_;
    DsuMotion motion_;
    bool connected_ = false;
    Clock::time_point lastDatagram_{};
    DsuProtocol::Mac mac_{};
    std::uint32_t counter_ = 0;
    std::uint64_t badRequests_ = 0;
    std::uint64_t padPacketsSent_ = 0;
    std::uint64_t sendErrors_ = 0;
};
