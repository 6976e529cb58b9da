/*
 * Feeds command lines to the monitor's option parser and checks the fields it fills in or the
 * exact error text it gives. The calls go through the local parse helper, which lets a test leave
 * out the error string when just the result matters. Accepted command lines come first: defaults,
 * spellings, abbreviations, limits and axis settings. A table then pairs refused ones with the
 * whole expected message, so rewording a message in the parser means changing the table or its
 * helpers too.
 */
#include "tools/trevan-monitor/MonitorOptions.h"

#include <gtest/gtest.h>

namespace {

// Copies the error out whether or not the parse succeeded, so a caller that passes errorOut gets
// this call's text and not what its string held before.
std::optional<MonitorOptions> parse(std::vector<std::string> args, std::string* errorOut = nullptr)
{
    std::string error;
    auto o = MonitorOptions::parse(args, error);
    if (errorOut)
        *errorOut = error;
    return o;
}

TEST(MonitorOptions, DefaultsListenOnEveryAddressAtTheControlPort)
{
    auto o = parse({});
    ASSERT_TRUE(o);
    EXPECT_EQ(o->port, 56244);
    EXPECT_TRUE(o->bindAddress.empty());
    EXPECT_FALSE(o->json);
    // A count of 0 cannot be asked for, since "--count 0" is refused in the table below, so here
    // it can stand for an option that was not given.
    EXPECT_EQ(o->count, 0u);
}

TEST(MonitorOptions, AcceptsLongShortAndAttachedForms)
{
    auto a = parse({"--port", "4464", "--bind", "::1", "--json", "--count", "3"});
    ASSERT_TRUE(a);
    EXPECT_EQ(a->port, 4464);
    EXPECT_EQ(a->bindAddress, "::1");
    EXPECT_TRUE(a->json);
    EXPECT_EQ(a->count, 3u);

    // Both numbers are the largest accepted: 65535 is the top 16-bit port and 18446744073709551615
    // is 2^64 - 1. The table below has the next value up for each, and both are refused.
    auto b = parse({"--port=65535", "--bind=127.0.0.1", "--count=18446744073709551615"});
    ASSERT_TRUE(b);
    EXPECT_EQ(b->port, 65535);
    EXPECT_EQ(b->bindAddress, "127.0.0.1");
    EXPECT_EQ(b->count, 18446744073709551615u);

    // In "-jn" the j takes no value, so n is read as a second option from the same word and takes
    // its value, 2, from the next argument. In "-p1" the value is attached.
    auto c = parse({"-jn", "2", "-p1", "-b", "localhost"});
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->json);
    EXPECT_EQ(c->count, 2u);
    EXPECT_EQ(c->port, 1);
    EXPECT_EQ(c->bindAddress, "localhost");

    // Seconds become whole milliseconds, 2.25 to 2250, and the brackets around the IPv6 host are
    // taken off before it is stored.
    auto d = parse({"--joystick", "--centre-after", "2.25", "--osc", "[::1]:9000", "--osc-prefix=/pad/1"});
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->joystick);
    EXPECT_EQ(d->centreAfter, std::chrono::milliseconds(2250));
    EXPECT_EQ(d->oscHost, "::1");
    EXPECT_EQ(d->oscPort, 9000);
    EXPECT_EQ(d->oscPrefix, "/pad/1");

    // A fraction may start with the point, so .05 is 50 ms, although "1." with nothing after the
    // point is refused below. The prefix was not given and keeps its default.
    auto e = parse({"--osc=synth.local:57120", "--joystick", "--centre-after=.05"});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->oscHost, "synth.local");
    EXPECT_EQ(e->oscPort, 57120);
    EXPECT_EQ(e->oscPrefix, "/trevan");
    EXPECT_EQ(e->centreAfter, std::chrono::milliseconds(50));
    // The first command line named none of these options, so its result still shows their
    // defaults.
    EXPECT_FALSE(a->joystick);
    EXPECT_TRUE(a->oscHost.empty());
    EXPECT_EQ(a->centreAfter, std::chrono::milliseconds(500));

    // Unambiguous abbreviations of the long names, as everywhere with getopt_long.
    auto f = parse({"--po", "9", "--js", "--osc-p=/x", "--osc", "h:1"});
    // "--osc" is an exact name and wins although "--osc-prefix" starts with it too. The shorter
    // "--o" fits both and is refused as ambiguous in the table below.
    ASSERT_TRUE(f);
    EXPECT_EQ(f->port, 9);
    EXPECT_TRUE(f->json);
    EXPECT_EQ(f->oscPrefix, "/x");
    // "--" as the value of an option is that value, not the end of the options.
    std::string error;
    EXPECT_FALSE(parse({"-p", "--"}, &error));
    // The message names the option as it was typed, -p and not --port.
    EXPECT_EQ(error, "invalid port '--' for -p: expected a number from 1 to 65535");

    EXPECT_TRUE(parse({"--help"})->help);
    EXPECT_TRUE(parse({"-V"})->version);
}

TEST(MonitorOptions, DsuServerAndAxisSettings)
{
    // Repeated options add up. The second --invert names tilt_y again, which leaves it inverted
    // rather than switching it back, and "touch-x" is accepted for touch_x. The first --deadzone
    // sets all four axes to 0.1, then the second replaces touch_y alone. --centre-after is allowed
    // here without --joystick because --dsu is present.
    auto a = parse({"--dsu", "26760", "--invert", "tilt_y", "--invert=touch-x,tilt_y", "--deadzone", "0.1",
                    "--deadzone", "touch_y=.25", "--centre-after", "1"});
    ASSERT_TRUE(a);
    EXPECT_EQ(a->dsuAddress, "127.0.0.1");
    EXPECT_EQ(a->dsuPort, 26760);
    // The arrays run in the order tilt_x, tilt_y, touch_x, touch_y.
    EXPECT_EQ(a->axes.invert, (std::array<bool, 4>{false, true, true, false}));
    EXPECT_EQ(a->axes.deadZone, (std::array<double, 4>{0.1, 0.1, 0.1, 0.25}));
    EXPECT_EQ(a->centreAfter, std::chrono::milliseconds(1000));

    auto b = parse({"--dsu=[::1]:9999", "--invert=all"});
    ASSERT_TRUE(b);
    EXPECT_EQ(b->dsuAddress, "::1");
    EXPECT_EQ(b->dsuPort, 9999);
    EXPECT_EQ(b->axes.invert, (std::array<bool, 4>{true, true, true, true}));

    // The word localhost is stored as the numeric IPv4 loopback, the same address a bare port
    // gets. The dead zone limit of 0.9 is itself allowed.
    auto c = parse({"--dsu=localhost:1", "--deadzone=0.9"});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->dsuAddress, "127.0.0.1");
    EXPECT_EQ(c->axes.deadZone[0], 0.9);
    EXPECT_TRUE(parse({})->dsuAddress.empty());
    EXPECT_FALSE(parse({})->axes.active());
}

// The expected messages for --dsu, --invert and --deadzone are built by these helpers, so that
// their table rows hold little more than the rejected value.
std::string kDsuError(const std::string& value)
{
    return "invalid address '" + value +
           "' for --dsu: expected [ADDRESS:]PORT, a numeric address or localhost (IPv6 in brackets: [::1]:26760)";
}
std::string kAxesError(const std::string& value)
{
    return "invalid axes '" + value +
           "' for --invert: expected tilt_x, tilt_y, touch_x, touch_y separated by commas, or all";
}
std::string kDeadZoneError(const std::string& value)
{
    return "invalid dead zone '" + value +
           "' for --deadzone: expected [AXES=]FRACTION, a fraction of the half range from 0 to 0.9";
}

TEST(MonitorOptions, BadCommandLinesSayWhatIsWrong)
{
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // The first mistake from the left is the one reported: with "extra" before "--port 0" the
    // message is about the argument, not the port. The rule that one option needs another is
    // different, since "--centre-after 0" may come before the --joystick it depends on and still
    // fails for its time alone.
    const Case cases[] = {
        {{"--prot", "1"}, "unknown option '--prot'"},
        {{"-x"}, "unknown option '-x'"},
        {{"extra"}, "unexpected argument 'extra'"},
        {{"--", "--json"}, "unexpected argument '--'"},
        {{"--json", "--"}, "unexpected argument '--'"},
        {{"-j", "-"}, "unexpected argument '-'"},
        {{"--json", "extra", "--port", "0"}, "unexpected argument 'extra'"},
        {{"--o", "h:1"}, "option '--o' is ambiguous: --osc, --osc-prefix"},
        {{"--c=1"}, "option '--c' is ambiguous: --count, --centre-after"},
        {{"-jx"}, "unknown option '-x'"},
        {{"--bind"}, "option '--bind' needs a value"},
        {{"-jb"}, "option '-b' needs a value"},
        {{"--help=me"}, "option '--help' takes no value"},
        {{"--port"}, "option '--port' needs a value"},
        {{"-n"}, "option '-n' needs a value"},
        {{"--json=yes"}, "option '--json' takes no value"},
        {{"--port", "0"}, "invalid port '0' for --port: expected a number from 1 to 65535"},
        {{"--port", "65536"}, "invalid port '65536' for --port: expected a number from 1 to 65535"},
        {{"--port=-1"}, "invalid port '-1' for --port: expected a number from 1 to 65535"},
        {{"-p", "12ab"}, "invalid port '12ab' for -p: expected a number from 1 to 65535"},
        {{"--port="}, "invalid port '' for --port: expected a number from 1 to 65535"},
        {{"--port", "99999999999999999999999"},
         "invalid port '99999999999999999999999' for --port: expected a number from 1 to 65535"},
        {{"--count", "0"}, "invalid count '0' for --count: expected a positive whole number"},
        {{"--count", "18446744073709551616"},
         "invalid count '18446744073709551616' for --count: expected a positive whole number"},
        {{"--count", " 3"}, "invalid count ' 3' for --count: expected a positive whole number"},
        {{"--bind", "example.com"},
         "invalid address 'example.com' for --bind: expected a numeric IPv4 or IPv6 address, or localhost"},
        {{"--centre-after", "0", "--joystick"},
         "invalid time '0' for --centre-after: expected seconds, more than 0 and at most 3600"},
        {{"--centre-after", "0.0001", "--joystick"},
         "invalid time '0.0001' for --centre-after: expected seconds, more than 0 and at most 3600"},
        {{"--centre-after", "3600.001", "--joystick"},
         "invalid time '3600.001' for --centre-after: expected seconds, more than 0 and at most 3600"},
        {{"--centre-after", "1.", "--joystick"},
         "invalid time '1.' for --centre-after: expected seconds, more than 0 and at most 3600"},
        {{"--centre-after", "1s", "--joystick"},
         "invalid time '1s' for --centre-after: expected seconds, more than 0 and at most 3600"},
        {{"--centre-after", "1"}, "option '--centre-after' needs --joystick or --dsu"},
        {{"--dsu"}, "option '--dsu' needs a value"},
        {{"--dsu", "0"}, kDsuError("0")},
        {{"--dsu", "65536"}, kDsuError("65536")},
        {{"--dsu", "example.com:26760"}, kDsuError("example.com:26760")},
        {{"--dsu", "::1:26760"}, kDsuError("::1:26760")},
        {{"--dsu", "127.0.0.1:"}, kDsuError("127.0.0.1:")},
        {{"--invert", "tilt"}, kAxesError("tilt")},
        {{"--invert", "tilt_x,"}, kAxesError("tilt_x,")},
        {{"--invert", ""}, kAxesError("")},
        {{"--deadzone", "0.95"}, kDeadZoneError("0.95")},
        {{"--deadzone", "-0.1"}, kDeadZoneError("-0.1")},
        {{"--deadzone", "1e-1"}, kDeadZoneError("1e-1")},
        {{"--deadzone", "tilt_z=0.1"}, kDeadZoneError("tilt_z=0.1")},
        {{"--deadzone", "tilt_x="}, kDeadZoneError("tilt_x=")},
        {{"--osc-prefix", "/x"}, "option '--osc-prefix' needs --osc"},
        {{"--joystick=yes"}, "option '--joystick' takes no value"},
        {{"--osc", "9000"},
         "invalid destination '9000' for --osc: expected HOST:PORT (an IPv6 address in brackets: [::1]:9000)"},
        {{"--osc", ":9000"},
         "invalid destination ':9000' for --osc: expected HOST:PORT (an IPv6 address in brackets: [::1]:9000)"},
        {{"--osc", "host:0"},
         "invalid destination 'host:0' for --osc: expected HOST:PORT (an IPv6 address in brackets: [::1]:9000)"},
        {{"--osc", "host:65536"},
         "invalid destination 'host:65536' for --osc: expected HOST:PORT (an IPv6 address in brackets: [::1]:9000)"},
        {{"--osc", "::1:9000"},
         "invalid destination '::1:9000' for --osc: expected HOST:PORT (an IPv6 address in brackets: [::1]:9000)"},
        {{"--osc", "[::1]9000"},
         "invalid destination '[::1]9000' for --osc: expected HOST:PORT (an IPv6 address in brackets: [::1]:9000)"},
        {{"--osc", "h:1", "--osc-prefix", "trevan"},
         "invalid OSC prefix 'trevan' for --osc-prefix: expected an address such as /trevan (no spaces or any of "
         "#*,?[]{})"},
        {{"--bind", "127.0.0.1:5"},
         "invalid address '127.0.0.1:5' for --bind: expected a numeric IPv4 or IPv6 address, or localhost"},
    };
    for (const auto& c : cases) {
        std::string error;
        // The expected message doubles as the label of a failure, which tells the rows apart when
        // a bad command line is accepted.
        EXPECT_FALSE(parse(c.args, &error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

} // namespace
