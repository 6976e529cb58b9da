/*
 * Chooses a side bar of a landscape drawable and renders the text into a bitmap of that bar's
 * size. The rectangle is worked out afresh from the letterbox on each request; the bitmap is kept
 * between requests and dropped once the rectangle comes out empty.
 */
#include "platform/ui/RotationHint.h"

#include "platform/graphics/CGBitmapContext.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/TextRenderer.h"

#include <algorithm>

namespace {
constexpr float kMarginPoints = 14;
} // namespace

RotationHint::RotationHint(std::string text, CGColor background) : text_(std::move(text)), background_(background) {}

ScreenLetterbox::PixelRect RotationHint::placement(const ScreenLetterbox& box) const
{
    const auto s = box.screenRect();
    const int dw = box.drawableWidth();
    const int dh = box.drawableHeight();
    if (text_.empty() || box.scale() <= 0 || dw <= dh)
        return {};
    const int left = s.x;
    const int right = dw - (s.x + s.w);
    // An odd spare pixel falls to the right: a 320 x 480 screen in a 1000 x 500 drawable leaves
    // bars of 333 and 334 pixels, and 334 passes the minimum of about 100 (96 points at scale
    // 1.04).
    const int width = std::max(left, right);
    if (float(width) < kMinimumBarPoints * box.scale())
        return {};
    return right >= left ? ScreenLetterbox::PixelRect{s.x + s.w, 0, right, dh}
                         : ScreenLetterbox::PixelRect{0, 0, left, dh};
}

const CGBitmapContext* RotationHint::bitmap(const ScreenLetterbox& box)
{
    const auto r = placement(box);
    if (r.w <= 0 || r.h <= 0) {
        bitmap_.reset();
        return nullptr;
    }
    // Text and background have no setters, so size and scale suffice as the cache key. The
    // returned pointer stays owned here and dangles after the next redraw.
    if (bitmap_ && bitmap_->width() == r.w && bitmap_->height() == r.h && bitmapScale_ == box.scale())
        return bitmap_.get();

    bitmap_ = std::make_unique<CGBitmapContext>(r.w, r.h);
    bitmapScale_ = box.scale();
    CGContext context(*bitmap_);
    CGContext* c = &context;
    CGContextSetRGBFillColor(c, float(background_.r), float(background_.g), float(background_.b), 1);
    CGContextFillRect(c, CGRectMake(0, 0, float(r.w), float(r.h)));
    // Laid out in points, like the screen beside it, so that it reads at the same size.
    CGContextScaleCTM(c, box.scale(), box.scale());
    const CGSize size{float(r.w) / box.scale(), float(r.h) / box.scale()};
    TextStyle style;
    style.size = 15;
    style.color = CGColor{0.62, 0.66, 0.72, 1};
    style.alignment = TextAlignment::Center;
    style.numberOfLines = 0;
    TextRenderer::drawTextInRect(
        c, text_,
        CGRectMake(kMarginPoints, kMarginPoints, size.width - 2 * kMarginPoints, size.height - 2 * kMarginPoints),
        style);
    return bitmap_.get();
}
