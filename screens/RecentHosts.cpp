/*
 * Reads and writes a short list of hosts in the settings as JSON. load() checks every field before
 * using it, so callers get usable, distinct entries. remember() starts from load(), edits that
 * list and writes it back whole.
 */
#include "screens/RecentHosts.h"

#include "platform/foundation/NSUserDefaults.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>

std::vector<RecentHost> RecentHosts::load(const NSUserDefaults& defaults)
{
    std::vector<RecentHost> out;
    const nlohmann::json list = defaults.objectForKey(kKey);
    if (!list.is_array())
        return out;
    for (const auto& entry : list) {
        // Counts accepted entries, so damaged or repeated ones don't use up the limit.
        if (out.size() == kLimit)
            break;
        if (!entry.is_object())
            continue;
        const auto address = entry.find("address");
        const auto port = entry.find("port");
        if (address == entry.end() || !address->is_string() || address->get<std::string>().empty())
            continue;
        // Negative and fractional numbers fail the type test. 4294967295 is the largest port that
        // passes; 4294967296 would be cut to 0 by the cast below.
        if (port == entry.end() || !port->is_number_unsigned() || port->get<std::uint64_t>() > UINT32_MAX)
            continue;
        RecentHost host{address->get<std::string>(), static_cast<std::uint32_t>(port->get<std::uint64_t>()), {}};
        if (const auto name = entry.find("name"); name != entry.end() && name->is_string())
            host.name = name->get<std::string>();
        // The first of two equal entries wins, which is the newer one. A differing name doesn't
        // make an entry distinct.
        if (std::find_if(out.begin(), out.end(), [&](const RecentHost& h) {
                return h.address == host.address && h.port == host.port;
            }) != out.end())
            continue;
        out.push_back(std::move(host));
    }
    return out;
}

void RecentHosts::remember(NSUserDefaults& defaults, const RecentHost& host)
{
    if (host.address.empty())
        return;
    auto hosts = load(defaults);
    RecentHost first = host;
    for (auto it = hosts.begin(); it != hosts.end(); ++it) {
        if (it->address == host.address && it->port == host.port) {
            // The old name has to be taken before erase() destroys the entry.
            if (first.name.empty())
                first.name = it->name;
            hosts.erase(it);
            // erase() has invalidated the iterator, so the loop must end here. One match is
            // enough, as load() returns no duplicates.
            break;
        }
    }
    hosts.insert(hosts.begin(), std::move(first));
    // A new host in front of five makes six, and the last, the oldest, is cut.
    if (hosts.size() > kLimit)
        hosts.resize(kLimit);
    nlohmann::json list = nlohmann::json::array();
    for (const auto& h : hosts) {
        nlohmann::json entry = {{"address", h.address}, {"port", h.port}};
        if (!h.name.empty())
            entry["name"] = h.name;
        list.push_back(std::move(entry));
    }
    defaults.setObjectForKey(list, kKey);
}
