#pragma once

#include "platform/ui/UIControl.h"

#include <cstdint>
#include <memory>

class LayoutElement;
class UIImage;

// A value between minValue and maxValue changed by relative drags: trackingRange points of
// finger travel along an enabled axis cover the whole range. Drawn as a stretchable
// background with a thumb whose place along indicatorBounds shows the value.
//
// Every setter only stores: nothing is clamped, redrawn or recomputed. indicatorBounds and
// trackingRange are taken once, at initialisation, from the bounds and the default thumb.
class LinearWheelControl : public UIControl {
public:
    explicit LinearWheelControl(CGRect frame);
    explicit LinearWheelControl(const LayoutElement& coder);
    ~LinearWheelControl() override;

    void initIvars();

    float value() const { return value_; }
    void setValue(float v) { value_ = v; }
    float minValue() const { return minValue_; }
    void setMinValue(float v) { minValue_ = v; }
    float maxValue() const { return maxValue_; }
    void setMaxValue(float v) { maxValue_ = v; }
    float trackingRange() const { return trackingRange_; }
    void setTrackingRange(float v) { trackingRange_ = v; }
    bool trackHorizontalDrag() const { return trackHorizontalDrag_; }
    void setTrackHorizontalDrag(bool v) { trackHorizontalDrag_ = v; }
    bool trackVerticalDrag() const { return trackVerticalDrag_; }
    void setTrackVerticalDrag(bool v) { trackVerticalDrag_ = v; }
    const std::shared_ptr<UIImage>& backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(std::shared_ptr<UIImage> image) { backgroundImage_ = std::move(image); }
    const std::shared_ptr<UIImage>& thumbImage() const { return thumbImage_; }
    void setThumbImage(std::shared_ptr<UIImage> image) { thumbImage_ = std::move(image); }
    CGRect indicatorBounds() const { return indicatorBounds_; }
    void setIndicatorBounds(CGRect r) { indicatorBounds_ = r; }
    // 0: thumb travelling left to right; 1: bottom to top; 2, 3: circular indicator (draws
    // nothing); anything else: background only.
    std::int32_t style() const { return style_; }
    void setStyle(std::int32_t s) { style_ = s; }

    bool beginTrackingWithTouchWithEvent(UITouch* touch, UIEvent* event) override;
    bool continueTrackingWithTouchWithEvent(UITouch* touch, UIEvent* event) override;

    void drawRect(CGRect rect) override;
    void drawThumb();
    void drawCircularIndicator();

private:
    float value_ = 0;
    float minValue_ = 0;
    float maxValue_ = 0;
    float trackingRange_ = 0;
    bool trackHorizontalDrag_ = false;
    bool trackVerticalDrag_ = false;
    std::shared_ptr<UIImage> backgroundImage_;
    std::shared_ptr<UIImage> thumbImage_;
    CGRect indicatorBounds_{};
    std::int32_t style_ = 0;
};
