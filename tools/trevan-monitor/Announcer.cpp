/*
 * Publishes the monitor's port and TXT entries as a DNS-SD service through the Avahi client
 * library. Construction connects to the daemon, and callbacks do the rest: client states publish,
 * empty or drop the entry group, and group states confirm the announcement or move on to another
 * name. These paths share client_ and group_; a group freed while the object lives must leave
 * group_ null, because publish() creates a new one only then. serviceFor() stands apart and turns
 * the options into the Service to announce.
 */
#include "tools/trevan-monitor/Announcer.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>

#include "platform/net/address/SocketAddress.h"

#include <arpa/inet.h>
#include <unistd.h>

#ifndef TREVAN_VERSION
#define TREVAN_VERSION "0.1.0"
#endif

namespace {
constexpr std::size_t kMaxNameBytes = 63;

bool isLoopback(const SocketAddress& a)
{
    const SocketAddress u = a.unmapped();
    // Any IPv4 address whose first octet is 127 counts: ntohl puts that octet in the top eight
    // bits, and the shift leaves it alone.
    if (u.family() == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in*>(u.get())->sin_addr.s_addr) >> 24) == 127;
    return u.family() == AF_INET6 && IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6*>(u.get())->sin6_addr);
}
} // namespace

std::optional<Announcer::Service> Announcer::serviceFor(const MonitorOptions& options, std::string& whyNot)
{
    const auto bound = SocketAddress::numeric(options.bindAddress, options.port);
    // The name is compared as text because it is not a numeric address. Any other bind address
    // that yields no numeric result is still announced.
    if (options.bindAddress == "localhost" || (bound && isLoopback(*bound))) {
        whyNot = "not announced on the network: listening on a loopback address only";
        return std::nullopt;
    }
    // The last byte is kept out of the call, so the name stays terminated even if it is cut short.
    // On failure the empty host makes serviceName() say "this computer".
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        host[0] = 0;
    Service s;
    s.name = serviceName(host);
    s.port = options.port;
    std::string bridges;
    // The comma is added only after an earlier entry: joystick and DSU without OSC give
    // "joystick,dsu", and no bridge at all gives "none".
    if (options.joystick)
        bridges = "joystick";
    if (!options.oscHost.empty())
        bridges += bridges.empty() ? "osc" : ",osc";
    if (!options.dsuAddress.empty())
        bridges += bridges.empty() ? "dsu" : ",dsu";
    s.txt = {"txtvers=1", std::string("version=") + TREVAN_VERSION, "bridges=" + (bridges.empty() ? "none" : bridges)};
    return s;
}

std::string Announcer::serviceName(const std::string& hostName)
{
    std::string host = hostName.substr(0, hostName.find('.'));
    std::string name = "Trevan on " + (host.empty() ? std::string("this computer") : host);
    if (name.size() > kMaxNameBytes) {
        // name[cut] is the first byte to be dropped; if it continues a character, that whole
        // character must go. With 27 two-byte letters as host the name has 10 + 54 = 64 bytes,
        // byte 63 is the second half of the last letter, and the cut moves back to 62.
        std::size_t cut = kMaxNameBytes;
        // Back to the start of a UTF-8 character.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    return name;
}

Announcer::Announcer(Service service, std::function<void(const std::string&)> say)
    : service_(std::move(service)), say_(std::move(say))
{
    // Avahi may call back before avahi_client_new returns, so this runs in the body, when every
    // member is already initialised.
    connect();
}

Announcer::~Announcer()
{
    // The group goes first: freeing the client also frees its groups, which would leave group_
    // dangling.
    if (group_)
        avahi_entry_group_free(group_);
    if (client_)
        avahi_client_free(client_);
}

void Announcer::connect()
{
    int error = 0;
    // NO_FAIL: without the daemon the client waits for it rather than failing.
    client_ = avahi_client_new(
        poll_.poll(), AVAHI_CLIENT_NO_FAIL,
        [](AvahiClient* c, AvahiClientState s, void* userdata) {
            static_cast<Announcer*>(userdata)->clientChanged(c, s);
        },
        this, &error);
    if (!client_)
        // No system bus at all: nothing will come of waiting.
        say_(std::string("not announced on the network: ") +
             (error == AVAHI_ERR_NO_DAEMON ? std::string("the Avahi daemon is not running") : avahi_strerror(error)) +
             " (on the phone, type this computer's address)");
}

void Announcer::clientChanged(AvahiClient* client, int state)
{
    client_ = client; // the first call comes from inside avahi_client_new
    switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
        // This state can come again after a re-registration; publish() does nothing if the group
        // still has its entry.
        publish();
        break;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
        // The daemon's own host name is being (re)registered: ours follows once it is done.
        if (group_)
            avahi_entry_group_reset(group_);
        announced_ = false;
        break;
    case AVAHI_CLIENT_CONNECTING:
        // The group belonged to the lost connection. It is dropped here, and publish() makes a new
        // one when the client is running again.
        if (group_) {
            avahi_entry_group_free(group_);
            group_ = nullptr;
        }
        announced_ = false;
        if (!toldNoDaemon_)
            say_("not announced on the network: the Avahi daemon is not running (on the phone, type this "
                 "computer's address); it will be announced when the daemon starts");
        // Never cleared, so the line is said once however often the daemon goes away.
        toldNoDaemon_ = true;
        break;
    case AVAHI_CLIENT_FAILURE:
        // The error is read from the client, so this must come before the client is freed.
        say_(std::string("not announced on the network any more: ") + avahi_strerror(avahi_client_errno(client)));
        if (group_) {
            avahi_entry_group_free(group_);
            group_ = nullptr;
        }
        avahi_client_free(client);
        // Cleared so that the destructor does not free it again. Only the constructor calls
        // connect(), so no new attempt follows.
        client_ = nullptr;
        announced_ = false;
        break;
    default:
        break;
    }
}

void Announcer::publish()
{
    if (!group_) {
        group_ = avahi_entry_group_new(
            client_,
            [](AvahiEntryGroup*, AvahiEntryGroupState s, void* userdata) {
                static_cast<Announcer*>(userdata)->groupChanged(s);
            },
            this);
        if (!group_) {
            say_(std::string("not announced on the network: ") + avahi_strerror(avahi_client_errno(client_)));
            return;
        }
    }
    // A group with entries is already registered or on its way, and must be reset before it can be
    // filled again.
    if (!avahi_entry_group_is_empty(group_))
        return;
    AvahiStringList* txt = nullptr;
    // avahi_string_list_add puts each string at the front, so walking backwards keeps the order of
    // service_.txt.
    for (auto it = service_.txt.rbegin(); it != service_.txt.rend(); ++it)
        txt = avahi_string_list_add(txt, it->c_str());
    // The unspecified interface and protocol announce on all of them; the null domain and host
    // stand for the daemon's defaults.
    int ret = avahi_entry_group_add_service_strlst(group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                   static_cast<AvahiPublishFlags>(0), service_.name.c_str(),
                                                   kServiceType, nullptr, nullptr, service_.port, txt);
    avahi_string_list_free(txt);
    if (ret == AVAHI_ERR_COLLISION) {
        // Taken locally (another monitor on this computer): the next name at once.
        rename();
        return;
    }
    // A successful commit only starts the registration; announced_ waits for the ESTABLISHED state
    // in groupChanged().
    if (ret < 0 || (ret = avahi_entry_group_commit(group_)) < 0) {
        say_(std::string("not announced on the network: ") + avahi_strerror(ret));
        return;
    }
}

void Announcer::groupChanged(int state)
{
    switch (state) {
    case AVAHI_ENTRY_GROUP_ESTABLISHED:
        announced_ = true;
        say_("announced on the network as '" + service_.name + "' (" + kServiceType + ", port " +
             std::to_string(service_.port) + ")");
        break;
    case AVAHI_ENTRY_GROUP_COLLISION:
        // Another computer answers to this name: take the next one, the Avahi way.
        rename();
        break;
    case AVAHI_ENTRY_GROUP_FAILURE:
        announced_ = false;
        say_(std::string("not announced on the network: ") + avahi_strerror(avahi_client_errno(client_)));
        break;
    default:
        break;
    }
}

void Announcer::rename()
{
    // Avahi counts upwards, "Trevan on desk" becoming "Trevan on desk #2" and then "#3". The
    // string is Avahi's allocation, so it is copied and given back with avahi_free.
    char* next = avahi_alternative_service_name(service_.name.c_str());
    const std::string old = service_.name;
    service_.name = next;
    avahi_free(next);
    say_("the name '" + old + "' is taken on the network; trying '" + service_.name + "'");
    announced_ = false;
    // publish() returns at once on a group that is not empty, so without the reset the new name
    // would never be sent.
    if (group_)
        avahi_entry_group_reset(group_);
    publish();
}
