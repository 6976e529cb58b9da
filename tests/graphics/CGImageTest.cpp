/*
 * Draws small bitmaps through the context functions, turns them into images and checks single
 * pixels, read as 0xAARRGGBB. quadrants() supplies four known pixels for the PNG, decoding and
 * scaling tests, and bytesOf() reads a file back raw, so that a test can cut it short or hand it
 * to the decoder in memory. Input that gives no picture is expected to come back as a null
 * pointer, while a failed write throws. Files are written only into a temporary directory, and the
 * JPEG tests need the sample picture in the source tree.
 */
#include "platform/graphics/CGImage.h"
#include "platform/graphics/CGBitmapContext.h"
#include "platform/graphics/CGContext.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace {

// A 2 × 2 image: red, green / blue, half-transparent white.
std::shared_ptr<CGImage> quadrants()
{
    CGBitmapContext b(2, 2);
    const CGColor colours[4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0.5}};
    // The index runs row by row: i = 2 gives x = 0, y = 1, so blue lands at the lower left.
    for (int i = 0; i < 4; ++i) {
        CGContextSetFillColorWithColor(&b, colours[i]);
        CGContextFillRect(&b, CGRectMake(float(i % 2), float(i / 2), 1, 1));
    }
    return b.createImage();
}

std::vector<std::uint8_t> bytesOf(const std::filesystem::path& path)
{
    // Binary mode and stream-buffer iterators keep every byte, whitespace included. A file that
    // cannot be opened gives an empty vector instead of an error, so a caller has to check for
    // that.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(CGImage, PngRoundTripKeepsEveryPixelIncludingAlpha)
{
    testsupport::TempDir dir;
    auto image = quadrants();
    ASSERT_TRUE(image);
    image->writePNG(dir / "q.png");
    auto back = CGImage::imageWithContentsOfFile(dir / "q.png");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), 2);
    EXPECT_EQ(back->height(), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(back->pixelAt(x, y), image->pixelAt(x, y)) << x << "," << y;
    // The loop only compares the two images with each other; these fixed values also pin the
    // channel order and the alpha.
    EXPECT_EQ(image->pixelAt(0, 0), 0xFFFF0000u);
    // Half of 255 is 127.5, which is expected to round up to 128, or 0x80.
    EXPECT_EQ(image->pixelAt(1, 1) >> 24, 0x80u);
    // Column 2 is one past the last: reading outside the image gives 0 and does not throw.
    EXPECT_EQ(image->pixelAt(2, 0), 0u);
    // The writer does not create missing parent folders.
    EXPECT_THROW(image->writePNG(dir / "no such folder" / "q.png"), std::runtime_error);
}

TEST(CGImage, DecodesJpegFromMemoryAndRejectsWhatIsNoImage)
{
    // 16 × 8 pixels: red on the left half, blue on the right.
    auto bytes = bytesOf(testsupport::sourceDir() / "tests/graphics/red-blue.jpg");
    ASSERT_FALSE(bytes.empty());
    auto image = CGImage::imageWithData(bytes.data(), bytes.size());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 16);
    EXPECT_EQ(image->height(), 8);
    // JPEG is lossy, so the samples lie well away from the border between columns 7 and 8 and are
    // compared with thresholds, not exact colours.
    std::uint32_t left = image->pixelAt(2, 4), right = image->pixelAt(13, 4);
    EXPECT_EQ(left >> 24, 0xFFu);
    EXPECT_GT((left >> 16) & 0xFF, 0xE0u);
    EXPECT_LT(left & 0xFF, 0x20u);
    EXPECT_GT(right & 0xFF, 0xE0u);

    testsupport::TempDir dir;
    quadrants()->writePNG(dir / "q.png");
    auto png = bytesOf(dir / "q.png");
    const std::vector<std::uint8_t> garbage = {'h', 'e', 'l', 'l', 'o'};
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
    };
    // Both cut files keep their opening bytes and so still look like their format at the start;
    // the decoder has to notice that the rest is missing. The empty case passes size 0 with a data
    // pointer that may be null.
    const Case bad[] = {
        {"not an image", garbage},
        {"empty", {}},
        {"PNG cut short", std::vector<std::uint8_t>(png.begin(), png.begin() + long(png.size() / 2))},
        {"JPEG cut short", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 40)},
    };
    for (const auto& c : bad)
        EXPECT_EQ(CGImage::imageWithData(c.data.data(), c.data.size()), nullptr) << c.name;
    EXPECT_EQ(CGImage::imageWithContentsOfFile(dir / "missing.png"), nullptr);
}

TEST(CGImage, DrawImageScalesIntoTheRectWithTheContextAlpha)
{
    auto image = quadrants();
    CGBitmapContext b(40, 40);
    // Puts a point on the path, so that the check after the draw would notice if drawing the image
    // had cleared it.
    CGContextMoveToPoint(&b, 1, 1);
    // Two pixels stretched over 20 give blocks of 10: columns 10 to 19 come from the left pixel,
    // 20 to 29 from the right. The samples below stay near the outer corners, away from the seam
    // at 20, where scaling may blend colours.
    CGContextDrawImage(&b, CGRectMake(10, 10, 20, 20), *image);
    EXPECT_FALSE(CGContextIsPathEmpty(&b)) << "drawing an image leaves the path alone";
    EXPECT_EQ(b.pixelAt(12, 12), 0xFFFF0000u);
    EXPECT_EQ(b.pixelAt(27, 12), 0xFF00FF00u);
    EXPECT_EQ(b.pixelAt(12, 27), 0xFF0000FFu);
    EXPECT_EQ(b.pixelAt(9, 20), 0u); // nothing outside the rectangle
    // The right edge is exclusive: 10 + 20 = 30 is the first column outside.
    EXPECT_EQ(b.pixelAt(30, 20), 0u);

    CGBitmapContext faded(4, 4);
    CGContextSetAlpha(&faded, 0.5f);
    CGContextDrawImage(&faded, CGRectMake(0, 0, 4, 4), *image);
    EXPECT_EQ(faded.pixelAt(0, 0) >> 24, 0x80u);
}

TEST(CGImage, PieceSharesPixelsAndSnapshotIsACopy)
{
    CGBitmapContext b(4, 2);
    CGContextSetFillColorWithColor(&b, CGColor{0, 1, 0, 1});
    CGContextFillRect(&b, CGRectMake(2, 0, 2, 2));
    // Taken while only the right half is green; the red fill below covers the whole bitmap and
    // must not reach it.
    auto snapshot = b.createImage();
    CGContextSetFillColorWithColor(&b, CGColor{1, 0, 0, 1});
    CGContextFillRect(&b, CGRectMake(0, 0, 4, 2));
    EXPECT_EQ(snapshot->pixelAt(3, 1), 0xFF00FF00u) << "drawing after the snapshot changed it";
    EXPECT_EQ(snapshot->pixelAt(0, 0), 0u);

    // The request runs to x = 7 and y = 5, but the image ends at 4 and 2, so 2 × 2 pixels remain.
    auto piece = snapshot->imageInRect(CGRectMake(2, 0, 5, 5)); // clamped to the image
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->width(), 2);
    EXPECT_EQ(piece->height(), 2);
    // A piece counts from its own corner: its (0, 0) is (2, 0) of the snapshot.
    EXPECT_EQ(piece->pixelAt(0, 0), 0xFF00FF00u);
    // A rectangle that misses the image gives null, not an image without pixels.
    EXPECT_EQ(snapshot->imageInRect(CGRectMake(10, 10, 2, 2)), nullptr);
}

// The size a picture declares is checked before any of it is decoded: a file of a few
// kilobytes may declare gigabytes of pixels. The cap is on width × height × 4 bytes.
TEST(CGImage, APictureDeclaringMoreThanTheCapIsRefusedBeforeDecoding)
{
    const auto jpeg = bytesOf(testsupport::sourceDir() / "tests/graphics/red-blue.jpg");
    const std::string jpegText(jpeg.begin(), jpeg.end());
    // The cap works out at 2048 × 2048 × 4 = 16777216 bytes. One column more is refused, and so is
    // 1 × 4194305, which is over by just 4 bytes. 65535 × 65535 × 4 does not fit in 32 bits, so
    // the product has to be computed in a wider type.
    const struct {
        const char* name;
        std::string bytes;
        bool decoded;
    } cases[] = {
        {"PNG 16384 x 16384", testsupport::oneBitPng(16384, 16384), false},
        {"PNG 2049 x 2048", testsupport::oneBitPng(2049, 2048), false},
        {"PNG 1 x 4194305", testsupport::oneBitPng(1, 4194305), false},
        {"PNG 2048 x 2048, the cap itself", testsupport::oneBitPng(2048, 2048), true},
        {"JPEG 16384 x 16384", testsupport::jpegDeclaring(jpegText, 16384, 16384), false},
        {"JPEG 65535 x 65535", testsupport::jpegDeclaring(jpegText, 65535, 65535), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = CGImage::imageWithData(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(image != nullptr, c.decoded);
        if (image) {
            // Reached only by the picture exactly at the cap, which ties the table to the
            // constant: if kMaxDecodedBytes changes, the sizes above must change with it.
            EXPECT_EQ(std::uint64_t(image->width()) * std::uint64_t(image->height()) * 4, CGImage::kMaxDecodedBytes);
        }
    }
}
