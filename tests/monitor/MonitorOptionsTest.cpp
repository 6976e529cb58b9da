#include "tools/trevan-monitor/MonitorOptions.h"

#include <gtest/gtest.h>

namespace {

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

    auto b = parse({"--port=65535", "--bind=127.0.0.1", "--count=18446744073709551615"});
    ASSERT_TRUE(b);
    EXPECT_EQ(b->port, 65535);
    EXPECT_EQ(b->bindAddress, "127.0.0.1");
    EXPECT_EQ(b->count, 18446744073709551615u);

    auto c = parse({"-jn", "2", "-p1", "-b", "localhost"});
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->json);
    EXPECT_EQ(c->count, 2u);
    EXPECT_EQ(c->port, 1);
    EXPECT_EQ(c->bindAddress, "localhost");

    EXPECT_TRUE(parse({"--help"})->help);
    EXPECT_TRUE(parse({"-V"})->version);
}

TEST(MonitorOptions, BadCommandLinesSayWhatIsWrong)
{
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    const Case cases[] = {
        {{"--prot", "1"}, "unknown option '--prot'"},
        {{"-x"}, "unknown option '-x'"},
        {{"extra"}, "unexpected argument 'extra'"},
        {{"--", "--json"}, "unexpected argument '--'"},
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
        {{"--bind", "127.0.0.1:5"},
         "invalid address '127.0.0.1:5' for --bind: expected a numeric IPv4 or IPv6 address, or localhost"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parse(c.args, &error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

} // namespace
