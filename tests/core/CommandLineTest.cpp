/*
 * Parses argument lists and compares either the options they fill in or the exact error text. The
 * good lines cover values given after a space or an equals sign, shortened names and defaults; the
 * bad ones sit mostly just outside an allowed range or form.
 */
#include "core/CommandLine.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLine, ReadsEveryOptionInBothForms)
{
    // The sample count is 2^64 - 1, the largest that 64 bits hold. The host "::1" shows that
    // colons in a value are left alone.
    const auto a = CommandLine::parse({"--headless", "--scale", "2.5", "--screenshot=shot.png", "--defaults", "d.json",
                                       "--accelerometer=constant:0,0,-1", "--host", "::1", "--port=4464", "--samples",
                                       "18446744073709551615"});
    ASSERT_EQ(a.error, "");
    EXPECT_TRUE(a.options.headless);
    EXPECT_FALSE(a.options.fullscreen);
    EXPECT_EQ(a.options.scale, 2.5);
    EXPECT_EQ(a.options.screenshot, "shot.png");
    EXPECT_EQ(a.options.defaultsFile, "d.json");
    EXPECT_EQ(a.options.accelerometer, "constant:0,0,-1");
    EXPECT_EQ(a.options.host, "::1");
    EXPECT_EQ(a.options.port, 4464u);
    EXPECT_EQ(a.options.samples, 18446744073709551615u);

    // "--full" is accepted because it is the start of just one option name. Options left out keep
    // their defaults, and the port stays unset and not 0, so the app can tell that none was given.
    const auto b = CommandLine::parse({"--full", "--host=", "-h", "--version"});
    ASSERT_EQ(b.error, "");
    EXPECT_TRUE(b.options.fullscreen);
    EXPECT_EQ(b.options.host, ""); // given, and empty: the app refuses to send to it
    EXPECT_TRUE(b.options.help);
    EXPECT_TRUE(b.options.version);
    EXPECT_EQ(b.options.accelerometer, "auto");
    EXPECT_EQ(b.options.windowSystem, "auto");
    EXPECT_FALSE(b.options.port);

    for (const char* ws : {"wayland", "x11", "auto"})
        EXPECT_EQ(CommandLine::parse({"--window-system", ws}).options.windowSystem, ws);
}

TEST(CommandLine, BadLinesSayWhatIsWrong)
{
    // "--h" fails although "-h" works, since three long names begin with it. Port 65536 and the
    // count 2^64 are each one past the largest accepted value. "nan" parses as a floating-point
    // number, so the scale has to be refused by its range. Names of window systems are
    // case-sensitive.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--prot", "1"}, "unknown option '--prot'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--h"}, "option '--h' is ambiguous: --headless, --host, --help"},
        {{"file"}, "unexpected argument 'file'"},
        {{"--headless", "--"}, "unexpected argument '--'"},
        {{"--port"}, "option '--port' needs a value"},
        {{"--headless=yes"}, "option '--headless' takes no value"},
        {{"--port", "0"}, "invalid port '0' for --port: expected a number from 1 to 65535"},
        {{"--port=65536"}, "invalid port '65536' for --port: expected a number from 1 to 65535"},
        {{"--port", "+1"}, "invalid port '+1' for --port: expected a number from 1 to 65535"},
        {{"--scale", "0.4"}, "invalid scale '0.4' for --scale: expected a number from 0.5 to 8"},
        {{"--scale=nan"}, "invalid scale 'nan' for --scale: expected a number from 0.5 to 8"},
        {{"--scale", "2x"}, "invalid scale '2x' for --scale: expected a number from 0.5 to 8"},
        {{"--samples", "0"}, "invalid sample count '0' for --samples: expected a positive whole number"},
        {{"--samples", "18446744073709551616"},
         "invalid sample count '18446744073709551616' for --samples: expected a positive whole number"},
        {{"--screenshot="}, "invalid file name '' for --screenshot: expected the name of a file"},
        {{"--defaults", ""}, "invalid file name '' for --defaults: expected the name of a file"},
        {{"--window-system=X11"}, "invalid window system 'X11' for --window-system: expected auto, wayland or x11"},
    };
    for (const auto& [args, message] : cases)
        EXPECT_EQ(CommandLine::parse(args).error, message);
}

} // namespace
