#include "platform/ui/ScreenLetterbox.h"

#include <gtest/gtest.h>

namespace {

using Rect = ScreenLetterbox::PixelRect;
constexpr CGSize kScreen{320, 480};

TEST(ScreenLetterbox, FitsTheScreenWithItsAspectAndCentresIt)
{
    struct Case {
        int w, h;
        float strip;
        float scale;
        Rect screen, strip_;
    } cases[] = {
        {320, 480, 0, 1, {0, 0, 320, 480}, {}},
        {640, 960, 0, 2, {0, 0, 640, 960}, {}},
        {800, 600, 0, 1.25f, {200, 0, 400, 600}, {}}, // bars left and right
        {320, 1000, 0, 1, {0, 260, 320, 480}, {}},    // bars above and below
        {640, 1004, 22, 2, {0, 0, 640, 960}, {0, 960, 640, 44}},
        {1000, 502, 22, 1, {340, 0, 320, 480}, {340, 480, 320, 22}},
        {0, 480, 0, 0, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " strip " << c.strip);
        ScreenLetterbox box(c.w, c.h, kScreen, c.strip);
        EXPECT_FLOAT_EQ(box.scale(), c.scale);
        EXPECT_EQ(box.screenRect(), c.screen);
        EXPECT_EQ(box.stripRect(), c.strip_);
    }
}

TEST(ScreenLetterbox, MapsPixelsToScreenPointsThroughTheBars)
{
    ScreenLetterbox box(800, 600, kScreen); // screen at x 200..600, scale 1.25
    struct Case {
        float px, py;
        std::optional<CGPoint> point;
    } cases[] = {
        {200, 0, CGPoint{0, 0}},     {325, 300, CGPoint{100, 240}}, {599.5f, 599.5f, CGPoint{319.6f, 479.6f}},
        {199.9f, 300, std::nullopt}, // left bar
        {600, 300, std::nullopt},    // right bar
        {400, 600, std::nullopt},    // below the drawable
        {400, -1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.px << "," << c.py);
        auto p = box.pointAt(c.px, c.py);
        ASSERT_EQ(p.has_value(), c.point.has_value());
        if (p) {
            EXPECT_NEAR(p->x, c.point->x, 1e-3);
            EXPECT_NEAR(p->y, c.point->y, 1e-3);
        }
    }
    // The strip under the screen is not part of it.
    ScreenLetterbox withStrip(320, 502, kScreen, 22);
    EXPECT_FALSE(withStrip.pointAt(100, 490));
    EXPECT_TRUE(withStrip.pointAt(100, 479));
}

TEST(ScreenLetterbox, AFingerOffTheScreenStaysOnItsEdge)
{
    ScreenLetterbox box(800, 600, kScreen);
    EXPECT_EQ(box.clampedPointAt(50, 300), (CGPoint{0, 240}));
    const CGPoint far = box.clampedPointAt(790, 700);
    // Inside the screen's rectangle (whose max edges are excluded), on its last sliver.
    EXPECT_LT(far.x, 320);
    EXPECT_LT(far.y, 480);
    EXPECT_GT(far.x, 319.99f);
    EXPECT_GT(far.y, 479.99f);
    EXPECT_EQ(ScreenLetterbox().clampedPointAt(10, 10), (CGPoint{0, 0}));
}

TEST(ScreenLetterbox, FittingScaleTakesTheLargestStepThatFits)
{
    // A 1080p display less its panel: 2× with the strip fits in 1040 points of height.
    EXPECT_FLOAT_EQ(ScreenLetterbox::fittingScale({1920, 1040}, kScreen, 22, 0.25f, 1), 2.0f);
    EXPECT_FLOAT_EQ(ScreenLetterbox::fittingScale({1366, 712}, kScreen, 22, 0.25f, 1), 1.25f);
    EXPECT_FLOAT_EQ(ScreenLetterbox::fittingScale({3840, 2100}, kScreen, 22, 0.25f, 1), 4.0f);
    // Never below the minimum, even on a display too small for the screen.
    EXPECT_FLOAT_EQ(ScreenLetterbox::fittingScale({300, 400}, kScreen, 22, 0.25f, 1), 1.0f);
    EXPECT_FLOAT_EQ(ScreenLetterbox::fittingScale({0, 0}, kScreen, 22, 0.25f, 1), 1.0f);
}

} // namespace
