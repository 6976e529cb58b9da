/*
 * Looks up the app's key commands by their input names and runs their actions against a live
 * PlatformContext, watching the run loop, the application delegate and a toggle counter for the
 * effects. Quit comes last because it ends the loop.
 */
#include "core/AppKeyCommands.h"
#include "platform/foundation/PlatformContext.h"
#include "platform/ui/UIApplication.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

class CountingDelegate : public UIApplicationDelegate {
public:
    int memoryWarnings = 0;
    void applicationDidReceiveMemoryWarning(UIApplication&) override { ++memoryWarnings; }
};

// The result points into the table, so the table has to outlive it; an input that isn't there
// gives null.
const UIKeyCommand* find(const UIKeyCommandTable& table, const std::string& input)
{
    for (const auto& c : table)
        if (c.input == input)
            return &c;
    return nullptr;
}

TEST(AppKeyCommands, CtrlQEndsTheAppEscapeOnlyGoesBackF9WarnsOfMemoryF11TogglesFullScreen)
{
    testsupport::TempDir dir;
    PlatformContext ctx({dir / "defaults.json", {}, true});
    int toggles = 0;
    const auto table = AppKeyCommands::table([&] { ++toggles; });
    ASSERT_EQ(table.size(), 4u);

    // Escape waits for a text field to decline it, and never ends the app (the screens test
    // where it goes back to).
    const auto* escape = find(table, "Escape");
    ASSERT_TRUE(escape);
    EXPECT_EQ(escape->modifierFlags, UIKeyModifierNone);
    EXPECT_TRUE(escape->whenUnclaimed);
    escape->action();
    EXPECT_FALSE(ctx.runLoop().isStopping());

    const auto* quit = find(table, "q");
    ASSERT_TRUE(quit);
    EXPECT_EQ(quit->modifierFlags, UIKeyModifierControl);
    EXPECT_FALSE(quit->whenUnclaimed);

    auto delegate = std::make_shared<CountingDelegate>();
    UIApplication::sharedApplication().setDelegate(delegate);
    find(table, "F9")->action();
    EXPECT_EQ(delegate->memoryWarnings, 1);
    EXPECT_FALSE(ctx.runLoop().isStopping());
    find(table, "F11")->action();
    EXPECT_EQ(toggles, 1);
    UIApplication::sharedApplication().setDelegate(nullptr);

    // The action is posted so that it runs inside the loop. That run() returns at all shows that
    // the loop was stopped, and 0 is its result.
    ctx.runLoop().post(quit->action);
    EXPECT_EQ(ctx.runLoop().run(), 0);
}

} // namespace
