/*
 * Checks what the monitor announces over DNS-SD: a name made from the host name, and a port and
 * text entries made from the options. parsed() runs argument lists through the real option parser,
 * so its defaults are tested along the way. serviceFor() returns a service or nothing, and in the
 * latter case puts the reason in its second argument.
 */
#include "tools/trevan-monitor/Announcer.h"
#include "tools/trevan-monitor/MonitorOptions.h"

#include <gtest/gtest.h>

namespace {

MonitorOptions parsed(const std::vector<std::string>& args)
{
    std::string error;
    auto o = MonitorOptions::parse(args, error);
    // This check does not stop the test, so the next line falls back to default options and never
    // dereferences an empty result.
    EXPECT_TRUE(o) << error;
    return o ? *o : MonitorOptions{};
}

} // namespace

TEST(Announcer, TheServiceIsNamedAfterTheComputerWithinTheSizeDnsSdAllows)
{
    struct Case {
        std::string host;
        std::string name;
    };
    const std::string longHost(80, 'h');
    // "Trevan on " is 10 bytes; 53 more of a host name fill the 63.
    const std::string umlauts = std::string(52, 'x') + "\xC3\xA4\xC3\xA4"; // a 2-byte letter across byte 63
    // A host name is cut at its first dot, and an empty one gets a fixed phrase. The umlaut case
    // ends at 10 + 52 = 62 bytes, because the next letter would need bytes 63 and 64.
    const Case cases[] = {
        {"desk", "Trevan on desk"},
        {"desk.example.org", "Trevan on desk"},
        {"", "Trevan on this computer"},
        {longHost, "Trevan on " + std::string(53, 'h')},
        {umlauts, "Trevan on " + std::string(52, 'x')}, // cut before the letter, not inside it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        const auto name = Announcer::serviceName(c.host);
        EXPECT_EQ(name, c.name);
        EXPECT_LE(name.size(), 63u);
    }
}

TEST(Announcer, TheOptionsDecideWhatIsAnnouncedAndWhetherAtAll)
{
    std::string why;
    auto s = Announcer::serviceFor(parsed({"--port", "7000", "--joystick", "--osc", "127.0.0.1:9000"}), why);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->port, 7000);
    // The rest of the name depends on the machine running the test. Searching backwards from
    // position 0 can match only at the start.
    EXPECT_EQ(s->name.rfind("Trevan on ", 0), 0u);
    EXPECT_EQ(s->txt, (std::vector<std::string>{"txtvers=1", std::string("version=") + TREVAN_VERSION,
                                                "bridges=joystick,osc"}));
    s = Announcer::serviceFor(parsed({}), why);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->port, MonitorOptions::kDefaultPort);
    EXPECT_EQ(s->txt.back(), "bridges=none");
    EXPECT_TRUE(Announcer::serviceFor(parsed({"--bind", "192.0.2.1"}), why));

    // Nobody else can reach a loopback address: nothing to announce, and the line says why.
    for (const char* loopback : {"127.0.0.1", "127.1.2.3", "::1", "localhost", "::ffff:127.0.0.1"}) {
        SCOPED_TRACE(loopback);
        // Cleared so that the reason left by the previous address cannot satisfy the check below.
        why.clear();
        EXPECT_FALSE(Announcer::serviceFor(parsed({"--bind", loopback}), why));
        EXPECT_NE(why.find("loopback"), std::string::npos);
    }

    EXPECT_TRUE(parsed({}).announce);
    EXPECT_FALSE(parsed({"--no-announce"}).announce);
    std::string error;
    // The switch takes no value, so giving it one is a parse error.
    EXPECT_FALSE(MonitorOptions::parse({"--no-announce=yes"}, error));
}
