#pragma once

#include "platform/discovery/DiscoveredServices.h"
#include "platform/discovery/RunLoopAvahiPoll.h"
#include "platform/foundation/RunLoop.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

struct AvahiClient;
struct AvahiServiceBrowser;
struct AvahiServiceResolver;

// Browses the local network for one DNS-SD service type ("_trevan._udp") through the Avahi
// daemon and resolves every service it sees, on the run loop. Resolutions stay open, so a
// service that moves to another address or port is reported again. Browsing starts at
// construction and stops at destruction.
//
// Without the daemon (not installed, not running, no system bus) the browser says so in
// state() and keeps waiting: the list fills once the daemon comes up.
class ServiceBrowser {
public:
    enum class State { Waiting, Browsing, NoDaemon, Failed };

    ServiceBrowser(std::string type, RunLoop& loop);
    ~ServiceBrowser();
    ServiceBrowser(const ServiceBrowser&) = delete;
    ServiceBrowser& operator=(const ServiceBrowser&) = delete;

    // Called on the run loop after every change of services() or state().
    void setChangeHandler(std::function<void()> handler) { onChange_ = std::move(handler); }

    const std::vector<DiscoveredService>& services() const { return services_; }
    State state() const { return state_; }
    // What state() means for the user, one short sentence; the Avahi error for Failed.
    std::string stateText() const;

private:
    struct Resolver;
    using Key = std::tuple<int, int, std::string>; // interface, protocol, name

    void connect();
    void clientChanged(AvahiClient* client, int state);
    void startBrowsing();
    void stopBrowsing();
    void browseEvent(int interfaceIndex, int protocol, int event, const char* name, const char* type,
                     const char* domain);
    void published();
    void setState(State state);

    std::string type_;
    RunLoop& loop_;
    RunLoopAvahiPoll poll_;
    AvahiClient* client_ = nullptr;
    AvahiServiceBrowser* browser_ = nullptr;
    std::map<Key, std::unique_ptr<Resolver>> resolvers_;
    DiscoveredServices found_;
    std::vector<DiscoveredService> services_;
    State state_ = State::Waiting;
    std::string error_;
    RunLoopRegistration retry_;
    std::function<void()> onChange_;
};
