/*
 * Renders text into clear bitmaps and judges it by its ink: how many pixels, which rows and
 * columns, and what colour. inkInsideOutside() counts even the faintest pixel, which suits checks
 * that nothing leaves a box, while inkRows() ignores weak pixels so that smoothed edges do not
 * shift the rows it reports. Measured sizes are held against loose bounds or against each other,
 * because exact glyph shapes depend on the font.
 */
#include "platform/graphics/TextRenderer.h"
#include "platform/graphics/CGBitmapContext.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGFont.h"

#include <gtest/gtest.h>
#include <memory>
#include <tuple>

namespace {

// Counts pixels with any ink inside and outside a rectangle.
std::pair<int, int> inkInsideOutside(const CGBitmapContext& s, CGRect r)
{
    int inside = 0, outside = 0;
    // Each pixel is judged by its centre: column 20 is tested at 20.5, so a box starting at x = 20
    // includes it and a box ending there does not.
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x) {
            if ((s.pixelAt(x, y) >> 24) == 0)
                continue;
            (CGRectContainsPoint(r, CGPointMake(x + 0.5f, y + 0.5f)) ? inside : outside)++;
        }
    return {inside, outside};
}

// The lowest and highest rows with ink.
std::pair<int, int> inkRows(const CGBitmapContext& s)
{
    // Starting values for a bitmap without ink: the result is then {height, -1}, with top greater
    // than bottom.
    int top = s.height(), bottom = -1;
    // Alpha must exceed 0x40, about a quarter of full, for a pixel to count.
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            if ((s.pixelAt(x, y) >> 24) > 0x40) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return {top, bottom};
}

} // namespace

TEST(TextRenderer, DrawsInsideItsRectangleOnly)
{
    CGBitmapContext s(200, 60);
    TextStyle style;
    style.size = 20;
    // The bitmap is larger than the box on every side, so text that ran over would leave ink to
    // count.
    CGRect r = CGRectMake(20, 10, 100, 30);
    TextRenderer::drawTextInRect(&s, "A long line of text that cannot fit", r, style);
    auto [inside, outside] = inkInsideOutside(s, r);
    // Without this, a renderer that drew nothing would pass the check below.
    EXPECT_GT(inside, 100);
    EXPECT_EQ(outside, 0);
}

// Laid-out text is kept between draws; drawing the same words again must still follow the
// colour, the place and the box of this draw, not those of the one that laid them out.
TEST(TextRenderer, TextDrawnAgainFollowsThisDrawsColourPlaceAndBox)
{
    TextStyle style;
    style.size = 20;
    // Each call gets a fresh bitmap, so ink never mixes between draws. The style is captured by
    // reference: its colour is overwritten here, and the size set above stays in force.
    auto draw = [&](CGColor colour, CGRect box) {
        auto s = std::make_unique<CGBitmapContext>(240, 40);
        style.color = colour;
        TextRenderer::drawTextInRect(s.get(), "Calibrate", box, style);
        return s;
    };
    // The ink's colour (the strongest pixel) and its columns.
    auto ink = [](const CGBitmapContext& s) {
        std::uint32_t strongest = 0;
        int left = s.width(), right = -1;
        for (int y = 0; y < s.height(); ++y)
            for (int x = 0; x < s.width(); ++x) {
                const std::uint32_t p = s.pixelAt(x, y);
                // Edge pixels are only partly covered, so the colour is taken from the pixel with
                // the highest alpha.
                if ((p >> 24) > (strongest >> 24))
                    strongest = p;
                if ((p >> 24) > 0x40) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        // The mask drops the alpha: 0xFFFF0000 becomes 0xFF0000.
        return std::tuple{strongest & 0xFFFFFFu, left, right};
    };
    // The bitmap that draw() returns lives until the end of this full expression, long enough for
    // ink() to read it through the reference.
    const auto [red, left, right] = ink(*draw({1, 0, 0, 1}, CGRectMake(0, 0, 240, 40)));
    EXPECT_EQ(red, 0xFF0000u);
    const auto [blue, blueLeft, blueRight] = ink(*draw({0, 0, 1, 1}, CGRectMake(0, 0, 240, 40)));
    EXPECT_EQ(blue, 0x0000FFu);
    EXPECT_EQ(blueLeft, left);
    EXPECT_EQ(blueRight, right);
    // The box starts 30 further right and still ends at 240. The ink must move by the full 30, as
    // text at the left edge does; centred text would move by only 15.
    const auto [movedBlue, movedLeft, movedRight] = ink(*draw({0, 0, 1, 1}, CGRectMake(30, 0, 210, 40)));
    EXPECT_EQ(movedBlue, 0x0000FFu);
    EXPECT_EQ(movedLeft, left + 30);
    EXPECT_EQ(movedRight, right + 30);

    // Words that may wrap, in a box as wide as the bitmap and then in a narrow one: the same
    // words wrap to more lines, from the top down.
    style.numberOfLines = 0;
    // With top alignment the first line stays on the same rows however many lines follow, which
    // the comparison of the two tops relies on.
    style.verticalAlignment = TextVerticalAlignment::Top;
    auto rows = [&](float width) {
        CGBitmapContext s(240, 120);
        TextRenderer::drawTextInRect(&s, "Hold the device still", CGRectMake(0, 0, width, 120), style);
        return inkRows(s);
    };
    const auto [wideTop, wideBottom] = rows(240);
    const auto [narrowTop, narrowBottom] = rows(70);
    EXPECT_EQ(narrowTop, wideTop);
    // More than twice the height of the unwrapped ink, which a single line cannot reach.
    EXPECT_GT(narrowBottom - narrowTop, 2 * (wideBottom - wideTop));
}

TEST(TextRenderer, MeasuresAndWrapsWithinAWidth)
{
    TextStyle style;
    style.size = 17;
    CGSize one = TextRenderer::sizeOfText("Calibration", style);
    EXPECT_GT(one.width, 40);
    EXPECT_GT(one.height, 15);
    EXPECT_LT(one.height, 30);
    // A copy, so that the later measurements with style stay regular.
    TextStyle bold = style;
    bold.bold = true;
    EXPECT_GT(TextRenderer::sizeOfText("Calibration", bold).width, one.width);
    style.numberOfLines = 0;
    // The last argument is the width to wrap at; numberOfLines = 0 above lifts the limit on lines.
    CGSize wrapped = TextRenderer::sizeOfText("one two three four five six seven eight", style, 80);
    EXPECT_LE(wrapped.width, 80);
    EXPECT_GT(wrapped.height, 2 * one.height);
    // Empty text measures zero in both directions, not one line high.
    EXPECT_EQ(TextRenderer::sizeOfText("", style), CGSizeZero);
}

TEST(TextRenderer, InvalidUtf8IsDrawnNotDropped)
{
    CGBitmapContext s(120, 40);
    // The literal is split because c and d are hexadecimal digits: written together, they would be
    // read as part of the \xfe escape. The bytes 0xFF and 0xFE never occur in valid UTF-8.
    TextRenderer::drawTextInRect(&s,
                                 std::string("ab\xff\xfe"
                                             "cd"),
                                 CGRectMake(0, 0, 120, 40), TextStyle{});
    EXPECT_GT(inkInsideOutside(s, CGRectMake(0, 0, 120, 40)).first, 20);
    // 0xC3 opens a two-byte character, but the string ends there. A width above zero shows that
    // the broken byte still takes up room.
    EXPECT_GT(TextRenderer::sizeOfText(std::string("\xc3"), TextStyle{}).width, 0);
    EXPECT_GT(CGFont("DejaVu Sans", 16).widthOfText(std::string("\xc3")), 0);
}

TEST(CGFont, MetricsAndWidthsFollowSizeWeightAndText)
{
    CGFont regular("DejaVu Sans, sans-serif", 20);
    const auto& m = regular.metrics();
    EXPECT_GT(m.ascent, 14);
    EXPECT_LT(m.ascent, 24);
    EXPECT_GT(m.descent, 2);
    // The half point allows for rounding in the metrics.
    EXPECT_GE(m.lineHeight, m.ascent + m.descent - 0.5f);
    EXPECT_GT(m.xHeight, 5);
    EXPECT_LT(m.xHeight, m.ascent);

    EXPECT_EQ(regular.widthOfText(""), 0);
    const float word = regular.widthOfText("Trevan");
    // The space between the words makes the text longer than two words alone.
    EXPECT_GT(regular.widthOfText("Trevan Trevan"), 2 * word);
    EXPECT_GT(CGFont("DejaVu Sans", 20, 700).widthOfText("Trevan"), word);
    EXPECT_NEAR(CGFont("DejaVu Sans", 40).widthOfText("Trevan"), 2 * word,
                0.03 * 2 * word); // glyph positions fall on whole points
    // Twice the size should give about twice the ascent; 1.8 leaves room for rounding.
    EXPECT_GT(CGFont("DejaVu Sans", 40).metrics().ascent, 1.8f * m.ascent);
    // A family that does not exist falls back to one that does.
    EXPECT_GT(CGFont("No Such Family, DejaVu Sans", 20).widthOfText("Trevan"), 0);
    EXPECT_TRUE(CGFont("DejaVu Sans", 12, 400, true).italic());
}

TEST(TextRenderer, TextAtABaselineSitsOnItAndUnderlineGoesBelow)
{
    CGFont font("DejaVu Sans", 20);
    const float baseline = 30;
    CGBitmapContext plain(120, 50), underlined(120, 50);
    TextRenderer::drawTextAtBaseline(&plain, "xxx", CGPointMake(10, baseline), font, CGColor{1, 1, 1, 1});
    TextRenderer::drawTextAtBaseline(&underlined, "xxx", CGPointMake(10, baseline), font, CGColor{1, 1, 1, 1},
                                     TextDecorationUnderline);
    auto [top, bottom] = inkRows(plain);
    // Row 29 covers 29 to 30, so ink resting on a baseline of 30 has 29 as its last row.
    EXPECT_NEAR(bottom, baseline - 1, 1.0) << "an x stands on the baseline";
    EXPECT_NEAR(baseline - top, font.metrics().xHeight, 1.5);
    EXPECT_GT(inkRows(underlined).second, baseline) << "the underline lies below the baseline";
    // The ink starts at the given x and runs about the measured width.
    auto [inside, outside] = inkInsideOutside(plain, CGRectMake(9, 0, font.widthOfText("xxx") + 2, 50));
    // The box begins one point left of the text and is two points wider than measured, which
    // leaves about a point of slack on either side for smoothing.
    EXPECT_GT(inside, 50);
    EXPECT_EQ(outside, 0);
}
