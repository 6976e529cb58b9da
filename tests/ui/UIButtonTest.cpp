/*
 * Checks how a button picks its image and title from its state word, when it redraws, and what
 * ends up on the screen. Setters store content under a state word; the current content is looked
 * up by the exact word and otherwise taken from the normal state. Drawing tests attach a headless
 * backend to the window, run a pass and read single pixels, so state changes show up there only
 * after the next pass.
 */
#include "platform/ui/UIButton.h"
#include "platform/backends/headless/HeadlessBackend.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIWindow.h"
#include "tests/ui/UiTestSupport.h"

using namespace uitest;

namespace {

// A button that ORs application bits into its state word, as the app's multi-state buttons do.
class BitsButton : public UIButton {
public:
    using UIButton::UIButton;
    // A plain field: writing it asks for no redraw, so code that changes it has to call
    // setNeedsDisplay itself.
    std::uint32_t bits = 0;
    int draws = 0;
    // The base reads its state through this virtual, so the extra bits take part in the content
    // lookup beside the built-in ones.
    std::uint32_t state() const override { return UIButton::state() | bits; }
    void drawRect(CGRect r) override
    {
        ++draws;
        UIButton::drawRect(r);
    }
};

class UIButtonTest : public UiTest {
protected:
    // Each image has one solid colour of its own, so a single pixel tells which one was drawn.
    // They are written before the test body runs, so they exist when it loads them by name.
    UIButtonTest() : UiTest(true)
    {
        auto images = resources() / "images";
        writeSolidPng(images / "Normal.png", 20, 20, 0x202020);
        writeSolidPng(images / "A.png", 20, 20, 0xFF0000);
        writeSolidPng(images / "B.png", 20, 20, 0x00FF00);
        writeSolidPng(images / "Big.png", 80, 40, 0x0000FF);
    }
};

} // namespace

TEST_F(UIButtonTest, CurrentImageIsTheOneForTheExactStateWordElseTheNormalOne)
{
    auto button = std::make_shared<BitsButton>(UIButtonTypeCustom, CGRectMake(0, 0, 40, 40));
    auto normal = UIImage::imageNamed("Normal.png");
    auto a = UIImage::imageNamed("A.png");
    auto b = UIImage::imageNamed("B.png");
    button->setImageForState(normal, UIControlStateNormal);
    button->setImageForState(a, 0x10000);
    button->setImageForState(b, 0x30000);

    struct Case {
        std::uint32_t bits;
        bool highlighted;
        std::shared_ptr<UIImage> expected;
    };
    // The lookup compares whole words, not single bits. Highlighting adds 1, so 0x30000 becomes
    // 0x30001 and falls back to normal, and 0x20000 does not borrow the image of 0x30000 although
    // that word contains its bit.
    const Case cases[] = {
        {0, false, normal},       {0x10000, false, a}, {0x10000, true, normal}, // 0x10001 has no image of its own
        {0x20000, false, normal}, {0x30000, false, b}, {0x30000, true, normal},
    };
    for (const auto& c : cases) {
        button->bits = c.bits;
        button->setHighlighted(c.highlighted);
        EXPECT_EQ(button->currentImage(), c.expected) << std::hex << button->state();
    }
    EXPECT_EQ(button->imageForState(0x20000), nullptr) << "no fallback when asked for one word";
    // Storing null takes the image away again, so the same word now falls back to the normal one
    // instead of showing nothing.
    button->setImageForState(nullptr, 0x10000);
    button->bits = 0x10000;
    button->setHighlighted(false);
    EXPECT_EQ(button->currentImage(), normal);
}

TEST_F(UIButtonTest, TitlesAndColoursFollowTheSameRule)
{
    auto button = UIButton::buttonWithType(UIButtonTypeRoundedRect);
    button->setTitleForState("Calibrate", UIControlStateNormal);
    button->setTitleForState("Hold", UIControlStateHighlighted);
    EXPECT_EQ(button->currentTitle(), "Calibrate");
    button->setHighlighted(true);
    EXPECT_EQ(button->currentTitle(), "Hold");
    // The button is still highlighted, so the word becomes 1 | 4 = 5. The fallback goes straight
    // to the normal title, not to the highlighted one that matches part of the word.
    button->setSelected(true);
    EXPECT_EQ(button->currentTitle(), "Calibrate") << "0x5 has no title of its own";
    EXPECT_TRUE(button->currentTitleColor()) << "a default colour is always there";
}

TEST_F(UIButtonTest, StateChangesRedrawOncePerPass)
{
    auto window = std::make_shared<UIWindow>();
    auto button = std::make_shared<BitsButton>(UIButtonTypeCustom, CGRectMake(10, 30, 40, 40));
    window->addSubview(button);
    window->makeKeyAndVisible();
    // Gets the first drawing out of the way, so the count taken next is a baseline for the changes
    // below.
    pass();
    int before = button->draws;
    // What the multi-state button does on every change of its bits.
    button->setEnabled(false);
    button->setEnabled(true);
    button->setNeedsDisplay();
    // Four requests are now pending, and the next pass serves them with one drawing.
    button->setHighlighted(true);
    pass();
    EXPECT_EQ(button->draws, before + 1);
    pass();
    EXPECT_EQ(button->draws, before + 1) << "nothing changed, nothing drawn";
}

TEST_F(UIButtonTest, DrawsTheCurrentImageCentredAndShrunkToFit)
{
    auto window = std::make_shared<UIWindow>();
    auto backend = HeadlessBackend::attach(window);
    auto button = std::make_shared<BitsButton>(UIButtonTypeCustom, CGRectMake(100, 100, 40, 40));
    button->setImageForState(UIImage::imageNamed("A.png"), UIControlStateNormal);
    button->setImageForState(UIImage::imageNamed("B.png"), 0x10000);
    window->addSubview(button);
    window->makeKeyAndVisible();
    pass();
    // The image covers 110 to 130 on both axes, so (120, 120) is in its middle and (105, 105) is
    // button area outside it. The mask drops the top byte and leaves the colour.
    EXPECT_EQ(backend->pixelAtPoint(CGPointMake(120, 120)) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(backend->pixelAtPoint(CGPointMake(105, 105)) & 0xFFFFFF, 0x000000u) << "20×20 image centred in 40×40";
    button->bits = 0x10000;
    button->setNeedsDisplay();
    pass();
    EXPECT_EQ(backend->pixelAtPoint(CGPointMake(120, 120)) & 0xFFFFFF, 0x00FF00u);

    // Pressed with no image of its own: the normal one, visibly darker.
    button->bits = 0;
    button->setHighlighted(true);
    pass();
    std::uint32_t pressed = backend->pixelAtPoint(CGPointMake(120, 120));
    // Full red would read 0xFF. The range asks for a visible darkening without tying the test to
    // an exact shade.
    EXPECT_GT((pressed >> 16) & 0xFF, 0x60u);
    EXPECT_LT((pressed >> 16) & 0xFF, 0xE0u);

    // Too large: scaled down to fit, proportions kept (80×40 → 40×20).
    button->setHighlighted(false);
    button->setImageForState(UIImage::imageNamed("Big.png"), UIControlStateNormal);
    pass();
    // The 40×20 result fills x 100 to 140 and y 110 to 130: (101, 120) is just inside its left
    // edge, and (120, 108) is two points above it.
    EXPECT_EQ(backend->pixelAtPoint(CGPointMake(101, 120)) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(backend->pixelAtPoint(CGPointMake(120, 108)) & 0xFFFFFF, 0x000000u);
}

TEST_F(UIButtonTest, InfoButtonTakesTouchesAroundItsSmallFrame)
{
    auto info = UIButton::buttonWithType(UIButtonTypeInfoLight);
    info->setFrame(CGRectMake(290, 440, 22, 22));
    // Points are in the button's own coordinates. Eight points beyond the 22-point frame still
    // count as inside and 18 do not; a custom button gets no such margin.
    EXPECT_TRUE(info->pointInsideWithEvent(CGPointMake(-8, 11), nullptr));
    EXPECT_TRUE(info->pointInsideWithEvent(CGPointMake(30, 30), nullptr));
    EXPECT_FALSE(info->pointInsideWithEvent(CGPointMake(40, 11), nullptr));
    auto custom = UIButton::buttonWithType(UIButtonTypeCustom);
    custom->setFrame(CGRectMake(0, 0, 22, 22));
    EXPECT_FALSE(custom->pointInsideWithEvent(CGPointMake(-8, 11), nullptr));
}
