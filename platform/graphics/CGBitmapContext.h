#pragma once

#include "platform/graphics/CGContext.h"

#include <cstdint>
#include <memory>

class CGImage;

// A drawing context over pixels of its own: premultiplied ARGB in native-endian 32-bit
// words (SDL's ARGB8888), transparent black at first. The context's user space is in
// pixels until the caller scales it.
class CGBitmapContext : public CGContext {
public:
    // A bitmap of at least 1 × 1 pixels.
    CGBitmapContext(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    int bytesPerRow() const;
    // The pixels as drawn so far (anything pending is finished first).
    const std::uint8_t* data() const;
    // 0xAARRGGBB, premultiplied; 0 outside the bitmap.
    std::uint32_t pixelAt(int x, int y) const;
    // A copy of the pixels as they are now (CGBitmapContextCreateImage).
    std::shared_ptr<CGImage> createImage() const;

private:
    int width_, height_;
};
