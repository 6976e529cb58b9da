#pragma once

#include "platform/graphics/CGGeometry.h"

#include <optional>

// Where the screen goes in a drawable of any size: as large as fits with its own aspect kept,
// centred, with bars on the sides left over. An optional strip of `stripPoints` sits under
// the screen (the simulated-tilt readout) and is fitted together with it.
//
// Knows no window system, so that pointer arithmetic can be checked on its own.
class ScreenLetterbox {
public:
    struct PixelRect {
        int x = 0, y = 0, w = 0, h = 0;
        friend bool operator==(const PixelRect&, const PixelRect&) = default;
    };

    ScreenLetterbox() = default;
    ScreenLetterbox(int drawableWidth, int drawableHeight, CGSize screenPoints, float stripPoints = 0);

    // Pixels per point of the fitted screen (0 for an empty drawable).
    float scale() const { return scale_; }
    PixelRect screenRect() const { return screen_; }
    PixelRect stripRect() const { return strip_; }
    int drawableWidth() const { return drawableWidth_; }
    int drawableHeight() const { return drawableHeight_; }

    // The screen point under a drawable pixel position; nullopt in the bars or the strip.
    std::optional<CGPoint> pointAt(float px, float py) const;
    // The same, but a position off the screen gives the nearest point on its edge: a finger
    // that slides off the screen stays on its border.
    CGPoint clampedPointAt(float px, float py) const;

    // The largest scale at which `points` plus the strip fit inside `available`, in steps of
    // `step` and never below `minimum`.
    static float fittingScale(CGSize available, CGSize screenPoints, float stripPoints, float step, float minimum);

private:
    CGPoint unclamped(float px, float py) const;

    int drawableWidth_ = 0;
    int drawableHeight_ = 0;
    CGSize points_{};
    float scale_ = 0;
    PixelRect screen_;
    PixelRect strip_;
};
