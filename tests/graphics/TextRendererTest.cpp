#include "platform/graphics/CGContext.h"
#include "platform/graphics/TextRenderer.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// Counts pixels with any ink inside and outside a rectangle.
std::pair<int, int> inkInsideOutside(cairo_surface_t* s, CGRect r)
{
    cairo_surface_flush(s);
    int inside = 0, outside = 0;
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint32_t px;
            std::memcpy(&px, cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + x * 4, 4);
            if ((px >> 24) == 0)
                continue;
            (CGRectContainsPoint(r, CGPointMake(x + 0.5f, y + 0.5f)) ? inside : outside)++;
        }
    return {inside, outside};
}

} // namespace

TEST(TextRenderer, DrawsInsideItsRectangleOnly)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 60);
    cairo_t* cr = cairo_create(s);
    {
        CGContext c(cr);
        TextStyle style;
        style.size = 20;
        CGRect r = CGRectMake(20, 10, 100, 30);
        TextRenderer::drawTextInRect(&c, "A long line of text that cannot fit", r, style);
        auto [inside, outside] = inkInsideOutside(s, r);
        EXPECT_GT(inside, 100);
        EXPECT_EQ(outside, 0);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

TEST(TextRenderer, MeasuresAndWrapsWithinAWidth)
{
    TextStyle style;
    style.size = 17;
    CGSize one = TextRenderer::sizeOfText("Calibration", style);
    EXPECT_GT(one.width, 40);
    EXPECT_GT(one.height, 15);
    EXPECT_LT(one.height, 30);
    TextStyle bold = style;
    bold.bold = true;
    EXPECT_GT(TextRenderer::sizeOfText("Calibration", bold).width, one.width);
    style.numberOfLines = 0;
    CGSize wrapped = TextRenderer::sizeOfText("one two three four five six seven eight", style, 80);
    EXPECT_LE(wrapped.width, 80);
    EXPECT_GT(wrapped.height, 2 * one.height);
    EXPECT_EQ(TextRenderer::sizeOfText("", style), CGSizeZero);
}

TEST(TextRenderer, InvalidUtf8IsDrawnNotDropped)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 120, 40);
    cairo_t* cr = cairo_create(s);
    {
        CGContext c(cr);
        TextRenderer::drawTextInRect(&c, std::string("ab\xff\xfe" "cd"), CGRectMake(0, 0, 120, 40), TextStyle{});
        EXPECT_GT(inkInsideOutside(s, CGRectMake(0, 0, 120, 40)).first, 20);
    }
    EXPECT_GT(TextRenderer::sizeOfText(std::string("\xc3"), TextStyle{}).width, 0);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}
