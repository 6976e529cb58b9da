#pragma once

#include "platform/graphics/CGGeometry.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

typedef struct _cairo_surface cairo_surface_t;
class CGContext;

// An immutable bitmap: premultiplied ARGB in native-endian 32-bit words, width × height
// pixels. Images share their pixels: a copy or a piece of an image costs no pixel copy.
class CGImage {
public:
    // Decoded pixels an image may take (4 bytes each): a file whose header declares more is
    // refused before it is decoded, whatever its own size (a small file may declare a huge
    // picture of one colour).
    static constexpr std::uint64_t kMaxDecodedBytes = 16u << 20;

    // A PNG or JPEG file (told apart by its first bytes, not its name); nullptr when the file
    // cannot be read or decoded, or declares more than kMaxDecodedBytes of pixels.
    static std::shared_ptr<CGImage> imageWithContentsOfFile(const std::filesystem::path& path);
    // A PNG or JPEG held in memory (a download, say); nullptr when it cannot be decoded.
    static std::shared_ptr<CGImage> imageWithData(const void* bytes, std::size_t length);
    // A copy of caller-owned pixels in the format above (`bytesPerRow` ≥ 4 × width).
    static std::shared_ptr<CGImage> imageWithPixels(const std::uint8_t* pixels, int width, int height, int bytesPerRow);

    ~CGImage();
    CGImage(const CGImage&) = delete;
    CGImage& operator=(const CGImage&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    // The pixels inside `rect` (pixel coordinates, clamped to the image), sharing this
    // image's memory; nullptr when the rectangle holds no whole pixel.
    std::shared_ptr<CGImage> imageInRect(CGRect rect) const;
    // 0xAARRGGBB, premultiplied; 0 outside the image.
    std::uint32_t pixelAt(int x, int y) const;

    // Writes the image as a PNG file; throws std::runtime_error with the reason on failure.
    void writePNG(const std::filesystem::path& path) const;

private:
    friend class CGBitmapContext;
    friend void CGContextDrawImage(CGContext*, CGRect, const CGImage&);
    // Takes one reference to a Cairo image surface.
    CGImage(cairo_surface_t* surface, int width, int height);
    cairo_surface_t* surface_;
    int width_, height_;
};
