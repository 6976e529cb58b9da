/*
 * Turns finger movement into a value and shows that value as a thumb over a background. Both
 * constructors run initIvars, which loads the images and derives the travel from the thumb's
 * width. Tracking adds each scaled movement to the value before it requests a redraw and notifies
 * the targets, and drawing only reads what is stored.
 */
#include "controls/LinearWheelControl.h"

#include "platform/foundation/Log.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UITouch.h"

#include <cmath>

namespace {

const char* const kThumbImageName = "Default Linear Wheel Thumb.png";
const char* const kBackgroundImageName = "Default Linear Wheel BG.png";

// May return null after logging, so callers have to check the result before using it.
std::shared_ptr<UIImage> requiredImage(const char* name)
{
    auto image = UIImage::imageNamed(name);
    if (!image)
        NSLog("LinearWheelControl: image \"%s\" is missing from the resources; drawn without it", name);
    return image;
}

bool isFinite(CGRect r)
{
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

} // namespace

LinearWheelControl::LinearWheelControl(CGRect frame) : UIControl(frame) { initIvars(); }

LinearWheelControl::LinearWheelControl(const LayoutElement& coder) : UIControl(coder) { initIvars(); }

LinearWheelControl::~LinearWheelControl() = default;

void LinearWheelControl::initIvars()
{
    value_ = 0.5f;
    minValue_ = 0.0f;
    maxValue_ = 1.0f;
    trackHorizontalDrag_ = true;
    trackVerticalDrag_ = false;
    indicatorBounds_ = bounds();
    style_ = 0;
    thumbImage_ = requiredImage(kThumbImageName);
    if (auto background = requiredImage(kBackgroundImageName))
        backgroundImage_ = background->stretchableImageWithLeftCapWidthTopCapHeight(14, 14);
    else
        backgroundImage_ = nullptr;
    float thumbWidth = thumbImage_ ? thumbImage_->size().width : 0.0f;
    // The thumb's own width is not travel: bounds 200 wide with a thumb of 20 leave 180 points.
    // This needs the thumb and indicatorBounds_ set first.
    trackingRange_ = CGRectGetWidth(indicatorBounds_) - thumbWidth;
}

bool LinearWheelControl::beginTrackingWithTouchWithEvent(UITouch*, UIEvent*)
{
    return trackVerticalDrag_ || trackHorizontalDrag_;
}

bool LinearWheelControl::continueTrackingWithTouchWithEvent(UITouch* touch, UIEvent*)
{
    if (!trackVerticalDrag_ && !trackHorizontalDrag_)
        return false;
    CGPoint location = touch->locationInView(this);
    CGPoint previous = touch->previousLocationInView(this);
    float dx = location.x - previous.x;
    float dy = location.y - previous.y;

    // With both axes enabled the larger movement wins and a tie goes to the vertical: dx 3, dy -5
    // gives 5.
    float d;
    if (trackVerticalDrag_ && !trackHorizontalDrag_)
        d = -dy; // up raises the value, against the view's y
    else if (trackHorizontalDrag_ && !trackVerticalDrag_)
        d = dx;
    else
        d = std::fabs(dx) > std::fabs(dy) ? dx : -dy;

    // Without a positive travel the movement cannot be scaled to the range; dividing by it
    // anyway would leave a value that no later clamp brings back (0 / 0), so the value stays.
    if (trackingRange_ > 0.0f)
        value_ = value_ + (d / trackingRange_) * (maxValue_ - minValue_);
    // Movement beyond an end is dropped, so dragging back takes effect at once. In a reversed
    // range the later check wins and the value ends at maxValue_.
    if (value_ < minValue_)
        value_ = minValue_;
    if (value_ > maxValue_)
        value_ = maxValue_;

    setNeedsDisplay();
    // Holds a reference through the send, since an action may release the last other owner of this
    // control.
    auto protector = sharedAs<LinearWheelControl>();
    sendActionsForControlEvents(UIControlEventValueChanged);
    return true;
}

void LinearWheelControl::drawRect(CGRect)
{
    if (backgroundImage_)
        backgroundImage_->drawInRect(bounds());
    switch (style_) {
    case 0:
    case 1:
        drawThumb();
        break;
    case 2:
    case 3:
        drawCircularIndicator();
        break;
    default:
        break;
    }
}

void LinearWheelControl::drawThumb()
{
    if (!thumbImage_)
        return;
    float range = maxValue_ - minValue_;
    // An empty or reversed range has no place for the value: the thumb rests at the start.
    float t = range > 0.0f ? (value_ - minValue_) / range : 0.0f;
    // t is not clamped, so a value set outside the range puts the thumb outside indicatorBounds_.
    // For style 0, W 200, thumb 20 and t 0.25 put it 45 points from the left; style 1 measures up
    // from the bottom edge.
    CGSize thumb = thumbImage_->size();
    CGRect ib = indicatorBounds_;
    float W = CGRectGetWidth(ib), H = CGRectGetHeight(ib);
    CGRect place;
    if (style_ == 0)
        place = CGRectMake(CGRectGetMinX(ib) + (W - thumb.width) * t, CGRectGetMinY(ib), thumb.width, H);
    else
        place =
            CGRectMake(CGRectGetMinX(ib), (CGRectGetMaxY(ib) - thumb.height) - (H - thumb.height) * t, W, thumb.height);
    // A value set to infinity or NaN has no place to be drawn at.
    if (isFinite(place))
        thumbImage_->drawInRect(place);
}

void LinearWheelControl::drawCircularIndicator() {}
