#pragma once

#include "platform/graphics/CGColor.h"
#include "platform/ui/UIControl.h"

#include <cstdint>

class LayoutElement;

enum TrackPadInteractionMode : std::int32_t {
    TrackPadInteractionModeNone = 0,
    TrackPadInteractionModeRelative = 1,
    TrackPadInteractionModeAbsolute = 2,
};

// The colour of the pad's marks: green when active (any non-zero value), white when not.
// The hue is the float nearest 0.333, so the green carries a trace of red.
CGColor colorForActive(std::int8_t active, float alpha);

// A square pad holding two points: the value point, whose place inside the inner rectangle
// (the bounds inset by pointRadius) stands for two ratios, and the crosshair point. The y
// ratio grows upwards. Points are stored, not ratios, so a new radius or size changes the
// ratios read back but never moves a point.
//
// Touches are handled here in full and go no further: the platform's own control tracking
// never runs, and the only events sent are TouchDown, ValueChanged and TouchUpInside.
class TrackPadControl : public UIControl {
public:
    explicit TrackPadControl(CGRect frame = CGRectZero);
    // From a screen layout: the control's own fields are not read from it.
    explicit TrackPadControl(const LayoutElement& coder);
    ~TrackPadControl() override;

    // The setters round to whole points and do not clamp; none of these sends an event, and
    // one that leaves both points where they are asks for no redraw.
    void setXValue(float v);
    void setYValue(float v);
    float xValue() const;
    float yValue() const;
    // Value point at (x, y), then the crosshair apart from it at (xc, yc).
    void setXValueYValueXCrosshairYCrosshair(float x, float y, float xc, float yc);

    // Only stored: no redraw, no point moves.
    float pointRadius() const { return pointRadius_; }
    void setPointRadius(float r) { pointRadius_ = r; }
    std::int32_t interactionMode() const { return interactionMode_; }
    void setInteractionMode(std::int32_t mode) { interactionMode_ = mode; }

    CGPoint valuePoint() const { return valuePoint_; }
    CGPoint crosshairPoint() const { return crosshairPoint_; }

    void touchesBeganWithEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesMovedWithEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesEndedWithEvent(const UITouchSet& touches, UIEvent* event) override;

    void drawRect(CGRect rect) override;

private:
    float xForRatio(float v) const;
    float yForRatio(float v) const;
    CGPoint clampedToInnerRect(CGPoint p) const;
    void movePoints(CGPoint value, CGPoint crosshair);
    void valuePointMovedByTouch();

    CGPoint valuePoint_{};
    CGPoint crosshairPoint_{};
    std::int32_t interactionMode_ = TrackPadInteractionModeNone;
    float pointRadius_ = 8.0f;
};
