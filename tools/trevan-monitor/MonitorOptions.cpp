#include "tools/trevan-monitor/MonitorOptions.h"

#include "platform/net/address/SocketAddress.h"
#include "platform/options/OptionParser.h"
#include "tools/trevan-monitor/OscOutput.h"

#include <limits>

namespace {

enum class Option { Port, Bind, Json, Count, Joystick, CentreAfter, Osc, OscPrefix, NoAnnounce, Help, Version };

constexpr OptionParser::Option kOptions[] = {
    {int(Option::Port), "port", 'p', true},
    {int(Option::Bind), "bind", 'b', true},
    {int(Option::Json), "json", 'j', false},
    {int(Option::Count), "count", 'n', true},
    {int(Option::Joystick), "joystick", 0, false},
    {int(Option::CentreAfter), "centre-after", 0, true},
    {int(Option::Osc), "osc", 0, true},
    {int(Option::OscPrefix), "osc-prefix", 0, true},
    {int(Option::NoAnnounce), "no-announce", 0, false},
    {int(Option::Help), "help", 'h', false},
    {int(Option::Version), "version", 'V', false},
};

std::optional<std::uint64_t> parseUnsigned(const std::string& text, std::uint64_t max)
{
    if (text.empty() || text.size() > 20)
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (value > (max - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// Seconds with at most three decimals ("0.5", "2", "0.05"), in milliseconds.
std::optional<std::uint64_t> parseMilliseconds(const std::string& text)
{
    const auto dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
    if (fraction.size() > 3 || (dot != std::string::npos && fraction.empty()))
        return std::nullopt;
    fraction.resize(3, '0');
    auto w =
        whole.empty() && dot != std::string::npos ? std::optional<std::uint64_t>(0) : parseUnsigned(whole, 1000000);
    auto f = parseUnsigned(fraction, 999);
    if (!w || !f)
        return std::nullopt;
    return *w * 1000 + *f;
}

// HOST:PORT, with an IPv6 address in brackets: "[::1]:9000".
bool parseHostPort(const std::string& text, std::string& host, std::uint16_t& port)
{
    std::string portText;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find("]:");
        if (close == std::string::npos)
            return false;
        host = text.substr(1, close - 1);
        portText = text.substr(close + 2);
    } else {
        const auto colon = text.rfind(':');
        if (colon == std::string::npos)
            return false;
        host = text.substr(0, colon);
        portText = text.substr(colon + 1);
        if (host.find(':') != std::string::npos)
            return false;
    }
    const auto p = parseUnsigned(portText, 65535);
    if (host.empty() || !p || *p == 0)
        return false;
    port = static_cast<std::uint16_t>(*p);
    return true;
}

bool isBindable(const std::string& address)
{
    if (address == "localhost")
        return true;
    return SocketAddress::numeric(address, 0).has_value();
}

bool apply(MonitorOptions& o, const OptionParser::Found& found, std::string& error)
{
    const std::string& value = found.value;
    switch (Option(found.id)) {
    case Option::Port: {
        auto port = parseUnsigned(value, 65535);
        if (!port || *port == 0) {
            error = OptionParser::invalidValue("port", found, "a number from 1 to 65535");
            return false;
        }
        o.port = static_cast<std::uint16_t>(*port);
        return true;
    }
    case Option::Bind:
        if (!isBindable(value)) {
            error = OptionParser::invalidValue("address", found, "a numeric IPv4 or IPv6 address, or localhost");
            return false;
        }
        o.bindAddress = value;
        return true;
    case Option::Count: {
        auto count = parseUnsigned(value, std::numeric_limits<std::uint64_t>::max());
        if (!count || *count == 0) {
            error = OptionParser::invalidValue("count", found, "a positive whole number");
            return false;
        }
        o.count = *count;
        return true;
    }
    case Option::Json:
        o.json = true;
        return true;
    case Option::Joystick:
        o.joystick = true;
        return true;
    case Option::CentreAfter: {
        auto ms = parseMilliseconds(value);
        if (!ms || *ms == 0 || *ms > 3600 * 1000) {
            error = OptionParser::invalidValue("time", found, "seconds, more than 0 and at most 3600");
            return false;
        }
        o.centreAfter = std::chrono::milliseconds(*ms);
        return true;
    }
    case Option::Osc:
        if (!parseHostPort(value, o.oscHost, o.oscPort)) {
            error =
                OptionParser::invalidValue("destination", found, "HOST:PORT (an IPv6 address in brackets: [::1]:9000)");
            return false;
        }
        return true;
    case Option::OscPrefix:
        if (!OscOutput::validPrefix(value)) {
            error = OptionParser::invalidValue("OSC prefix", found,
                                               "an address such as /trevan (no spaces or any of #*,?[]{})");
            return false;
        }
        o.oscPrefix = value;
        return true;
    case Option::NoAnnounce:
        o.announce = false;
        return true;
    case Option::Help:
        o.help = true;
        return true;
    case Option::Version:
        o.version = true;
        return true;
    }
    return false;
}

} // namespace

std::optional<MonitorOptions> MonitorOptions::parse(const std::vector<std::string>& args, std::string& error)
{
    const auto line = OptionParser::parse(kOptions, args);
    if (!line.error.empty()) {
        error = line.error;
        return std::nullopt;
    }
    MonitorOptions o;
    bool centreAfterGiven = false, oscPrefixGiven = false;
    for (const auto& found : line.found) {
        if (!apply(o, found, error))
            return std::nullopt;
        centreAfterGiven |= Option(found.id) == Option::CentreAfter;
        oscPrefixGiven |= Option(found.id) == Option::OscPrefix;
    }
    // Options that only shape a bridge mean nothing without it.
    if (centreAfterGiven && !o.joystick) {
        error = "option '--centre-after' needs --joystick";
        return std::nullopt;
    }
    if (oscPrefixGiven && o.oscHost.empty()) {
        error = "option '--osc-prefix' needs --osc";
        return std::nullopt;
    }
    return o;
}

std::string MonitorOptions::usage()
{
    return "Usage: trevan-monitor [OPTION]...\n"
           "Receive Trevan's control datagrams and show what they carry: tilt x, tilt y,\n"
           "touch x and touch y, the sender, the rate and any malformed datagrams.\n"
           "\n"
           "  -p, --port=PORT   UDP port to listen on (default 56244)\n"
           "  -b, --bind=ADDR   listen on this address only (numeric IPv4 or IPv6, or\n"
           "                    localhost); by default every address, IPv4 and IPv6\n"
           "  -j, --json        print one JSON object per datagram, one per line\n"
           "  -n, --count=N     exit after N valid datagrams\n"
           "      --joystick    also move a virtual joystick (through uinput): tilt x and\n"
           "                    y on its first two axes, touch x and y on the other two\n"
           "      --centre-after=SECONDS\n"
           "                    centre the joystick after this long without a valid\n"
           "                    datagram (default 0.5)\n"
           "      --osc=HOST:PORT\n"
           "                    also send every valid datagram to HOST:PORT over UDP as\n"
           "                    OSC messages: PREFIX/tilt ff and PREFIX/touch ff (ratios\n"
           "                    0 to 1), PREFIX/raw iiii (0 to 65535)\n"
           "      --osc-prefix=PREFIX\n"
           "                    the OSC address prefix (default /trevan)\n"
           "      --no-announce do not announce this monitor on the local network (by\n"
           "                    default it is announced over DNS-SD as \"Trevan on HOST\",\n"
           "                    service _trevan._udp, through the Avahi daemon, so that\n"
           "                    the app lists it on its setup screen)\n"
           "  -h, --help        show this help and exit\n"
           "  -V, --version     show the version and exit\n"
           "\n"
           "On a terminal the values are shown in a live view; otherwise one line is\n"
           "printed per datagram. Either way the joystick and OSC receive only valid\n"
           "datagrams; malformed ones are counted and shown, never passed on.\n"
           "Interrupt (Ctrl-C) to stop.\n"
           "\n"
           "Exit status: 0 when done or interrupted, 1 when the port, the joystick or the\n"
           "OSC destination cannot be opened, 2 on a bad command line.\n";
}
