#include "platform/ui/ScreenLetterbox.h"

#include <algorithm>
#include <cmath>

ScreenLetterbox::ScreenLetterbox(int drawableWidth, int drawableHeight, CGSize screenPoints, float stripPoints)
    : drawableWidth_(std::max(drawableWidth, 0)), drawableHeight_(std::max(drawableHeight, 0)), points_(screenPoints)
{
    const float contentHeight = screenPoints.height + std::max(stripPoints, 0.0f);
    if (drawableWidth_ == 0 || drawableHeight_ == 0 || screenPoints.width <= 0 || contentHeight <= 0)
        return;
    scale_ = std::min(float(drawableWidth_) / screenPoints.width, float(drawableHeight_) / contentHeight);
    // Whole pixels, so that a frame rendered at this scale is copied one to one.
    const int w = std::min(drawableWidth_, int(std::lround(screenPoints.width * scale_)));
    const int h = int(std::lround(screenPoints.height * scale_));
    const int stripH = std::min(drawableHeight_ - std::min(h, drawableHeight_), int(std::lround(stripPoints * scale_)));
    const int totalH = std::min(drawableHeight_, h + std::max(stripH, 0));
    const int x = (drawableWidth_ - w) / 2;
    const int y = (drawableHeight_ - totalH) / 2;
    screen_ = {x, y, w, std::min(h, drawableHeight_)};
    if (stripPoints > 0)
        strip_ = {x, y + screen_.h, w, totalH - screen_.h};
}

CGPoint ScreenLetterbox::unclamped(float px, float py) const
{
    // Per axis, from the rectangle actually drawn, so that its far edges map to exactly the
    // screen's width and height whatever the rounding of its size.
    return {(px - float(screen_.x)) * points_.width / float(screen_.w),
            (py - float(screen_.y)) * points_.height / float(screen_.h)};
}

std::optional<CGPoint> ScreenLetterbox::pointAt(float px, float py) const
{
    if (screen_.w <= 0 || screen_.h <= 0 || !std::isfinite(px) || !std::isfinite(py))
        return std::nullopt;
    if (px < float(screen_.x) || py < float(screen_.y) || px >= float(screen_.x + screen_.w) ||
        py >= float(screen_.y + screen_.h))
        return std::nullopt;
    return unclamped(px, py);
}

CGPoint ScreenLetterbox::clampedPointAt(float px, float py) const
{
    if (screen_.w <= 0 || screen_.h <= 0)
        return {};
    CGPoint p = unclamped(std::isfinite(px) ? px : 0, std::isfinite(py) ? py : 0);
    // Just inside the far edges: the screen's rectangles exclude their max edge, and a
    // finger on the border must still hit the view along it.
    p.x = std::clamp(p.x, 0.0f, std::nextafter(points_.width, 0.0f));
    p.y = std::clamp(p.y, 0.0f, std::nextafter(points_.height, 0.0f));
    return p;
}

float ScreenLetterbox::fittingScale(CGSize available, CGSize screenPoints, float stripPoints, float step, float minimum)
{
    const float contentHeight = screenPoints.height + std::max(stripPoints, 0.0f);
    if (!(available.width > 0) || !(available.height > 0) || !(screenPoints.width > 0) || !(contentHeight > 0) ||
        !(step > 0))
        return minimum;
    const float fit = std::min(available.width / screenPoints.width, available.height / contentHeight);
    return std::max(minimum, std::floor(fit / step) * step);
}
