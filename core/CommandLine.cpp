#include "core/CommandLine.h"

#include "platform/foundation/Utf8.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {
bool parseUnsigned(const std::string& text, std::uint64_t max, std::uint64_t& out)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (errno == ERANGE || *end != '\0' || v > max)
        return false;
    out = v;
    return true;
}
} // namespace

std::string CommandLine::usage()
{
    return "Usage: trevan [OPTION]...\n"
           "Turn this device's tilt and a touch pad into a UDP controller for a program on another\n"
           "computer: four control values, twenty times a second.\n"
           "\n"
           "  --headless             run without a window\n"
           "  --fullscreen           fill the display (with a window)\n"
           "  --scale S              draw the 320x480 screen S times larger (0.5 to 8)\n"
           "  --screenshot FILE      write the screen as a PNG image at the end of the run\n"
           "  --defaults FILE        the settings file\n"
           "                         (default: $XDG_CONFIG_HOME/trevan/defaults.json)\n"
           "  --accelerometer SOURCE where the tilt comes from:\n"
           "                           auto (default)   an IIO accelerometer if there is one, else\n"
           "                                            the keyboard in a window, else a device held\n"
           "                                            at the neutral orientation\n"
           "                           iio[:PATH]       a Linux IIO accelerometer\n"
           "                           gamepad          a game controller's motion sensor\n"
           "                           keyboard         simulated tilt from the arrow keys\n"
           "                           replay:FILE      one x,y,z line (in g) per sample\n"
           "                           constant:X,Y,Z   a fixed vector in g\n"
           "                           none             no samples, so nothing is sent\n"
           "  --host HOST            send to HOST (stored, as if typed on the setup screen)\n"
           "  --port PORT            send to PORT, 1 to 65535 (stored likewise)\n"
           "  --samples N            end after the N-th sample has been sent\n"
           "  --help                 show this help and exit\n"
           "  --version              show the version and exit\n";
}

CommandLine::Result CommandLine::parse(const std::vector<std::string>& arguments)
{
    Result result;
    Options& o = result.options;
    auto fail = [&](const std::string& message) {
        result.error = message;
        return result;
    };

    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string arg = arguments[i];
        std::optional<std::string> inlineValue;
        if (arg.rfind("--", 0) == 0) {
            if (auto eq = arg.find('='); eq != std::string::npos) {
                inlineValue = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
            }
        }
        auto takesValue = [&](std::string& value) -> bool {
            if (inlineValue) {
                value = *inlineValue;
                return true;
            }
            if (i + 1 >= arguments.size())
                return false;
            value = arguments[++i];
            return true;
        };
        auto flag = [&](bool& target) -> bool {
            if (inlineValue)
                return false;
            target = true;
            return true;
        };

        std::string value;
        if (arg == "--help" || arg == "-h") {
            if (!flag(o.help))
                return fail("option '--help' doesn't allow an argument");
        } else if (arg == "--version") {
            if (!flag(o.version))
                return fail("option '--version' doesn't allow an argument");
        } else if (arg == "--headless") {
            if (!flag(o.headless))
                return fail("option '--headless' doesn't allow an argument");
        } else if (arg == "--fullscreen") {
            if (!flag(o.fullscreen))
                return fail("option '--fullscreen' doesn't allow an argument");
        } else if (arg == "--scale" || arg == "--screenshot" || arg == "--defaults" || arg == "--accelerometer" ||
                   arg == "--host" || arg == "--port" || arg == "--samples") {
            if (!takesValue(value))
                return fail("option '" + arg + "' requires an argument");
            if (arg == "--scale") {
                char* end = nullptr;
                double s = std::strtod(value.c_str(), &end);
                if (value.empty() || *end != '\0' || !std::isfinite(s) || s < 0.5 || s > 8)
                    return fail("invalid scale '" + value + "': give a number from 0.5 to 8");
                o.scale = s;
            } else if (arg == "--screenshot") {
                if (value.empty())
                    return fail("option '--screenshot' needs a file name");
                o.screenshot = value;
            } else if (arg == "--defaults") {
                if (value.empty())
                    return fail("option '--defaults' needs a file name");
                o.defaultsFile = value;
            } else if (arg == "--accelerometer") {
                o.accelerometer = value;
            } else if (arg == "--host") {
                // The host is stored as text, and a name on the network is never anything else.
                if (!isValidUtf8(value))
                    return fail("invalid host '" + printableText(value) + "': not valid UTF-8 text");
                o.host = value;
            } else if (arg == "--port") {
                std::uint64_t p;
                if (!parseUnsigned(value, 65535, p) || p == 0)
                    return fail("invalid port '" + value + "': give a number from 1 to 65535");
                o.port = static_cast<std::uint32_t>(p);
            } else {
                std::uint64_t n;
                if (!parseUnsigned(value, UINT64_MAX, n) || n == 0)
                    return fail("invalid sample count '" + value + "': give a whole number of at least 1");
                o.samples = n;
            }
        } else if (arg.rfind("-", 0) == 0) {
            return fail("unrecognized option '" + arguments[i] + "'");
        } else {
            return fail("unexpected argument '" + arg + "'");
        }
    }
    return result;
}
