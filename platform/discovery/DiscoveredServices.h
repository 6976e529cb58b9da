#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

// One service found on the network, as the user picks it: its name and the address and port
// to send to. A service announced over several interfaces and address families is one entry
// with every address it resolved to, the one to use first.
struct DiscoveredService {
    std::string name;     // "Trevan on desk"
    std::string hostName; // "desk.local"
    std::vector<std::string> addresses;
    std::uint16_t port = 0;
    std::map<std::string, std::string> txt;

    const std::string& address() const { return addresses.front(); }
    bool operator==(const DiscoveredService&) const = default;
};

// The services a browse has found and resolved, kept by name. DNS-SD reports a service once
// per interface and protocol, each with its own resolution; this folds them into one entry
// per name and drops an entry when its last resolution goes.
class DiscoveredServices {
public:
    // A resolution of `name` on `interfaceIndex` over `protocol` (the browse's, an AF_ value),
    // new or changed (a service that moved to another address or port).
    void resolved(const std::string& name, int interfaceIndex, int protocol, const std::string& hostName,
                  const std::string& address, std::uint16_t port, std::map<std::string, std::string> txt);
    // The browse saw the service go on that interface and protocol, or its resolution failed.
    void removed(const std::string& name, int interfaceIndex, int protocol);
    void clear() { byName_.clear(); }

    // By name; within an entry routable addresses before link-local ones, IPv4 before IPv6.
    std::vector<DiscoveredService> services() const;

    // An address as the socket layer takes it: a link-local IPv6 address carries the
    // interface it is reachable on ("fe80::1%wlan0"), without which it cannot be used.
    // `family` is AF_INET or AF_INET6 and `bytes` the address in network order.
    static std::string addressText(int family, const void* bytes, int interfaceIndex);

private:
    struct Resolution {
        std::string hostName;
        std::string address;
        std::uint16_t port = 0;
        std::map<std::string, std::string> txt;
    };
    using Key = std::tuple<int, int>; // interface, protocol
    std::map<std::string, std::map<Key, Resolution>> byName_;
};
