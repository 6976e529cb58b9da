#include "platform/discovery/ServiceBrowser.h"

#include "platform/foundation/Log.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <sys/socket.h>

#include <algorithm>

namespace {

// How often to try again when the client cannot even be created (no system bus).
constexpr double kRetrySeconds = 5.0;

std::map<std::string, std::string> txtPairs(AvahiStringList* txt)
{
    std::map<std::string, std::string> out;
    for (AvahiStringList* l = txt; l; l = avahi_string_list_get_next(l)) {
        char* key = nullptr;
        char* value = nullptr;
        if (avahi_string_list_get_pair(l, &key, &value, nullptr) != 0)
            continue;
        out[key] = value ? value : "";
        avahi_free(key);
        avahi_free(value);
    }
    return out;
}

int family(AvahiProtocol protocol) { return protocol == AVAHI_PROTO_INET6 ? AF_INET6 : AF_INET; }

} // namespace

struct ServiceBrowser::Resolver {
    ServiceBrowser* owner;
    int interfaceIndex;
    int protocol;
    std::string name;
    AvahiServiceResolver* resolver = nullptr;
    bool failed = false;

    ~Resolver()
    {
        if (resolver)
            avahi_service_resolver_free(resolver);
    }

    static void callback(AvahiServiceResolver*, AvahiIfIndex interface, AvahiProtocol protocol,
                         AvahiResolverEvent event, const char*, const char*, const char*, const char* hostName,
                         const AvahiAddress* address, uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags,
                         void* userdata)
    {
        auto* self = static_cast<Resolver*>(userdata);
        ServiceBrowser& owner = *self->owner;
        if (event == AVAHI_RESOLVER_FOUND && address) {
            const int af = address->proto == AVAHI_PROTO_INET6 ? AF_INET6 : AF_INET;
            const std::string text = DiscoveredServices::addressText(af, &address->data, interface);
            owner.found_.resolved(self->name, interface, family(protocol), hostName ? hostName : "", text, port,
                                  txtPairs(txt));
        } else {
            // It could not be resolved (gone before it answered, or no answer in time): it is
            // not listed, as an entry without an address cannot be used.
            // A new sighting of the service replaces this resolver.
            self->failed = true;
            owner.found_.removed(self->name, interface, family(protocol));
        }
        owner.published();
    }
};

ServiceBrowser::ServiceBrowser(std::string type, RunLoop& loop) : type_(std::move(type)), loop_(loop), poll_(loop)
{
    connect();
}

ServiceBrowser::~ServiceBrowser()
{
    // Freed without a word: the services did not go, the browse did.
    onChange_ = nullptr;
    resolvers_.clear();
    if (browser_)
        avahi_service_browser_free(browser_);
    if (client_)
        avahi_client_free(client_);
}

void ServiceBrowser::connect()
{
    int error = 0;
    // NO_FAIL: with the daemon absent the client waits for it (CONNECTING) instead of failing.
    client_ = avahi_client_new(
        poll_.poll(), AVAHI_CLIENT_NO_FAIL,
        [](AvahiClient* c, AvahiClientState s, void* userdata) {
            static_cast<ServiceBrowser*>(userdata)->clientChanged(c, s);
        },
        this, &error);
    if (client_)
        return;
    error_ = avahi_strerror(error);
    setState(State::NoDaemon);
    retry_ = loop_.performAfterDelay(kRetrySeconds, [this] { connect(); });
}

void ServiceBrowser::clientChanged(AvahiClient* client, int state)
{
    // The first call comes from inside avahi_client_new, before client_ is set.
    client_ = client;
    switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
        startBrowsing();
        break;
    case AVAHI_CLIENT_CONNECTING:
        // The daemon is not there (yet, or any more): what was found no longer holds.
        stopBrowsing();
        setState(State::NoDaemon);
        break;
    case AVAHI_CLIENT_FAILURE:
        stopBrowsing();
        error_ = avahi_strerror(avahi_client_errno(client));
        avahi_client_free(client);
        client_ = nullptr;
        setState(State::Failed);
        retry_ = loop_.performAfterDelay(kRetrySeconds, [this] { connect(); });
        break;
    default: // registering or collision: about our own names, which a browser has none of
        break;
    }
}

void ServiceBrowser::startBrowsing()
{
    if (browser_)
        return;
    browser_ = avahi_service_browser_new(
        client_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type_.c_str(), nullptr, static_cast<AvahiLookupFlags>(0),
        [](AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
           const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* userdata) {
            static_cast<ServiceBrowser*>(userdata)->browseEvent(interface, protocol, event, name, type, domain);
        },
        this);
    if (!browser_) {
        error_ = avahi_strerror(avahi_client_errno(client_));
        setState(State::Failed);
        return;
    }
    setState(State::Browsing);
}

void ServiceBrowser::stopBrowsing()
{
    resolvers_.clear();
    if (browser_) {
        avahi_service_browser_free(browser_);
        browser_ = nullptr;
    }
    found_.clear();
    published();
}

void ServiceBrowser::browseEvent(int interfaceIndex, int protocol, int event, const char* name, const char* type,
                                 const char* domain)
{
    switch (event) {
    case AVAHI_BROWSER_NEW: {
        Key key{interfaceIndex, protocol, name};
        if (auto it = resolvers_.find(key); it != resolvers_.end() && !it->second->failed)
            return;
        // The address asked for is of the family the service was seen over, so that each
        // sighting gives its own (IPv4 over IPv4, IPv6 over IPv6) rather than whichever record
        // answers first.
        auto r = std::make_unique<Resolver>(this, interfaceIndex, protocol, std::string(name), nullptr, false);
        r->resolver =
            avahi_service_resolver_new(client_, interfaceIndex, protocol, name, type, domain, protocol,
                                       static_cast<AvahiLookupFlags>(0), &Resolver::callback, r.get());
        if (r->resolver)
            resolvers_[key] = std::move(r);
        return;
    }
    case AVAHI_BROWSER_REMOVE:
        resolvers_.erase(Key{interfaceIndex, protocol, name});
        found_.removed(name, interfaceIndex, family(protocol));
        published();
        return;
    case AVAHI_BROWSER_FAILURE:
        error_ = avahi_strerror(avahi_client_errno(client_));
        stopBrowsing();
        setState(State::Failed);
        return;
    default: // all for now, cache exhausted
        return;
    }
}

void ServiceBrowser::published()
{
    auto now = found_.services();
    if (now == services_)
        return;
    // One line per service that came, moved or went: what a user or a test reads to know
    // what the list offers.
    for (const auto& s : now) {
        auto before = std::find_if(services_.begin(), services_.end(), [&](const auto& o) { return o.name == s.name; });
        if (before == services_.end() || before->address() != s.address() || before->port != s.port)
            NSLog("Discovery: %s '%s' at %s port %u", before == services_.end() ? "found" : "moved", s.name.c_str(),
                  s.address().c_str(), unsigned(s.port));
    }
    for (const auto& s : services_)
        if (std::none_of(now.begin(), now.end(), [&](const auto& o) { return o.name == s.name; }))
            NSLog("Discovery: '%s' is gone", s.name.c_str());
    services_ = std::move(now);
    if (onChange_)
        onChange_();
}

void ServiceBrowser::setState(State state)
{
    const bool changed = state != state_;
    state_ = state;
    if (changed && onChange_)
        onChange_();
}

std::string ServiceBrowser::stateText() const
{
    switch (state_) {
    case State::Waiting:
        return "Looking for the Avahi daemon…";
    case State::Browsing:
        return "Searching the local network…";
    case State::NoDaemon:
        return "Network discovery is off: the Avahi daemon is not running.";
    case State::Failed:
        return "Network discovery failed: " + error_ + ".";
    }
    return {};
}
