#include "tools/trevan-monitor/MonitorOptions.h"

#include "tools/trevan-monitor/OscOutput.h"

#include <arpa/inet.h>
#include <limits>
#include <netinet/in.h>

namespace {

enum class Option { Port, Bind, Json, Count, Joystick, CentreAfter, Osc, OscPrefix, Help, Version };

struct OptionEntry {
    Option option;
    const char* longName;
    char shortName;
    bool takesValue;
};

constexpr OptionEntry kOptions[] = {
    {Option::Port, "port", 'p', true},   {Option::Bind, "bind", 'b', true},  {Option::Json, "json", 'j', false},
    {Option::Count, "count", 'n', true}, {Option::Help, "help", 'h', false}, {Option::Version, "version", 'V', false},
    {Option::Joystick, "joystick", 0, false}, {Option::CentreAfter, "centre-after", 0, true},
    {Option::Osc, "osc", 0, true},       {Option::OscPrefix, "osc-prefix", 0, true},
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
    auto w = whole.empty() && dot != std::string::npos ? std::optional<std::uint64_t>(0) : parseUnsigned(whole, 1000000);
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
    in_addr v4;
    in6_addr v6;
    return ::inet_pton(AF_INET, address.c_str(), &v4) == 1 || ::inet_pton(AF_INET6, address.c_str(), &v6) == 1;
}

bool apply(MonitorOptions& o, Option option, const std::string& name, const std::string& value, std::string& error)
{
    switch (option) {
    case Option::Port: {
        auto port = parseUnsigned(value, 65535);
        if (!port || *port == 0) {
            error = "invalid port '" + value + "' for " + name + ": expected a number from 1 to 65535";
            return false;
        }
        o.port = static_cast<std::uint16_t>(*port);
        return true;
    }
    case Option::Bind:
        if (!isBindable(value)) {
            error = "invalid address '" + value + "' for " + name +
                    ": expected a numeric IPv4 or IPv6 address, or localhost";
            return false;
        }
        o.bindAddress = value;
        return true;
    case Option::Count: {
        auto count = parseUnsigned(value, std::numeric_limits<std::uint64_t>::max());
        if (!count || *count == 0) {
            error = "invalid count '" + value + "' for " + name + ": expected a positive whole number";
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
            error = "invalid time '" + value + "' for " + name + ": expected seconds, more than 0 and at most 3600";
            return false;
        }
        o.centreAfter = std::chrono::milliseconds(*ms);
        return true;
    }
    case Option::Osc:
        if (!parseHostPort(value, o.oscHost, o.oscPort)) {
            error = "invalid destination '" + value + "' for " + name +
                    ": expected HOST:PORT (an IPv6 address in brackets: [::1]:9000)";
            return false;
        }
        return true;
    case Option::OscPrefix:
        if (!OscOutput::validPrefix(value)) {
            error = "invalid OSC prefix '" + value + "' for " + name +
                    ": expected an address such as /trevan (no spaces or any of #*,?[]{})";
            return false;
        }
        o.oscPrefix = value;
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
    MonitorOptions o;
    bool centreAfterGiven = false, oscPrefixGiven = false;
    const auto note = [&](Option option) {
        centreAfterGiven |= option == Option::CentreAfter;
        oscPrefixGiven |= option == Option::OscPrefix;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            const auto eq = arg.find('=');
            const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            const OptionEntry* entry = nullptr;
            for (const auto& s : kOptions)
                if (name == s.longName)
                    entry = &s;
            if (!entry) {
                error = "unknown option '--" + name + "'";
                return std::nullopt;
            }
            const std::string shown = "--" + name;
            std::string value;
            if (entry->takesValue) {
                if (eq != std::string::npos) {
                    value = arg.substr(eq + 1);
                } else if (i + 1 < args.size()) {
                    value = args[++i];
                } else {
                    error = "option '" + shown + "' needs a value";
                    return std::nullopt;
                }
            } else if (eq != std::string::npos) {
                error = "option '" + shown + "' takes no value";
                return std::nullopt;
            }
            if (!apply(o, entry->option, shown, value, error))
                return std::nullopt;
            note(entry->option);
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "--") {
            // Short options may be grouped ("-jn 3"); one that takes a value ends the group.
            for (std::size_t k = 1; k < arg.size(); ++k) {
                const OptionEntry* entry = nullptr;
                for (const auto& s : kOptions)
                    if (s.shortName && arg[k] == s.shortName)
                        entry = &s;
                if (!entry) {
                    error = std::string("unknown option '-") + arg[k] + "'";
                    return std::nullopt;
                }
                const std::string shown = std::string("-") + arg[k];
                std::string value;
                if (entry->takesValue) {
                    if (k + 1 < arg.size()) {
                        value = arg.substr(k + 1);
                    } else if (i + 1 < args.size()) {
                        value = args[++i];
                    } else {
                        error = "option '" + shown + "' needs a value";
                        return std::nullopt;
                    }
                    if (!apply(o, entry->option, shown, value, error))
                        return std::nullopt;
                    break;
                }
                if (!apply(o, entry->option, shown, value, error))
                    return std::nullopt;
            }
        } else {
            error = "unexpected argument '" + arg + "'";
            return std::nullopt;
        }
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
