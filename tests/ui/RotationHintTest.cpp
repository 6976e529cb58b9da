#include "platform/ui/RotationHint.h"
#include "platform/graphics/CGBitmapContext.h"

#include <gtest/gtest.h>

namespace {

using Rect = ScreenLetterbox::PixelRect;
constexpr CGSize kScreen{320, 480};
constexpr CGColor kBar{10 / 255.0, 10 / 255.0, 13 / 255.0, 1};

TEST(RotationHint, GoesInTheWiderSideBarOfALandscapeDrawableOnly)
{
    struct Case {
        int w, h;
        float strip;
        std::string text;
        Rect expected;
    } cases[] = {
        {720, 1440, 0, "Lock rotation", {}},                  // portrait: no side bars
        {1440, 720, 0, "Lock rotation", {960, 0, 480, 720}},  // phone turned: both bars 480 wide
        {1000, 502, 22, "Lock rotation", {660, 0, 340, 502}}, // the tilt strip fitted with the screen
        {500, 480, 0, "Lock rotation", {}},                   // 90 points is too narrow
        {1440, 720, 0, "", {}},                               // no text, no hint
        {0, 0, 0, "Lock rotation", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " '" << c.text << "'");
        ScreenLetterbox box(c.w, c.h, kScreen, c.strip);
        RotationHint hint(c.text, kBar);
        EXPECT_EQ(hint.placement(box), c.expected);
        const CGBitmapContext* bitmap = hint.bitmap(box);
        ASSERT_EQ(bitmap != nullptr, c.expected.w > 0);
        if (bitmap) {
            EXPECT_EQ(bitmap->width(), c.expected.w);
            EXPECT_EQ(bitmap->height(), c.expected.h);
        }
    }
}

// The text is drawn on the bar's colour, inside the bar's margins, and again only when the
// bar changes size.
TEST(RotationHint, DrawsTheTextOnTheBarColourAndKeepsItWhileTheBarStaysTheSame)
{
    RotationHint hint("Turn the phone upright, or lock rotation in its quick settings", kBar);
    ScreenLetterbox box(1440, 720, kScreen);
    const CGBitmapContext* bitmap = hint.bitmap(box);
    ASSERT_TRUE(bitmap);
    const std::uint32_t bar = bitmap->pixelAt(0, 0);
    EXPECT_EQ(bar, 0xFF0A0A0Du) << std::hex << bar;
    int inked = 0;
    for (int y = 0; y < bitmap->height(); ++y)
        for (int x = 0; x < bitmap->width(); ++x)
            if (bitmap->pixelAt(x, y) != bar) {
                ++inked;
                // The margin is 14 points at a scale of 1.5.
                EXPECT_TRUE(x >= 20 && x < bitmap->width() - 20) << x << "," << y;
            }
    EXPECT_GT(inked, 500);
    EXPECT_EQ(hint.bitmap(box), bitmap) << "drawn again for the same bar";
    EXPECT_EQ(hint.bitmap(ScreenLetterbox(960, 1440, kScreen)), nullptr) << "turned upright again";
}

} // namespace
