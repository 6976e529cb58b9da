#include "tools/trevan-monitor/MonitorOptions.h"

#include <arpa/inet.h>
#include <limits>
#include <netinet/in.h>

namespace {

enum class Option { Port, Bind, Json, Count, Help, Version };

struct OptionEntry {
    Option option;
    const char* longName;
    char shortName;
    bool takesValue;
};

constexpr OptionEntry kOptions[] = {
    {Option::Port, "port", 'p', true},   {Option::Bind, "bind", 'b', true},  {Option::Json, "json", 'j', false},
    {Option::Count, "count", 'n', true}, {Option::Help, "help", 'h', false}, {Option::Version, "version", 'V', false},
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
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "--") {
            // Short options may be grouped ("-jn 3"); one that takes a value ends the group.
            for (std::size_t k = 1; k < arg.size(); ++k) {
                const OptionEntry* entry = nullptr;
                for (const auto& s : kOptions)
                    if (arg[k] == s.shortName)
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
           "  -h, --help        show this help and exit\n"
           "  -V, --version     show the version and exit\n"
           "\n"
           "On a terminal the values are shown in a live view; otherwise one line is\n"
           "printed per datagram. Interrupt (Ctrl-C) to stop.\n"
           "\n"
           "Exit status: 0 when done or interrupted, 1 when the port cannot be opened,\n"
           "2 on a bad command line.\n";
}
