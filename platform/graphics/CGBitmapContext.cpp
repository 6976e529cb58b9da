/*
 * Backs a drawing context with an in-memory ARGB32 Cairo surface and reads its pixels back. The
 * base class owns the Cairo context, which in turn keeps the surface alive; every read reaches the
 * surface through one helper that flushes pending drawing first.
 */
#include "platform/graphics/CGBitmapContext.h"

#include "platform/graphics/CGCairoAccess.h"
#include "platform/graphics/CGImage.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>

namespace {

cairo_t* createTarget(int width, int height)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_surface_destroy(surface); // the context keeps its own reference
    return cr;
}

cairo_surface_t* targetOf(const CGBitmapContext& c)
{
    cairo_surface_t* s = cairo_get_target(CGCairoAccess::cairo(c));
    cairo_surface_flush(s);
    return s;
}

} // namespace

// The stored size is clamped exactly as the surface is, so the bounds test in pixelAt() matches
// the real pixels.
CGBitmapContext::CGBitmapContext(int width, int height)
    : CGContext(createTarget(std::max(1, width), std::max(1, height)), true), width_(std::max(1, width)),
      height_(std::max(1, height))
{
}

int CGBitmapContext::bytesPerRow() const { return cairo_image_surface_get_stride(targetOf(*this)); }

const std::uint8_t* CGBitmapContext::data() const { return cairo_image_surface_get_data(targetOf(*this)); }

std::uint32_t CGBitmapContext::pixelAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    std::uint32_t px;
    // Rows are a stride apart, which may exceed width × 4: with a stride of 40, pixel (3, 2)
    // starts at byte 92.
    std::memcpy(&px, data() + std::size_t(y) * std::size_t(bytesPerRow()) + std::size_t(x) * 4, 4);
    return px;
}

std::shared_ptr<CGImage> CGBitmapContext::createImage() const
{
    return CGImage::imageWithPixels(data(), width_, height_, bytesPerRow());
}
