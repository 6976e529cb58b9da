/*
 * Turns the argument list into checked Options. OptionParser matches the arguments against
 * kOptions, then parse() converts and range-checks the values in turn, stopping at the first bad
 * one with a message in error. Help and version are only flagged, for the caller to act on.
 * usage() is separate text, kept in step with the table by hand.
 */
#include "core/CommandLine.h"

#include "platform/foundation/Utf8.h"
#include "platform/options/OptionParser.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {
// The numbers link kOptions to the switch in parse(). Rows name their id, so the two orders need
// not agree: Help stands before Rate in the table.
enum class Option {
    Headless,
    Fullscreen,
    Scale,
    Screenshot,
    Defaults,
    Accelerometer,
    Host,
    Port,
    Samples,
    Rate,
    WindowSystem,
    Help,
    Version
};

// Each row gives the id, the long name, the short letter or 0, and whether a value follows. A new
// option needs a row here, an enumerator, a case in parse() and its lines in usage().
constexpr OptionParser::Option kOptions[] = {
    {int(Option::Headless), "headless", 0, false},
    {int(Option::Fullscreen), "fullscreen", 0, false},
    {int(Option::Scale), "scale", 0, true},
    {int(Option::Screenshot), "screenshot", 0, true},
    {int(Option::Defaults), "defaults", 0, true},
    {int(Option::Accelerometer), "accelerometer", 0, true},
    {int(Option::Host), "host", 0, true},
    {int(Option::Port), "port", 0, true},
    {int(Option::Samples), "samples", 0, true},
    {int(Option::Help), "help", 'h', false},
    {int(Option::Rate), "rate", 0, true},
    {int(Option::WindowSystem), "window-system", 0, true},
    {int(Option::Version), "version", 0, false},
};

bool parseUnsigned(const std::string& text, std::uint64_t max, std::uint64_t& out)
{
    // strtoull alone would accept leading spaces and signs, turning "-1" into
    // 18446744073709551615, so only digits get through.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // strtoull sets errno on overflow but does not clear it on success; a stale ERANGE would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (errno == ERANGE || *end != '\0' || v > max)
        return false;
    out = v;
    return true;
}
} // namespace

// The source forms are inserted as they stand, so the text must end with a newline or --host would
// join its last line.
std::string CommandLine::usage(const std::string& accelerometerSources)
{
    return "Usage: trevan [OPTION]...\n"
           "Turn this device's tilt and a touch pad into a UDP controller for a program on another\n"
           "computer: four control values, twenty times a second.\n"
           "\n"
           "  --headless             run without a window\n"
           "  --fullscreen           fill the display (with a window)\n"
           "  --scale S              draw the 320x480 screen S times larger (0.5 to 8)\n"
           "  --window-system WS     the window's display: auto (default: Wayland when\n"
           "                         WAYLAND_DISPLAY is set, else X11), wayland or x11\n"
           "  --screenshot FILE      write the screen as a PNG image at the end of the run\n"
           "  --defaults FILE        the settings file\n"
           "                         (default: $XDG_CONFIG_HOME/trevan/defaults.json)\n"
           "  --accelerometer SOURCE where the tilt comes from:\n" +
           accelerometerSources +
           "  --host HOST            send to HOST (stored, as if typed on the setup screen);\n"
           "                         auto: to the first trevan-monitor announced on the local\n"
           "                         network (DNS-SD, _trevan._udp), followed if it moves\n"
           "  --port PORT            send to PORT, 1 to 65535 (stored likewise)\n"
           "  --samples N            end after the N-th sample has been sent\n"
           "  --rate HZ              samples and datagrams per second, 1 to 250 (default 20;\n"
           "                         stored likewise); the tilt responds as fast at any rate\n"
           "  -h, --help             show this help and exit\n"
           "  --version              show the version and exit\n";
}

// On an error the options may be partly filled, so error must be tested first. An option found
// twice keeps its later value.
CommandLine::Result CommandLine::parse(const std::vector<std::string>& arguments)
{
    Result result;
    const auto line = OptionParser::parse(kOptions, arguments);
    if (!line.error.empty()) {
        result.error = line.error;
        return result;
    }
    Options& o = result.options;
    for (const auto& found : line.found) {
        const std::string& value = found.value;
        switch (Option(found.id)) {
        case Option::Help:
            o.help = true;
            break;
        case Option::Version:
            o.version = true;
            break;
        case Option::Headless:
            o.headless = true;
            break;
        case Option::Fullscreen:
            o.fullscreen = true;
            break;
        case Option::Scale: {
            char* end = nullptr;
            const double scale = std::strtod(value.c_str(), &end);
            // Empty text needs its own test, since strtod then stops at the terminator as if all
            // were read. strtod also accepts "nan", which passes both range comparisons, so
            // isfinite has to catch it.
            if (value.empty() || *end != '\0' || !std::isfinite(scale) || scale < 0.5 || scale > 8) {
                result.error = OptionParser::invalidValue("scale", found, "a number from 0.5 to 8");
                return result;
            }
            o.scale = scale;
            break;
        }
        case Option::Screenshot:
        case Option::Defaults:
            if (value.empty()) {
                result.error = OptionParser::invalidValue("file name", found, "the name of a file");
                return result;
            }
            (Option(found.id) == Option::Screenshot ? o.screenshot : o.defaultsFile) = value;
            break;
        case Option::Accelerometer:
            // Taken unchecked, so an unknown source is no error here.
            o.accelerometer = value;
            break;
        case Option::WindowSystem:
            if (value != "auto" && value != "wayland" && value != "x11") {
                result.error = OptionParser::invalidValue("window system", found, "auto, wayland or x11");
                return result;
            }
            o.windowSystem = value;
            break;
        case Option::Host:
            // The host is stored as text, and a name on the network is never anything else.
            if (!isValidUtf8(value)) {
                result.error = "invalid host '" + printableText(value) + "': not valid UTF-8 text";
                return result;
            }
            // auto is stored like any other name; parse() gives it no special meaning.
            o.host = value;
            break;
        case Option::Port: {
            std::uint64_t port;
            // The parser has only an upper limit, so zero is excluded here. port is read only
            // after success, when it has been written.
            if (!parseUnsigned(value, 65535, port) || port == 0) {
                result.error = OptionParser::invalidValue("port", found, "a number from 1 to 65535");
                return result;
            }
            o.port = static_cast<std::uint32_t>(port);
            break;
        }
        case Option::Samples: {
            std::uint64_t n;
            // The limit is the type's own: 18446744073709551615 passes, one more overflows and is
            // refused.
            if (!parseUnsigned(value, UINT64_MAX, n) || n == 0) {
                result.error = OptionParser::invalidValue("sample count", found, "a positive whole number");
                return result;
            }
            o.samples = n;
            break;
        }
        case Option::Rate: {
            std::uint64_t hz;
            // Zero must not pass: the sample interval is 1 divided by the rate.
            if (!parseUnsigned(value, 250, hz) || hz == 0) {
                result.error = OptionParser::invalidValue("rate", found, "a whole number of hertz from 1 to 250");
                return result;
            }
            o.rate = static_cast<std::uint32_t>(hz);
            break;
        }
        }
    }
    return result;
}
