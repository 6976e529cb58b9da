/*
 * Checks how images are found by name, what happens when they cannot be loaded, and how they are
 * drawn into a rectangle. The fixture writes small solid or banded pictures first; drawing tests
 * then paint onto a white Cairo surface and compare single pixels, where white means nothing was
 * drawn.
 */
#include "platform/ui/UIImage.h"
#include "platform/graphics/CGCairoAccess.h"
#include "platform/ui/UIScreen.h"
#include "tests/ui/UiTestSupport.h"

#include <fstream>

using namespace uitest;

namespace {

class UIImageTest : public UiTest {
protected:
    UIImageTest() : UiTest(true)
    {
        auto images = resources() / "images";
        writeSolidPng(images / "Knob.png", 10, 12, 0xFF0000);
        // The same picture at twice the pixels, in another colour. Only One.png below has no such
        // partner, which makes it the case for the fallback.
        writeSolidPng(images / "Knob@2x.png", 20, 24, 0x0000FF);
        writeSolidPng(images / "Only One.png", 8, 8, 0x00FF00);
        // 30 × 6 pixels: a 10-pixel red cap, one green column, 19 blue pixels.
        writeBandsPng(images / "Caps.png", 6, {{10, 0xFF0000}, {1, 0x00FF00}, {19, 0x0000FF}});
        std::ofstream(images / "Broken.png") << "not a png";
    }

    // Draws `draw` into a fresh white surface of w × h and returns it (caller destroys).
    cairo_surface_t* paint(int w, int h, const std::function<void()>& draw)
    {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        {
            // Lives in its own block so that the borrowed context is gone before cairo_destroy
            // releases what it points to. The push makes it the target of the drawing calls, and
            // the pop must match it.
            auto c = CGCairoAccess::borrow(cr);
            UIGraphicsPushContext(c.get());
            draw();
            UIGraphicsPopContext();
        }
        cairo_destroy(cr);
        return s;
    }
};

} // namespace

TEST_F(UIImageTest, PicksTheFileForTheScreenScale)
{
    auto one = UIImage::imageNamed("Knob.png");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->scale(), 1.0f);
    EXPECT_EQ(one->size(), CGSizeMake(10, 12));
    EXPECT_EQ(UIImage::imageNamed("Knob.png"), one) << "cached per context";
    auto bare = UIImage::imageNamed("Knob");
    ASSERT_TRUE(bare) << "a name without extension is a PNG";
    EXPECT_EQ(bare->size(), one->size());

    UIScreen::mainScreen().setScale(2);
    // The same name now has to give the other file, so the image cached at scale 1 must not be
    // returned here.
    auto two = UIImage::imageNamed("Knob.png");
    ASSERT_TRUE(two);
    EXPECT_EQ(two->scale(), 2.0f);
    EXPECT_EQ(two->size(), CGSizeMake(10, 12)) << "same size in points, twice the pixels";
    auto single = UIImage::imageNamed("Only One.png");
    ASSERT_TRUE(single) << "a 2x screen falls back to the 1x file";
    EXPECT_EQ(single->scale(), 1.0f);
}

TEST_F(UIImageTest, MissingOrUnreadableGivesNull)
{
    EXPECT_EQ(UIImage::imageNamed("Nothing Here.png"), nullptr);
    // This one exists but holds plain text, so it is the decoding that fails, with null as the
    // result.
    EXPECT_EQ(UIImage::imageNamed("Broken.png"), nullptr);
    EXPECT_EQ(UIImage::imageNamed(""), nullptr);
    EXPECT_EQ(UIImage::imageNamed("../defaults.json"), nullptr);
    EXPECT_EQ(UIImage::imageWithContentsOfFile(dir_ / "absent.png"), nullptr);
}

TEST_F(UIImageTest, DrawInRectScalesToTheRectangle)
{
    auto image = UIImage::imageNamed("Knob.png");
    cairo_surface_t* s = paint(40, 40, [&] { image->drawInRect(CGRectMake(5, 5, 20, 30)); });
    // The 10×12 image has to fill x 5 to 25 and y 5 to 35. Unscaled it would end at (15, 17), so
    // red at (24, 34) shows the stretch; the two white points lie just outside the rectangle.
    EXPECT_EQ(rgbAt(s, 6, 6), 0xFF0000u);
    EXPECT_EQ(rgbAt(s, 24, 34), 0xFF0000u);
    EXPECT_EQ(rgbAt(s, 26, 20), 0xFFFFFFu);
    EXPECT_EQ(rgbAt(s, 4, 20), 0xFFFFFFu);
    cairo_surface_destroy(s);
}

TEST_F(UIImageTest, StretchableKeepsCapsAndStretchesTheMiddleColumn)
{
    auto caps = UIImage::imageNamed("Caps.png")->stretchableImageWithLeftCapWidthTopCapHeight(10, 0);
    EXPECT_EQ(caps->leftCapWidth(), 10);
    cairo_surface_t* s = paint(100, 6, [&] { caps->drawInRect(CGRectMake(0, 0, 100, 6)); });
    // Left cap 10 wide, right cap 30 − 10 − 1 = 19 wide, the middle stretched over 71.
    for (int x : {0, 9})
        EXPECT_EQ(rgbAt(s, x, 3), 0xFF0000u) << x;
    // The middle runs from 10 to 81 and the right cap from there to 100. The columns right at the
    // joins are left out of the samples.
    for (int x : {11, 45, 79})
        EXPECT_EQ(rgbAt(s, x, 3), 0x00FF00u) << x;
    for (int x : {82, 99})
        EXPECT_EQ(rgbAt(s, x, 3), 0x0000FFu) << x;
    cairo_surface_destroy(s);

    // Narrower than both caps: the caps share the room, nothing is drawn outside it.
    s = paint(40, 6, [&] { caps->drawInRect(CGRectMake(0, 0, 20, 6)); });
    EXPECT_EQ(rgbAt(s, 1, 3), 0xFF0000u);
    EXPECT_EQ(rgbAt(s, 18, 3), 0x0000FFu);
    EXPECT_EQ(rgbAt(s, 25, 3), 0xFFFFFFu);
    cairo_surface_destroy(s);
}
