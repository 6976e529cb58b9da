#pragma once

#include "tools/trevan-monitor/MonitorOptions.h"
#include "tools/trevan-monitor/PpollAvahiPoll.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct AvahiClient;
struct AvahiEntryGroup;

// Announces the monitor on the local network as a DNS-SD service through the Avahi daemon,
// so that the app lists it without an address being typed. A name another computer already
// uses is replaced by Avahi's next alternative ("Trevan on desk #2"). Without the daemon the
// monitor works as before: one line says so, and the announcement is made if the daemon
// comes up later. Runs on the monitor's loop through poll().
class Announcer {
public:
    static constexpr const char* kServiceType = "_trevan._udp";

    struct Service {
        std::string name;             // "Trevan on desk"
        std::uint16_t port = 0;       // where the monitor listens
        std::vector<std::string> txt; // "key=value" entries
    };

    // `say` gets one line for the user at each change worth telling (announced, renamed,
    // no daemon), without the program's name.
    Announcer(Service service, std::function<void(const std::string&)> say);
    ~Announcer();
    Announcer(const Announcer&) = delete;
    Announcer& operator=(const Announcer&) = delete;

    PpollAvahiPoll& poll() { return poll_; }
    // The name in use now; after a collision not the one asked for.
    const std::string& name() const { return service_.name; }
    bool announced() const { return announced_; }

    // What the options announce: this computer's name, the port, and in the TXT record
    // txtvers=1, the version and the bridges that are on. Nothing when the monitor listens
    // on a loopback address only, which no other computer can reach (`whyNot` says so).
    static std::optional<Service> serviceFor(const MonitorOptions& options, std::string& whyNot);

    // "Trevan on HOST", HOST being this computer's name up to its first dot; at most the
    // 63 bytes a DNS-SD name may hold, cut at a character boundary.
    static std::string serviceName(const std::string& hostName);

private:
    void connect();
    void clientChanged(AvahiClient* client, int state);
    void groupChanged(int state);
    void publish();
    void rename();

    Service service_;
    std::function<void(const std::string&)> say_;
    PpollAvahiPoll poll_;
    AvahiClient* client_ = nullptr;
    AvahiEntryGroup* group_ = nullptr;
    bool announced_ = false;
    bool toldNoDaemon_ = false;
};
