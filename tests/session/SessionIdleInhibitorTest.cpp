#include "platform/session/SessionIdleInhibitor.h"
#include "tests/session/PrivateSessionBus.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace testsupport;
using Service = SessionIdleInhibitor::Service;

namespace {

class SessionIdleInhibitorTest : public ::testing::Test {
protected:
    SessionIdleInhibitorTest()
    {
        PlatformContext::Options options;
        options.defaultsFile = dir / "defaults.json";
        context = std::make_unique<PlatformContext>(options);
        context->log().setSink([this](const std::string& m) { logLines.push_back(m); });
    }

    std::unique_ptr<SessionIdleInhibitor> makeInhibitor()
    {
        return std::make_unique<SessionIdleInhibitor>(context->runLoop(),
                                                      SessionIdleInhibitor::Options{"app.example.Test", "Testing"});
    }
    bool runUntil(const std::function<bool()>& pred)
    {
        return context->runLoop().runUntil(pred, std::chrono::seconds(10));
    }
    static bool hasLine(const std::vector<std::string>& lines, const std::string& prefix)
    {
        return std::any_of(lines.begin(), lines.end(), [&](const auto& l) { return l.rfind(prefix, 0) == 0; });
    }
    // The value after "key=" in the first recorded line that starts with prefix.
    std::string recorded(PrivateSessionBus& bus, const std::string& prefix, const std::string& key)
    {
        for (const auto& line : bus.records())
            if (line.rfind(prefix, 0) == 0) {
                auto at = line.find(key + "=");
                return at == std::string::npos
                           ? ""
                           : line.substr(at + key.size() + 1, line.find(' ', at) - at - key.size() - 1);
            }
        return "";
    }

    TempDir dir;
    std::unique_ptr<PlatformContext> context;
    std::vector<std::string> logLines;
};

// The first service that answers is used, in the order portal, GNOME, screen saver; what it
// gives is given back when the screen may sleep again, and again at the end of the run.
TEST_F(SessionIdleInhibitorTest, UsesTheFirstServiceOfferedAndReleasesIt)
{
    struct Case {
        std::string offer;
        Service expected;
        std::string inhibit; // the record of the request
        std::string release; // the record of its release
        std::string key;     // what ties the release to the request
    } cases[] = {
        {"portal,gnome,screensaver", Service::Portal, "portal Inhibit flags=8", "portal Close", "handle"},
        {"gnome,screensaver", Service::SessionManager, "gnome Inhibit flags=8", "gnome Uninhibit", "cookie"},
        {"screensaver", Service::ScreenSaver, "screensaver Inhibit", "screensaver UnInhibit", "cookie"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offer);
        TempDir busDir;
        PrivateSessionBus bus((busDir / "calls").string());
        ASSERT_TRUE(bus.ok()) << "dbus-daemon did not start";
        ASSERT_TRUE(bus.startServices(c.offer));

        auto inhibitor = makeInhibitor();
        inhibitor->setInhibited(true);
        ASSERT_TRUE(runUntil([&] { return inhibitor->heldBy() != Service::None; }));
        EXPECT_EQ(inhibitor->heldBy(), c.expected);
        auto calls = bus.records();
        ASSERT_EQ(calls.size(), 1u) << ::testing::PrintToString(calls);
        EXPECT_EQ(calls[0].rfind(c.inhibit, 0), 0u) << calls[0];

        inhibitor->setInhibited(false);
        EXPECT_EQ(inhibitor->heldBy(), Service::None);
        ASSERT_TRUE(runUntil([&] { return hasLine(bus.records(), c.release); }));
        EXPECT_EQ(recorded(bus, c.release, c.key), recorded(bus, c.inhibit, c.key));

        // Asked again, then the end of the run: the second request is released too.
        inhibitor->setInhibited(true);
        ASSERT_TRUE(runUntil([&] { return inhibitor->heldBy() == c.expected; }));
        inhibitor.reset();
        ASSERT_TRUE(bus.waitForRecords(4));
        calls = bus.records();
        ASSERT_EQ(calls.size(), 4u) << ::testing::PrintToString(calls);
        EXPECT_EQ(calls[3].rfind(c.release, 0), 0u) << calls[3];
        EXPECT_NE(calls[3], calls[1]) << "the second release names the first request";
    }
}

// A request that is under way when the screen may sleep again is released when its answer
// comes: nothing stays held.
TEST_F(SessionIdleInhibitorTest, ReleasesARequestAnsweredAfterItWasWithdrawn)
{
    PrivateSessionBus bus((dir / "calls").string());
    ASSERT_TRUE(bus.ok());
    ASSERT_TRUE(bus.startServices("portal"));
    auto inhibitor = makeInhibitor();
    inhibitor->setInhibited(true);
    inhibitor->setInhibited(false);
    ASSERT_TRUE(runUntil([&] { return hasLine(bus.records(), "portal Close"); }));
    EXPECT_EQ(inhibitor->heldBy(), Service::None);
    EXPECT_FALSE(inhibitor->isPending());
    EXPECT_EQ(recorded(bus, "portal Close", "handle"), recorded(bus, "portal Inhibit", "handle"));
}

// Without a bus, or with nobody on it who keeps the screen on, the log says so once and
// the loop goes on.
TEST_F(SessionIdleInhibitorTest, SaysOnceWhenNothingCanKeepTheScreenOn)
{
    {
        PrivateSessionBus bus((dir / "calls").string());
        ASSERT_TRUE(bus.ok());
        auto inhibitor = makeInhibitor();
        inhibitor->setInhibited(true);
        ASSERT_TRUE(runUntil([&] { return !inhibitor->isPending(); }));
        EXPECT_EQ(inhibitor->heldBy(), Service::None);
        ASSERT_EQ(logLines.size(), 1u);
        for (const char* name :
             {"org.freedesktop.portal.Inhibit", "org.gnome.SessionManager", "org.freedesktop.ScreenSaver"})
            EXPECT_NE(logLines[0].find(name), std::string::npos) << logLines[0];
        EXPECT_NE(logLines[0].find("may dim"), std::string::npos) << logLines[0];
    }
    logLines.clear();
    {
        TempDir none;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (none / "no-bus").string()).c_str(), 1);
        auto inhibitor = makeInhibitor();
        inhibitor->setInhibited(true);
        inhibitor->setInhibited(false);
        inhibitor->setInhibited(true);
        context->runLoop().runOnce(std::chrono::milliseconds(0));
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ASSERT_EQ(logLines.size(), 1u);
        EXPECT_NE(logLines[0].find("no session bus"), std::string::npos) << logLines[0];
    }
}

// A service that never answers holds up nothing: the loop's timers keep firing while the
// request waits.
TEST_F(SessionIdleInhibitorTest, AServiceThatNeverAnswersDoesNotHoldTheLoop)
{
    PrivateSessionBus bus((dir / "calls").string());
    ASSERT_TRUE(bus.ok());
    ASSERT_TRUE(bus.startServices("portal", /*silent=*/true));
    auto inhibitor = makeInhibitor();
    inhibitor->setInhibited(true);
    int ticks = 0;
    auto& loop = context->runLoop();
    auto timer = loop.addTimer(loop.now(), std::chrono::milliseconds(10), [&] { ++ticks; });
    ASSERT_TRUE(runUntil([&] { return hasLine(bus.records(), "portal Inhibit") && ticks >= 20; }));
    EXPECT_TRUE(inhibitor->isPending());
    EXPECT_EQ(inhibitor->heldBy(), Service::None);
}

} // namespace
