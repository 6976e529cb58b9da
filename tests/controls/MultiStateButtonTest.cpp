/*
 * Checks how MultiStateButton merges caller-defined bits into the control state word and how that
 * word selects an image. The fixture registers one plain-coloured image for the normal state and
 * one for each of three custom words, so the image shown reveals which word was looked up.
 * RecordingButton logs calls to setEnabled, because setting the custom bits refreshes the button
 * by switching it off and on again. The later tests check the same behaviour through rendered
 * frames and injected taps.
 */
#include "controls/MultiStateButton.h"

#include "tests/controls/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using controltest::solidImage;

namespace {

// Notes every change of `enabled`, to see the off-then-on refresh.
class RecordingButton : public MultiStateButton {
public:
    using MultiStateButton::MultiStateButton;
    void setEnabled(bool enabled) override
    {
        // Logged before forwarding, so the list keeps the order of the calls, including those that
        // leave the flag as it was.
        enabledCalls.push_back(enabled);
        MultiStateButton::setEnabled(enabled);
    }
    std::vector<bool> enabledCalls;
};

class MultiStateButtonTest : public controltest::WindowTest {
protected:
    MultiStateButtonTest() : button(std::make_shared<RecordingButton>(UIButtonTypeCustom, CGRectMake(20, 40, 40, 40)))
    {
        window->addSubview(button);
        button->setImageForState(normal, UIControlStateNormal);
        button->setImageForState(hold, 0x10000);
        button->setImageForState(centre, 0x20000);
        button->setImageForState(both, 0x30000);
    }

    std::shared_ptr<UIImage> normal = solidImage(40, 40, 0.2, 0.2, 0.2);
    std::shared_ptr<UIImage> hold = solidImage(40, 40, 1, 0, 0);
    std::shared_ptr<UIImage> centre = solidImage(40, 40, 0, 1, 0);
    std::shared_ptr<UIImage> both = solidImage(40, 40, 0, 0, 1);
    std::shared_ptr<RecordingButton> button;
};

TEST_F(MultiStateButtonTest, StateWordCarriesTheCustomBitsAndPicksTheImageForExactlyThatWord)
{
    struct Case {
        std::uint32_t custom;
        bool highlighted;
        std::uint32_t word;
        const std::shared_ptr<UIImage>* shown;
    };
    // The lookup needs the entire word to match. With 0x30000 set and the button held down the
    // word is 0x30001, which has no image, so the normal image appears and not the one for
    // 0x30000.
    const Case cases[] = {
        {0, false, 0x0, &normal},
        {0x10000, false, 0x10000, &hold},
        {0x20000, false, 0x20000, &centre},
        {0x30000, false, 0x30000, &both},
        {0x30000, true, 0x30001, &normal}, // no image of its own while held down
        {0x10000, true, 0x10001, &normal},
        {0, true, 0x1, &normal},
        {0x40000, false, 0x40000, &normal},
        {0x1000000, false, 0x1000000, &normal}, // outside the application range, ORed in as is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.custom);
        button->setCustomStates(c.custom);
        button->setHighlighted(c.highlighted);
        EXPECT_EQ(button->customStates(), c.custom);
        EXPECT_EQ(button->state(), c.word);
        EXPECT_EQ(button->currentImage(), *c.shown);
    }
}

TEST_F(MultiStateButtonTest, CustomBitsAreNotMaskedSoTheyCanShowAsDisabled)
{
    button->setCustomStates(0x2);
    // The enabled flag is stored apart from the custom bits: the word reads as disabled while the
    // button itself is still enabled.
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->state(), std::uint32_t(UIControlStateDisabled));
    button->setCustomStates(0x4);
    EXPECT_EQ(button->state(), std::uint32_t(UIControlStateSelected));
}

TEST_F(MultiStateButtonTest, SettingTheBitsLeavesADisabledButtonEnabled)
{
    button->setEnabled(false);
    ASSERT_EQ(button->state(), std::uint32_t(UIControlStateDisabled));
    // The refresh ends with setEnabled(true) whatever the flag was before. A caller that wants the
    // button disabled has to disable it after setting the bits.
    button->setCustomStates(0x10000);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->state(), 0x10000u);
}

TEST_F(MultiStateButtonTest, TheSameValueStillTogglesEnabledAndRedraws)
{
    button->setCustomStates(0x20000);
    window->render();
    ASSERT_FALSE(button->needsDisplay());
    // Drops the calls made by the first setCustomStates, so that only the repeated one is judged.
    button->enabledCalls.clear();

    button->setCustomStates(0x20000);
    EXPECT_EQ(button->enabledCalls, (std::vector<bool>{false, true}));
    EXPECT_TRUE(button->needsDisplay());
}

TEST_F(MultiStateButtonTest, TheWindowShowsTheImageOfTheCurrentWord)
{
    auto pixel = [&] {
        const CGBitmapContext& frame = window->render();
        // The frame is at the screen's scale; the button's centre, (40, 60) in points.
        int scale = frame.width() / 320;
        // The mask removes the alpha byte and leaves 0xRRGGBB.
        return frame.pixelAt(40 * scale, 60 * scale) & 0xFFFFFF;
    };
    button->setCustomStates(0x30000);
    EXPECT_EQ(pixel(), 0x0000FFu);
    button->setCustomStates(0x10000);
    EXPECT_EQ(pixel(), 0xFF0000u);
    button->setCustomStates(0);
    // The normal image's grey of 0.2 is 0.2 × 255 = 51, or 0x33, in each channel.
    EXPECT_EQ(pixel(), 0x333333u);
}

TEST_F(MultiStateButtonTest, ZeroBitsBehaveAsAPlainPushButton)
{
    int taps = 0;
    button->addTargetActionForControlEvents(
        std::weak_ptr<void>{}, [&] { ++taps; }, UIControlEventTouchUpInside);
    window->injectTouchBegan(1, CGPointMake(40, 60), tick());
    EXPECT_EQ(button->state(), std::uint32_t(UIControlStateHighlighted));
    window->injectTouchEnded(1, CGPointMake(40, 60), tick());
    EXPECT_EQ(button->state(), 0u);
    EXPECT_EQ(taps, 1);

    button->setCustomStates(0x30000);
    window->injectTouchBegan(1, CGPointMake(40, 60), tick());
    // The highlight bit 0x1 joins the custom bits instead of replacing them.
    EXPECT_EQ(button->state(), 0x30001u);
    window->injectTouchEnded(1, CGPointMake(40, 60), tick());
    EXPECT_EQ(taps, 2) << "taps still reach the action";
}

} // namespace
