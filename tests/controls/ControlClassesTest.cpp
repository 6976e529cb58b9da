/*
 * Loads a JSON layout through LayoutLoader and checks that the three custom control classes it
 * names can be built once registerControlClasses has run. The fixture's owner table ties the
 * outlets "pad" and "button" and the action "moved" to its members, so a successful load fills the
 * pointers and a touch can raise the counter. The single test goes from a refused load to a fired
 * action, so its steps depend on their order.
 */
#include "controls/ControlClasses.h"

#include "controls/LinearWheelControl.h"
#include "controls/MultiStateButton.h"
#include "controls/TrackPadControl.h"
#include "platform/ui/LayoutError.h"
#include "platform/ui/LayoutLoader.h"
#include "tests/controls/ControlTestSupport.h"

#include <gtest/gtest.h>

namespace {

const char* const kLayout = R"({
  "class": "UIView", "frame": [0, 0, 320, 460],
  "subviews": [
    { "class": "TrackPadControl", "frame": [10, 20, 200, 200], "tag": 1, "outlet": "pad",
      "actions": [ { "event": "ValueChanged", "action": "moved" } ] },
    { "class": "MultiStateButton", "frame": [10, 240, 40, 40], "tag": 2, "outlet": "button" },
    { "class": "LinearWheelControl", "frame": [10, 300, 120, 30], "tag": 3 }
  ]
})";

class ControlClassesTest : public controltest::WindowTest {
protected:
    std::shared_ptr<UIView> load()
    {
        owner.outlets["pad"] = LayoutOwnerTable::outlet(pad);
        owner.outlets["button"] = LayoutOwnerTable::outlet(button);
        owner.actions["moved"] = [this] { ++moves; };
        return LayoutLoader::loadString(kLayout, "Controls.json", owner, alive);
    }

    LayoutOwnerTable owner;
    std::shared_ptr<TrackPadControl> pad;
    std::shared_ptr<MultiStateButton> button;
    std::shared_ptr<int> alive = std::make_shared<int>(0);
    int moves = 0;
};

TEST_F(ControlClassesTest, LayoutsNameTheControlsOnlyOnceRegistered)
{
    EXPECT_THROW(load(), LayoutError);
    registerControlClasses();
    registerControlClasses(); // a second call changes nothing
    auto root = load();
    ASSERT_TRUE(root);
    ASSERT_TRUE(pad);
    ASSERT_TRUE(button);
    EXPECT_EQ(root->viewWithTag(1), pad.get());
    EXPECT_EQ(root->viewWithTag(2), button.get());
    EXPECT_EQ(button->customStates(), 0u);
    auto* wheel = dynamic_cast<LinearWheelControl*>(root->viewWithTag(3));
    ASSERT_TRUE(wheel);
    EXPECT_EQ(wheel->frame(), CGRectMake(10, 300, 120, 30));

    // The wheel's defaults come after the frame the layout gave it.
    EXPECT_EQ(wheel->indicatorBounds(), CGRectMake(0, 0, 120, 30));
    // The indicator is 120 points wide and the default thumb 40, which leaves 120 - 40 = 80 points
    // of travel.
    EXPECT_EQ(wheel->trackingRange(), 80.0f);
    EXPECT_EQ(wheel->value(), 0.5f);

    // A pad from a layout: radius 8, display mode, both points at its origin.
    EXPECT_EQ(pad->pointRadius(), 8.0f);
    EXPECT_EQ(pad->interactionMode(), TrackPadInteractionModeNone);
    EXPECT_EQ(pad->valuePoint(), CGPointZero);
    EXPECT_EQ(pad->crosshairPoint(), CGPointZero);
    // With radius 8 the inner rectangle runs from 8 to 192, so x reads (0 - 8) / 184, just below
    // 0, and y, counted upwards, (192 - 0) / 184, just above 1.
    EXPECT_LT(pad->xValue(), 0.0f) << "the origin lies outside the inner rectangle";
    EXPECT_GT(pad->yValue(), 1.0f);

    // The attached action is the one the pad fires.
    window->addSubview(root);
    // In the default mode the pad would ignore the touch-down. In absolute mode it jumps to the
    // finger, window (110, 120) less the frame origin (10, 20), and that jump is the one
    // ValueChanged counted.
    pad->setInteractionMode(TrackPadInteractionModeAbsolute);
    window->injectTouchBegan(1, CGPointMake(110, 120), tick());
    window->injectTouchEnded(1, CGPointMake(110, 120), tick());
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(pad->valuePoint(), CGPointMake(100, 100));
}

} // namespace
