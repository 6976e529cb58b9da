#include "core/AppKeyCommands.h"
#include "platform/PlatformContext.h"
#include "platform/ui/UIApplication.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

class CountingDelegate : public UIApplicationDelegate {
public:
    int memoryWarnings = 0;
    void applicationDidReceiveMemoryWarning(UIApplication&) override { ++memoryWarnings; }
};

const UIKeyCommand* find(const UIKeyCommandTable& table, const std::string& input)
{
    for (const auto& c : table)
        if (c.input == input)
            return &c;
    return nullptr;
}

TEST(AppKeyCommands, EscapeAndCtrlQEndTheAppF9WarnsOfMemoryF11TogglesFullScreen)
{
    testsupport::TempDir dir;
    PlatformContext ctx({dir / "defaults.json", {}, true});
    int toggles = 0;
    const auto table = AppKeyCommands::table([&] { ++toggles; });
    ASSERT_EQ(table.size(), 4u);

    struct Quit {
        const char* input;
        std::uint32_t modifiers;
        bool whenUnclaimed;
    } quits[] = {{"q", UIKeyModifierControl, false}, {"Escape", UIKeyModifierNone, true}};
    for (const auto& q : quits) {
        SCOPED_TRACE(q.input);
        const auto* c = find(table, q.input);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->modifierFlags, q.modifiers);
        EXPECT_EQ(c->whenUnclaimed, q.whenUnclaimed);
        ctx.runLoop().post(c->action);
        EXPECT_EQ(ctx.runLoop().run(), 0);
    }

    auto delegate = std::make_shared<CountingDelegate>();
    UIApplication::sharedApplication().setDelegate(delegate);
    find(table, "F9")->action();
    EXPECT_EQ(delegate->memoryWarnings, 1);
    EXPECT_FALSE(ctx.runLoop().isStopping());
    find(table, "F11")->action();
    EXPECT_EQ(toggles, 1);
    UIApplication::sharedApplication().setDelegate(nullptr);
}

} // namespace
