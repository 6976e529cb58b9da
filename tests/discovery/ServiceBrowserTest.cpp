#include "platform/discovery/ServiceBrowser.h"
#include "platform/foundation/PlatformContext.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Without the daemon (here: a system bus address where nothing listens, so that the test never
// reaches the machine's own bus) the browser says so, lists nothing and keeps the loop going.
TEST(ServiceBrowser, WithoutTheDaemonItSaysSoAndListsNothing)
{
    testsupport::TempDir dir;
    const std::string bus = "unix:path=" + (dir.path() / "no-bus").string();
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.c_str(), 1);
    PlatformContext ctx({dir / "defaults.json", dir.path(), true});
    int changes = 0;
    {
        ServiceBrowser browser("_trevan._udp", ctx.runLoop());
        browser.setChangeHandler([&] { ++changes; });
        ctx.runLoop().runOnce(std::chrono::milliseconds(0));
        EXPECT_TRUE(browser.state() == ServiceBrowser::State::NoDaemon ||
                    browser.state() == ServiceBrowser::State::Failed);
        EXPECT_NE(browser.stateText().find("not running"), std::string::npos) << browser.stateText();
        EXPECT_TRUE(browser.services().empty());
        // It tries again later, on the loop's clock.
        ctx.runLoop().advanceClock(std::chrono::seconds(6));
        EXPECT_TRUE(browser.services().empty());
    }
    EXPECT_EQ(changes, 0); // nothing was found, and going away is no change to report
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}
