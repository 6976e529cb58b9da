/*
 * Turns the command line into a MonitorOptions, or into a one-line error. OptionParser splits the
 * arguments according to kOptions; apply() then checks and stores one found option at a time,
 * using the small parsers above it, which refuse a text unless all of it fits. Once everything is
 * stored, parse() checks the options that depend on others, so their order on the command line
 * does not matter. The first error ends the parse and the half-filled options are discarded.
 */
#include "tools/trevan-monitor/MonitorOptions.h"

#include "platform/net/address/SocketAddress.h"
#include "platform/options/OptionParser.h"
#include "tools/trevan-monitor/OscOutput.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// These values travel through OptionParser as plain ints: kOptions casts them in and apply() casts
// them back. A new option needs an entry here, a row in kOptions, a case in apply() and a line in
// usage().
enum class Option {
    Port,
    Bind,
    Json,
    Count,
    Joystick,
    CentreAfter,
    Osc,
    OscPrefix,
    Dsu,
    Invert,
    DeadZone,
    NoAnnounce,
    Help,
    Version
};

// Each row holds the id, the long name, the short letter or 0 for none, and whether the option
// takes a value. That last field must agree with apply(), which reads found.value for exactly the
// rows marked true.
constexpr OptionParser::Option kOptions[] = {
    {int(Option::Port), "port", 'p', true},
    {int(Option::Bind), "bind", 'b', true},
    {int(Option::Json), "json", 'j', false},
    {int(Option::Count), "count", 'n', true},
    {int(Option::Joystick), "joystick", 0, false},
    {int(Option::CentreAfter), "centre-after", 0, true},
    {int(Option::Osc), "osc", 0, true},
    {int(Option::OscPrefix), "osc-prefix", 0, true},
    {int(Option::Dsu), "dsu", 0, true},
    {int(Option::Invert), "invert", 0, true},
    {int(Option::DeadZone), "deadzone", 0, true},
    {int(Option::NoAnnounce), "no-announce", 0, false},
    {int(Option::Help), "help", 'h', false},
    {int(Option::Version), "version", 'V', false},
};

// Accepts digits only, so signs, spaces and an empty text are refused, while leading zeros pass.
// max must be at least 9, or max - digit below could wrap around; the callers pass 999 or more.
std::optional<std::uint64_t> parseUnsigned(const std::string& text, std::uint64_t max)
{
    // The largest 64-bit value has 20 digits, so a longer text is refused unread.
    if (text.empty() || text.size() > 20)
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so value can neither pass max nor overflow. With max 65535 and
        // value 6553, a digit 5 gives a limit of 6553 and is taken, while a digit 6 gives 6552 and
        // is refused.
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
    // Refuses a fourth decimal rather than rounding it, and also a point with nothing after it,
    // such as "2.".
    if (fraction.size() > 3 || (dot != std::string::npos && fraction.empty()))
        return std::nullopt;
    // Padding on the right makes the digits count as thousandths: "5" becomes "500" and "05"
    // becomes "050", so "0.5" gives 500 ms and "0.05" gives 50 ms.
    fraction.resize(3, '0');
    // An empty whole part counts as zero only if there was a point: ".5" is accepted, an empty
    // text is not. The cap of 1000000 seconds keeps the sum below far from overflow.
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
        // Searching for the bracket and colon together makes the port compulsory. In "[::1]:9000"
        // the match is at index 4, which gives the host "::1" and the port text "9000".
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
        // A second colon means an IPv6 address without brackets, where the port cannot be told
        // from the last group: "::1:9000" is refused.
        if (host.find(':') != std::string::npos)
            return false;
    }
    // host may already have been overwritten when this fails, so the caller must not use it after
    // a false return. The host is only checked for being non-empty, as it may be a name to look
    // up.
    const auto p = parseUnsigned(portText, 65535);
    if (host.empty() || !p || *p == 0)
        return false;
    port = static_cast<std::uint16_t>(*p);
    return true;
}

// [ADDRESS:]PORT: a port alone, or a numeric address (IPv6 in brackets) or localhost before it.
bool parseListenAddress(const std::string& text, std::string& address, std::uint16_t& port)
{
    // Used when the text is a port alone, which keeps the server on this host unless an address is
    // given.
    std::string host = "127.0.0.1";
    std::string portText = text;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find("]:");
        if (close == std::string::npos)
            return false;
        host = text.substr(1, close - 1);
        portText = text.substr(close + 2);
    } else if (const auto colon = text.rfind(':'); colon != std::string::npos) {
        host = text.substr(0, colon);
        portText = text.substr(colon + 1);
        if (host.find(':') != std::string::npos)
            return false;
    }
    // SocketAddress::numeric looks up no names, so localhost is replaced first. It stands for the
    // IPv4 loopback alone here, unlike in --bind, where it covers IPv6 too.
    if (host == "localhost")
        host = "127.0.0.1";
    const auto p = parseUnsigned(portText, 65535);
    // The port 0 in this call is a filler, as only the form of the address is being tested. The
    // outputs are set after every check has passed, so a refused text leaves them unchanged.
    if (!p || *p == 0 || !SocketAddress::numeric(host, 0))
        return false;
    address = host;
    port = static_cast<std::uint16_t>(*p);
    return true;
}

// Axis names separated by commas ("tilt_x,touch_y"), or "all".
std::optional<std::array<bool, 4>> parseAxes(const std::string& text)
{
    std::array<bool, 4> axes{};
    if (text == "all")
        return std::array<bool, 4>{true, true, true, true};
    std::size_t start = 0;
    for (;;) {
        const auto comma = text.find(',', start);
        // For the last name comma is npos, and the huge count is clipped by substr to the end of
        // the text. "tilt_x,touch_y" is read as 0 to 6 and then from 7 to the end.
        const auto axis = AxisSettings::axisNamed(text.substr(start, comma - start));
        if (!axis)
            return std::nullopt;
        // Naming an axis twice has no further effect.
        axes[*axis] = true;
        if (comma == std::string::npos)
            return axes;
        start = comma + 1;
    }
}

// A plain decimal fraction ("0.1", ".05", "0"), no sign or exponent.
std::optional<double> parseFraction(const std::string& text)
{
    // from_chars alone would also take a minus sign, an exponent, "inf" or "nan"; limiting the
    // characters first rules those out.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos)
        return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must reach the end of the text: in "0.1.2" the conversion stops at the second
    // point, so the value is refused.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Checks only that the address is well formed; whether this host has it shows when
// MonitorListener::open() binds. That method also expands localhost into its two loopback
// addresses, which is why the name is let through.
bool isBindable(const std::string& address)
{
    if (address == "localhost")
        return true;
    return SocketAddress::numeric(address, 0).has_value();
}

// Stores one option in o, or returns false with error set. Most options given twice keep the last
// value, but --invert adds up and --deadzone overwrites only the axes it names.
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
        // Zero is refused because o.count uses it to mean no limit.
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
        // Compared in milliseconds, so "3600" is the largest value and "3600.001" is already too
        // long. Zero would leave no time between datagrams.
        if (!ms || *ms == 0 || *ms > 3600 * 1000) {
            error = OptionParser::invalidValue("time", found, "seconds, more than 0 and at most 3600");
            return false;
        }
        o.centreAfter = std::chrono::milliseconds(*ms);
        return true;
    }
    case Option::Osc:
        // Writes straight into o, possibly in part before failing; that does no harm because
        // parse() discards o on an error.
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
    case Option::Dsu:
        if (!parseListenAddress(value, o.dsuAddress, o.dsuPort)) {
            error = OptionParser::invalidValue(
                "address", found, "[ADDRESS:]PORT, a numeric address or localhost (IPv6 in brackets: [::1]:26760)");
            return false;
        }
        return true;
    case Option::Invert: {
        const auto axes = parseAxes(value);
        if (!axes) {
            error = OptionParser::invalidValue("axes", found,
                                               "tilt_x, tilt_y, touch_x, touch_y separated by commas, or all");
            return false;
        }
        // Combined with OR, so "--invert=tilt_x --invert=touch_y" inverts both axes, and repeating
        // an axis does not turn it back.
        for (std::size_t i = 0; i < axes->size(); ++i)
            o.axes.invert[i] = o.axes.invert[i] || (*axes)[i];
        return true;
    }
    case Option::DeadZone: {
        const auto equals = value.find('=');
        // Without an equals sign the whole value is the fraction and applies to every axis;
        // otherwise the axis list stands before the sign, as in "tilt_x=0.2".
        const auto axes = equals == std::string::npos ? parseAxes("all") : parseAxes(value.substr(0, equals));
        const auto zone = parseFraction(equals == std::string::npos ? value : value.substr(equals + 1));
        // Only the upper bound needs a test, since parseFraction() accepts no sign.
        if (!axes || !zone || *zone > AxisSettings::kMaximumDeadZone) {
            error = OptionParser::invalidValue("dead zone", found,
                                               "[AXES=]FRACTION, a fraction of the half range from 0 to 0.9");
            return false;
        }
        // Axes not named keep their earlier zone, so order matters: "--deadzone=0.1
        // --deadzone=tilt_x=0.2" leaves tilt_x at 0.2 and the others at 0.1, while the reverse
        // order sets all of them to 0.1.
        for (std::size_t i = 0; i < axes->size(); ++i)
            if ((*axes)[i])
                o.axes.deadZone[i] = *zone;
        return true;
    }
    case Option::NoAnnounce:
        o.announce = false;
        return true;
    // Help and version are merely recorded here; the rest of the command line is still checked and
    // can still fail.
    case Option::Help:
        o.help = true;
        return true;
    case Option::Version:
        o.version = true;
        return true;
    }
    // Every case above returns, so only an id outside the enum gets this far.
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
    // The stored values cannot show whether an option was given, because both have defaults:
    // "--centre-after=0.5" stores the same 500 ms as leaving it out. These flags keep the
    // difference for the checks after the loop.
    bool centreAfterGiven = false, oscPrefixGiven = false;
    for (const auto& found : line.found) {
        if (!apply(o, found, error))
            return std::nullopt;
        centreAfterGiven |= Option(found.id) == Option::CentreAfter;
        oscPrefixGiven |= Option(found.id) == Option::OscPrefix;
    }
    // Options that only shape a bridge mean nothing without it.
    if (centreAfterGiven && !o.joystick && o.dsuAddress.empty()) {
        error = "option '--centre-after' needs --joystick or --dsu";
        return std::nullopt;
    }
    // oscHost is non-empty exactly when --osc was accepted, because parseHostPort() refuses an
    // empty host.
    if (oscPrefixGiven && o.oscHost.empty()) {
        error = "option '--osc-prefix' needs --osc";
        return std::nullopt;
    }
    return o;
}

// The defaults and limits quoted in this text are typed by hand, not taken from the fields of
// MonitorOptions or the checks in apply(), so a change there has to be repeated here.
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
           "                    centre the joystick, and show the DSU controller as\n"
           "                    disconnected, after this long without a valid\n"
           "                    datagram (default 0.5)\n"
           "      --osc=HOST:PORT\n"
           "                    also send every valid datagram to HOST:PORT over UDP as\n"
           "                    OSC messages: PREFIX/tilt ff and PREFIX/touch ff (ratios\n"
           "                    0 to 1), PREFIX/raw iiii (0 to 65535)\n"
           "      --osc-prefix=PREFIX\n"
           "                    the OSC address prefix (default /trevan)\n"
           "      --dsu=[ADDRESS:]PORT\n"
           "                    also serve the tilt as motion over the DSU protocol, for\n"
           "                    emulators (Dolphin, Cemu): the usual port is 26760; the\n"
           "                    address is 127.0.0.1 unless given (IPv6 in brackets)\n"
           "      --invert=AXES invert these axes for the joystick, OSC and DSU: tilt_x,\n"
           "                    tilt_y, touch_x, touch_y separated by commas, or all\n"
           "      --deadzone=[AXES=]FRACTION\n"
           "                    a dead zone around the centre, as a fraction of each half\n"
           "                    of the range (0 to 0.9), on every axis or on AXES only\n"
           "      --no-announce do not announce this monitor on the local network (by\n"
           "                    default it is announced over DNS-SD as \"Trevan on HOST\",\n"
           "                    service _trevan._udp, through the Avahi daemon, so that\n"
           "                    the app lists it on its setup screen)\n"
           "  -h, --help        show this help and exit\n"
           "  -V, --version     show the version and exit\n"
           "\n"
           "On a terminal the values are shown in a live view; otherwise one line is\n"
           "printed per datagram. Either way the joystick, OSC and DSU receive only valid\n"
           "datagrams; malformed ones are counted and shown, never passed on.\n"
           "Interrupt (Ctrl-C) to stop.\n"
           "\n"
           "Exit status: 0 when done, interrupted or when the output is closed, 1 when the\n"
           "port, the joystick, the OSC destination or the DSU port cannot be opened, 2 on\n"
           "a bad command line.\n";
}
