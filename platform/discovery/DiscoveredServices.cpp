/*
 * Folds resolutions, stored per name and then per interface and protocol, into one list entry per
 * service. The list is rebuilt from the map on each services() call, with addresses ordered by
 * rank(), which reads the text form that addressText() produces.
 */
#include "platform/discovery/DiscoveredServices.h"

#include <algorithm>
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>

namespace {

// Lower is preferred: an address that works from anywhere on the network first.
int rank(const std::string& address)
{
    const bool v6 = address.find(':') != std::string::npos;
    if (!v6)
        return address.rfind("169.254.", 0) == 0 ? 2 : 0;
    return address.find('%') != std::string::npos ? 3 : 1;
}

} // namespace

void DiscoveredServices::resolved(const std::string& name, int interfaceIndex, int protocol,
                                  const std::string& hostName, const std::string& address, std::uint16_t port,
                                  std::map<std::string, std::string> txt)
{
    // Replaces the whole earlier resolution under this key, so removed() must be given the same
    // protocol value to find it.
    byName_[name][Key{interfaceIndex, protocol}] = Resolution{hostName, address, port, std::move(txt)};
}

void DiscoveredServices::removed(const std::string& name, int interfaceIndex, int protocol)
{
    auto it = byName_.find(name);
    if (it == byName_.end())
        return;
    it->second.erase(Key{interfaceIndex, protocol});
    // No name may stay without resolutions, because services() takes front() of each name's list.
    if (it->second.empty())
        byName_.erase(it);
}

std::vector<DiscoveredService> DiscoveredServices::services() const
{
    std::vector<DiscoveredService> out;
    for (const auto& [name, resolutions] : byName_) {
        std::vector<const Resolution*> ordered;
        for (const auto& [key, r] : resolutions)
            ordered.push_back(&r);
        // Stable, so equal ranks keep the map's key order and unchanged resolutions give an equal
        // list, which ServiceBrowser::published() relies on to detect changes.
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const Resolution* a, const Resolution* b) { return rank(a->address) < rank(b->address); });
        DiscoveredService s;
        s.name = name;
        // Host, port and TXT come from the same resolution as the first address, so they match
        // address().
        s.hostName = ordered.front()->hostName;
        s.port = ordered.front()->port;
        s.txt = ordered.front()->txt;
        for (const Resolution* r : ordered)
            if (std::find(s.addresses.begin(), s.addresses.end(), r->address) == s.addresses.end())
                s.addresses.push_back(r->address);
        out.push_back(std::move(s));
    }
    return out;
}

std::string DiscoveredServices::addressText(int family, const void* bytes, int interfaceIndex)
{
    char text[INET6_ADDRSTRLEN + IF_NAMESIZE + 1] = {};
    if (!::inet_ntop(family, bytes, text, INET6_ADDRSTRLEN))
        return {};
    std::string out = text;
    // The family test must come first: the bytes are read as an in6_addr only for IPv6.
    if (family == AF_INET6 && IN6_IS_ADDR_LINKLOCAL(static_cast<const in6_addr*>(bytes)) && interfaceIndex > 0) {
        char ifname[IF_NAMESIZE] = {};
        // An interface that went meanwhile leaves its number, which the socket layer also takes.
        out += '%';
        out += ::if_indextoname(static_cast<unsigned>(interfaceIndex), ifname) ? std::string(ifname)
                                                                               : std::to_string(interfaceIndex);
    }
    return out;
}
