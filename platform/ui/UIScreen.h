#pragma once

#include "platform/graphics/CGGeometry.h"

// The device screen in points: 320 × 480 with a 20-point status bar at the top. The backend
// sets the scale (pixels per point) before the first image is loaded.
class UIScreen {
public:
    static UIScreen& mainScreen();

    CGRect bounds() const { return CGRectMake(0, 0, 320, 480); }
    // The screen less the status bar.
    CGRect applicationFrame() const { return CGRectMake(0, kStatusBarHeight, 320, 480 - kStatusBarHeight); }
    float scale() const { return scale_; }
    void setScale(float scale);

    static constexpr float kStatusBarHeight = 20.0f;

private:
    float scale_ = 1.0f;
};
