/*
 * Turns ratios and finger positions into two stored points and paints them over a frame of marks.
 * Ratios pass through xForRatio and yForRatio to movePoints, which asks for a redraw but sends no
 * event. A touch writes valuePoint_ directly, then valuePointMovedByTouch clamps it, redraws and
 * sends ValueChanged. The getters work the ratio out again from the stored point, using the bounds
 * and radius of that moment.
 */
#include "controls/TrackPadControl.h"

#include "platform/graphics/CGContext.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIEvent.h"
#include "platform/ui/UITouch.h"

#include <cmath>

CGColor colorForActive(std::int8_t active, float alpha)
{
    return UIColor::colorWithHueSaturationBrightnessAlpha(0.333f, active ? 1.0f : 0.0f, 1.0f, alpha)->CGColor();
}

TrackPadControl::TrackPadControl(CGRect frame) : UIControl(frame) {}

TrackPadControl::TrackPadControl(const LayoutElement& coder) : UIControl(coder) { pointRadius_ = 8.0f; }

TrackPadControl::~TrackPadControl() = default;

// The ratio covers the width left between the two radius margins. In bounds 200 wide from 0 with
// radius 8, 0 gives 8, 1 gives 192, and 0.3 gives 63.2, rounded to 63.
float TrackPadControl::xForRatio(float v) const
{
    CGRect b = bounds();
    float r = pointRadius_;
    return roundf((CGRectGetMinX(b) + r) + ((CGRectGetWidth(b) - 2.0f * r) * v));
}

// Subtracts from the bottom edge because y grows downwards on screen: with height 200 and radius
// 8, ratio 0.25 gives 192 - 46 = 146.
float TrackPadControl::yForRatio(float v) const
{
    CGRect b = bounds();
    float r = pointRadius_;
    return roundf((CGRectGetMaxY(b) - r) - ((CGRectGetHeight(b) - 2.0f * r) * v));
}

void TrackPadControl::setXValue(float v)
{
    const float x = xForRatio(v);
    movePoints({x, valuePoint_.y}, {x, crosshairPoint_.y});
}

void TrackPadControl::setYValue(float v)
{
    const float y = yForRatio(v);
    movePoints({valuePoint_.x, y}, {crosshairPoint_.x, y});
}

void TrackPadControl::movePoints(CGPoint value, CGPoint crosshair)
{
    // The points are whole screen points: a value that lands on the same ones leaves every
    // pixel as it is, and the tilt displays get such values at most samples of a device at
    // rest. Nothing is drawn for them.
    if (value.x == valuePoint_.x && value.y == valuePoint_.y && crosshair.x == crosshairPoint_.x &&
        crosshair.y == crosshairPoint_.y)
        return;
    valuePoint_ = value;
    crosshairPoint_ = crosshair;
    setNeedsDisplay();
}

// Rounding shows in the result: a ratio of 0.3 stored as 63 reads back as 55 / 184, about 0.299.
// The width must differ from twice the radius, or this divides by zero.
float TrackPadControl::xValue() const
{
    CGRect b = bounds();
    float r = pointRadius_;
    return ((valuePoint_.x - r) - CGRectGetMinX(b)) / (CGRectGetWidth(b) - 2.0f * r);
}

float TrackPadControl::yValue() const
{
    CGRect b = bounds();
    float r = pointRadius_;
    return ((CGRectGetMaxY(b) - valuePoint_.y) - r) / (CGRectGetHeight(b) - 2.0f * r);
}

void TrackPadControl::setXValueYValueXCrosshairYCrosshair(float x, float y, float xc, float yc)
{
    movePoints({xForRatio(x), yForRatio(y)}, {xForRatio(xc), yForRatio(yc)});
}

// With bounds 10 wide from 0 and radius 8 the limits cross, low 8 and high 2, and x becomes 2. NaN
// fails both comparisons and passes through.
CGPoint TrackPadControl::clampedToInnerRect(CGPoint p) const
{
    CGRect b = bounds();
    float r = pointRadius_;
    float lowX = CGRectGetMinX(b) + r, highX = CGRectGetMaxX(b) - r;
    float lowY = CGRectGetMinY(b) + r, highY = CGRectGetMaxY(b) - r;
    // Lower bound first, so that the upper one wins when the inner rectangle is empty.
    p.x = lowX > p.x ? lowX : p.x;
    p.x = highX < p.x ? highX : p.x;
    p.y = lowY > p.y ? lowY : p.y;
    p.y = highY < p.y ? highY : p.y;
    return p;
}

// The caller has already put the raw position in valuePoint_. The event goes last, so that its
// actions read the clamped value; it is sent even when clamping puts the point back where it was.
void TrackPadControl::valuePointMovedByTouch()
{
    valuePoint_ = clampedToInnerRect(valuePoint_);
    crosshairPoint_ = valuePoint_;
    setNeedsDisplay();
    sendActionsForControlEvents(UIControlEventValueChanged);
}

void TrackPadControl::touchesBeganWithEvent(const UITouchSet& touches, UIEvent* event)
{
    if (interactionMode_ == TrackPadInteractionModeNone)
        return;
    // An action may take the pad off its screen; it must outlive this notification.
    auto protector = sharedAs<TrackPadControl>();
    // TouchDown goes out before the point moves, so its action still reads the old value.
    for (std::size_t i = 0; i < touches.count(); ++i)
        sendActionsForControlEvents(UIControlEventTouchDown);

    if (!event)
        return;
    UITouchSet mine = event->touchesForView(this);
    // Counts the fingers on the pad, not just those that have landed: a second finger does not
    // make the point jump.
    if (mine.count() != 1)
        return;
    UITouch* touch = mine.anyObject();
    // The second tap of a quick pair has a tap count of 2 and leaves the point alone until the
    // finger moves.
    if (touch->tapCount() != 1)
        return;
    if (interactionMode_ != TrackPadInteractionModeAbsolute)
        return;
    valuePoint_ = touch->locationInView(this);
    valuePointMovedByTouch();
}

void TrackPadControl::touchesMovedWithEvent(const UITouchSet& touches, UIEvent* event)
{
    if (interactionMode_ == TrackPadInteractionModeNone || !event)
        return;
    // Two fingers on the pad hold the point still: neither has a claim on it.
    UITouchSet mine = event->touchesForView(this);
    if (mine.count() != 1)
        return;
    auto protector = sharedAs<TrackPadControl>();
    UITouch* touch = mine.anyObject();
    CGPoint location = touch->locationInView(this);
    if (interactionMode_ == TrackPadInteractionModeAbsolute) {
        valuePoint_ = location;
    } else {
        // Each step is clamped, so travel beyond the edge is lost: at a limit of 192, a finger
        // going 30 outwards and then 10 back leaves the point at 182.
        CGPoint previous = touch->previousLocationInView(this);
        valuePoint_.x += location.x - previous.x;
        valuePoint_.y += location.y - previous.y;
    }
    valuePointMovedByTouch();
}

void TrackPadControl::touchesEndedWithEvent(const UITouchSet& touches, UIEvent* event)
{
    // The screen counts fingers with TouchDown and TouchUpInside, so every lift reports,
    // wherever the finger is and whatever the mode.
    auto protector = sharedAs<TrackPadControl>();
    for (std::size_t i = 0; i < touches.count(); ++i)
        sendActionsForControlEvents(UIControlEventTouchUpInside);
}

namespace {

bool isFinite(CGPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }

} // namespace

// Draws three paths, each stroked before the next is begun, since stroking empties the current
// path: crosshair lines, frame marks, then the value circle on top.
void TrackPadControl::drawRect(CGRect)
{
    CGContext* c = UIGraphicsGetCurrentContext();
    if (!c)
        return;
    CGRect b = bounds();
    float r = pointRadius_;

    // A point set from a non-finite ratio is left out rather than handed to the drawing
    // library, which would refuse every later drawing of the pass.
    if (isFinite(crosshairPoint_)) {
        CGContextMoveToPoint(c, CGRectGetMinX(b), crosshairPoint_.y);
        CGContextAddLineToPoint(c, CGRectGetMaxX(b), crosshairPoint_.y);
        CGContextMoveToPoint(c, crosshairPoint_.x, CGRectGetMinY(b));
        CGContextAddLineToPoint(c, crosshairPoint_.x, CGRectGetMaxY(b));
    }
    CGContextSetStrokeColorWithColor(c, UIColor::colorWithWhiteAlpha(1.0f, 0.5f)->CGColor());
    CGContextStrokePath(c);

    CGRect inner = CGRectInset(b, r, r);
    float L = CGRectGetMinX(inner), MX = CGRectGetMidX(inner), R = CGRectGetMaxX(inner);
    float T = CGRectGetMinY(inner), MY = CGRectGetMidY(inner), B = CGRectGetMaxY(inner);

    // Each corner is a 5-point arc between two straight ends. With L and T at 8, this one runs
    // from (8, 18) to (8, 13), curves to (13, 8) and ends at (18, 8).
    CGContextMoveToPoint(c, L, T + 10);
    CGContextAddArcToPoint(c, L, T, L + 5, T, 5);
    CGContextAddLineToPoint(c, L + 10, T);

    CGContextMoveToPoint(c, MX - 5, T);
    CGContextAddLineToPoint(c, MX + 5, T);

    CGContextMoveToPoint(c, R - 10, T);
    CGContextAddArcToPoint(c, R, T, R, T + 5, 5);
    CGContextAddLineToPoint(c, R, T + 10);

    CGContextMoveToPoint(c, R, MY - 5);
    CGContextAddLineToPoint(c, R, MY + 5);

    CGContextMoveToPoint(c, R, B - 10);
    CGContextAddArcToPoint(c, R, B, R - 5, B, 5);
    CGContextAddLineToPoint(c, R - 10, B);

    CGContextMoveToPoint(c, MX + 5, B);
    CGContextAddLineToPoint(c, MX - 5, B);

    CGContextMoveToPoint(c, L + 10, B);
    CGContextAddArcToPoint(c, L, B, L, B - 5, 5);
    CGContextAddLineToPoint(c, L, B - 10);

    CGContextMoveToPoint(c, L, MY + 5);
    CGContextAddLineToPoint(c, L, MY - 5);

    CGContextMoveToPoint(c, MX, MY - 5);
    CGContextAddLineToPoint(c, MX, MY + 5);

    CGContextMoveToPoint(c, MX - 5, MY);
    CGContextAddLineToPoint(c, MX + 5, MY);

    CGContextSetStrokeColorWithColor(c, colorForActive(0, 0.9f));
    CGContextSetLineWidth(c, 1.0f);
    CGContextStrokePath(c);

    bool active = interactionMode_ != TrackPadInteractionModeNone;
    // A zero-size rectangle inset by minus the radius becomes a square around the point: radius 8
    // at (100, 100) spans 92 to 108.
    if (isFinite(valuePoint_))
        CGContextAddEllipseInRect(c, CGRectInset(CGRectMake(valuePoint_.x, valuePoint_.y, 0, 0), -r, -r));
    CGContextSetStrokeColorWithColor(c, colorForActive(active, 0.85f));
    CGContextSetFillColorWithColor(c, colorForActive(active, 0.5f));
    CGContextSetLineWidth(c, 1.0f);
    CGContextDrawPath(c, kCGPathFillStroke);
}
