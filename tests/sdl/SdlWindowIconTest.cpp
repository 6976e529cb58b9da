#include "platform/backends/sdl/SdlWindowIcon.h"

#include "platform/graphics/CGImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The icon's pixels leave the drawing layer premultiplied and reach the window manager
// straight, row after row: each colour divided back by its alpha, rounded, and nothing
// where the picture is fully transparent.
TEST(SdlWindowIcon, PixelsReachTheWindowManagerWithStraightAlphaInRowOrder)
{
    // Two rows of two, 0xAARRGGBB premultiplied.
    const std::uint32_t premultiplied[] = {
        0xFF336699, // opaque: unchanged
        0x80400000, // half transparent red 0x40 → 0x80
        0x00000000, // transparent
        0x40102030, // quarter alpha → 0x40, 0x80, 0xBF
    };
    const auto image = CGImage::imageWithPixels(reinterpret_cast<const std::uint8_t*>(premultiplied), 2, 2, 2 * 4);
    ASSERT_TRUE(image);
    EXPECT_EQ(SdlWindowIcon::straightAlpha(*image),
              (std::vector<std::uint32_t>{0xFF336699, 0x80800000, 0x00000000, 0x404080BF}));
}

} // namespace
